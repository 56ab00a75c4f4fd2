#include "TerminalText.h"

#include <string>

fennet::EString terminalSafe(const fennet::EString& text) {
    std::u16string safe = text.str();
    for (char16_t& c : safe)
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) c = u'\xfffd';
    return fennet::EString(std::move(safe));
}
