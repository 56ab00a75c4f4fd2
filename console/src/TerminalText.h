#pragma once
// Text from the network (station names, titles, addresses, engine messages) made safe to write to
// a terminal: a station must not be able to clear the screen, retitle the window or overwrite lines.

#include "fennet/EString.h"

// Every C0 control character, DEL and every C1 control character replaced by U+FFFD (shown as "?"
// where the terminal's character set lacks it).
fennet::EString terminalSafe(const fennet::EString& text);
