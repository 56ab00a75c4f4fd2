// Format texts come from language files: any text must format without a crash, without reading
// past the arguments, and never longer than the 1023-character cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fennet/EString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fennet::EString format = fennet::EString::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    // The argument kinds the program passes: numbers, texts and a floating-point value.
    const fennet::EString result = fennet::EString::format(format, 42, fennet::EString(u"text"), -7, 2.5, 4294967295u);
    if (result.length() > 1023) std::abort();
    return 0;
}
