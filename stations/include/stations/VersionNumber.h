#pragma once
// Program versions as dotted numbers ("0.4.10", "v0.4.4.20101120"). Pure functions, any thread.

#include <optional>
#include <string>
#include <vector>

#include "fennet/EString.h"

// The numbers of a version text: white space at both ends and one leading "v" or "V" are dropped,
// then it must be digits separated by single dots. Nothing for any other text (a web page, "1..2",
// "0.4.5-beta"), so a server that answers rubbish never reads as a newer version. Numbers are kept
// as digit strings without leading zeros, so no length overflows.
std::optional<std::vector<std::string>> parseVersion(const fennet::EString& text);

// True when offered is a version and sorts after current number by number, missing numbers
// counting as 0: 0.4.10 is newer than 0.4.4, 0.4.4 is not newer than 0.4.4.20101120.
bool isNewerVersion(const fennet::EString& offered, const fennet::EString& current);
