#include "stations/VersionNumber.h"

#include <algorithm>

using fennet::EString;

std::optional<std::vector<std::string>> parseVersion(const EString& text) {
    EString t = text.trimmed();
    if (!t.isEmpty() && (t[0] == u'v' || t[0] == u'V')) t = t.substr(1);
    std::vector<std::string> numbers(1);
    for (char16_t c : t.str()) {
        if (c >= u'0' && c <= u'9') {
            std::string& n = numbers.back();
            if (n == "0") n.clear();
            n += static_cast<char>(c);
        } else if (c == u'.' && !numbers.back().empty()) {
            numbers.emplace_back();
        } else {
            return std::nullopt;
        }
    }
    if (numbers.back().empty()) return std::nullopt;
    return numbers;
}

namespace {
// Digit strings without leading zeros: the longer one is the larger number.
int compareNumbers(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}
} // namespace

bool isNewerVersion(const EString& offered, const EString& current) {
    const auto a = parseVersion(offered);
    const auto b = parseVersion(current);
    if (!a || !b) return false;
    const size_t n = std::max(a->size(), b->size());
    for (size_t i = 0; i < n; ++i) {
        const std::string x = i < a->size() ? (*a)[i] : "0";
        const std::string y = i < b->size() ? (*b)[i] : "0";
        if (const int c = compareNumbers(x, y); c != 0) return c > 0;
    }
    return false;
}
