#include "ui/CommandLine.h"

namespace UI {

std::vector<fennet::EString> commandLineSources(int argc, const char* const* argv) {
    std::vector<fennet::EString> sources;
    for (int i = 1; i < argc; ++i) {
        fennet::EString token = fennet::EString::fromNarrow(argv[i]);
        if (token.length() != 1) sources.push_back(std::move(token));
    }
    return sources;
}

} // namespace UI
