#pragma once
// Station sources from the command line. The shell has already split and unquoted the words, so each
// argument is one token: an empty one (a pair of quotes) is kept, a one-character one dropped.

#include <vector>

#include "fennet/EString.h"

namespace UI {

std::vector<fennet::EString> commandLineSources(int argc, const char* const* argv);

} // namespace UI
