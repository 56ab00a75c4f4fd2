#include "fennet/EString.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <cerrno>
#include <cstdio>
#include <iconv.h>
#include <ostream>
#include <langinfo.h>
#include <mutex>
#include <strings.h>
#include <unordered_map>

namespace fennet {
namespace {

constexpr const char* kUtf16 =
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    "UTF-16LE";
#else
    "UTF-16BE";
#endif

bool isSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void appendCodePoint(std::u16string& out, char32_t cp) {
    if (cp <= 0xFFFF) {
        out.push_back(static_cast<char16_t>(cp));
        return;
    }
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

// UTF-8 bytes of the code point that starts at text[i]; a lone surrogate takes none.
size_t utf8Length(const std::u16string& text, size_t i, size_t& units) {
    const char16_t c = text[i];
    units = 1;
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (!isSurrogate(c)) return 3;
    if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
        units = 2;
        return 4;
    }
    return 0;
}

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// Opening and closing descriptors loads and unloads glibc's conversion modules, whose loader state
// is not safe to enter from two threads at once; conversions themselves run unlocked.
std::mutex& descriptorLock() {
    static std::mutex lock;
    return lock;
}

// One descriptor per conversion and thread, opened on first use and closed when the thread ends:
// converting a title then costs no module look-up.
class Descriptors {
public:
    ~Descriptors() {
        std::lock_guard guard(descriptorLock());
        for (auto& entry : open_)
            if (entry.second != kNoDescriptor) iconv_close(entry.second);
    }
    // The descriptor from -> to (with transliteration), in its initial state; kNoDescriptor when
    // iconv does not know the pair.
    iconv_t get(const char* from, const char* to) {
        std::string key = std::string(from) + '\n' + to;
        auto it = open_.find(key);
        if (it == open_.end()) {
            const std::string target = std::string(to) + "//TRANSLIT";
            iconv_t cd;
            {
                std::lock_guard guard(descriptorLock());
                cd = iconv_open(target.c_str(), from);
            }
            it = open_.emplace(std::move(key), cd).first;
        }
        if (it->second != kNoDescriptor) iconv(it->second, nullptr, nullptr, nullptr, nullptr);
        return it->second;
    }

private:
    std::unordered_map<std::string, iconv_t> open_;
};

iconv_t descriptor(const char* from, const char* to) {
    thread_local Descriptors descriptors;
    return descriptors.get(from, to);
}

bool isUtf8Name(const char* charset) { return strcasecmp(charset, "UTF-8") == 0 || strcasecmp(charset, "UTF8") == 0; }

// Runs iconv to the end of the input. Unconvertible or invalid input units are skipped one unit at a
// time (unitSize bytes), so a conversion always yields a result.
std::string convert(const char* from, const char* to, const char* in, size_t inLen, size_t unitSize) {
    std::string out;
    if (inLen == 0) return out;
    iconv_t cd = descriptor(from, to);
    if (cd == kNoDescriptor) return out;
    out.resize(inLen * 2 + 16);
    char* inPtr = const_cast<char*>(in);
    size_t inLeft = inLen;
    size_t used = 0;
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        size_t outLeft = out.size() - used;
        size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        used = out.size() - outLeft;
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else if (errno == EILSEQ) {
            size_t skip = unitSize < inLeft ? unitSize : inLeft;
            inPtr += skip;
            inLeft -= skip;
        } else {
            break; // EINVAL: an incomplete sequence at the end is dropped
        }
    }
    for (;;) { // flush shift state
        char* outPtr = out.data() + used;
        size_t outLeft = out.size() - used;
        if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1)) {
            used = out.size() - outLeft;
            break;
        }
        if (errno != E2BIG) break;
        out.resize(out.size() * 2);
    }
    out.resize(used);
    return out;
}

EString fromUtf16Bytes(const std::string& bytes) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char16_t c;
        std::memcpy(&c, bytes.data() + i, 2);
        text.push_back(c);
    }
    return EString(std::move(text)).wellFormed();
}

std::string toBytes(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// The C and POSIX locales say ASCII, which cannot name a single file in a folder like "Musik/Café";
// UTF-8 keeps every ASCII text as it is and is what Linux file names nearly always are.
const char* narrowCharset() {
    const char* cs = nl_langinfo(CODESET);
    if (!cs || !*cs || std::strcmp(cs, "ANSI_X3.4-1968") == 0) return "UTF-8";
    return cs;
}

char16_t lowerChar(char16_t c) { return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c))); }

} // namespace

EString EString::fromUtf8(std::string_view utf8) {
    // Decoded by hand: faster than iconv for the common case, and it must never fail.
    std::u16string out;
    out.reserve(utf8.size());
    size_t i = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x80) { out.push_back(b); ++i; continue; }
        int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        bool ok = extra > 0 && i + static_cast<size_t>(extra) < n;
        char32_t cp = 0;
        if (ok) {
            cp = b & (0x3F >> extra);
            for (int k = 1; k <= extra; ++k) {
                unsigned char c = s[i + static_cast<size_t>(k)];
                if ((c & 0xC0) != 0x80) { ok = false; break; }
                cp = (cp << 6) | (c & 0x3F);
            }
        }
        static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            ++i; // skip the invalid byte
            continue;
        }
        i += static_cast<size_t>(extra) + 1;
        appendCodePoint(out, cp);
    }
    return EString(std::move(out));
}

std::string EString::toUtf8() const {
    std::string out;
    out.reserve(text_.size());
    for (size_t i = 0; i < text_.size(); ++i) {
        const char16_t c = text_[i];
        size_t units = 1;
        switch (utf8Length(text_, i, units)) {
        case 1: out.push_back(static_cast<char>(c)); break;
        case 2:
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            break;
        case 3:
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            break;
        case 4: {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text_[i + 1] - 0xDC00);
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
            break;
        }
        default: break; // a lone surrogate stands for no character
        }
        i += units - 1;
    }
    return out;
}

EString EString::fromCharset(std::string_view bytes, const char* charset) {
    if (isUtf8Name(charset)) return fromUtf8(bytes);
    return fromUtf16Bytes(convert(charset, kUtf16, bytes.data(), bytes.size(), 1));
}

EString EString::fromNarrow(std::string_view narrow) { return fromCharset(narrow, narrowCharset()); }

std::string EString::toCharset(const char* charset) const {
    if (isUtf8Name(charset)) return toUtf8();
    std::string bytes = toBytes(text_);
    return convert(kUtf16, charset, bytes.data(), bytes.size(), 2);
}

std::string EString::toNarrow() const { return toCharset(narrowCharset()); }

EString EString::fittedToNarrow(size_t bytes) const {
    const char* charset = narrowCharset();
    size_t used = 0;
    size_t end = 0;
    if (isUtf8Name(charset)) {
        for (size_t units = 1; end < text_.size(); end += units) {
            const size_t length = utf8Length(text_, end, units);
            if (used + length > bytes) break;
            used += length;
        }
        return EString(text_.substr(0, end));
    }
    // One pass of one descriptor, a character at a time, so the cut falls between characters.
    iconv_t cd = descriptor(kUtf16, charset);
    if (cd == kNoDescriptor) return EString();
    char out[64];
    for (size_t units = 1; end < text_.size(); end += units) {
        units = isHighSurrogate(text_[end]) && end + 1 < text_.size() && isLowSurrogate(text_[end + 1]) ? 2 : 1;
        char* inPtr = const_cast<char*>(reinterpret_cast<const char*>(text_.data() + end));
        size_t inLeft = units * 2;
        char* outPtr = out;
        size_t outLeft = sizeof out;
        // A character the charset cannot hold (and transliteration cannot replace) takes no bytes.
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) && errno != EILSEQ) break;
        const size_t length = sizeof out - outLeft;
        if (used + length > bytes) break;
        used += length;
    }
    return EString(text_.substr(0, end));
}

EString EString::fromInt(long long value) { return fromUtf8(std::to_string(value)); }

EString EString::substr(int start, int count) const {
    if (start < 0) start = 0;
    if (start >= length()) return EString();
    size_t n = count < 0 ? std::u16string::npos : static_cast<size_t>(count);
    const size_t from = static_cast<size_t>(start);
    std::u16string part = text_.substr(from, n);
    const size_t end = from + part.size();
    // A cut through a surrogate pair drops its half rather than leaving a character that is none.
    if (!part.empty() && end < text_.size() && isHighSurrogate(part.back()) && isLowSurrogate(text_[end]))
        part.pop_back();
    if (!part.empty() && from > 0 && isLowSurrogate(part.front()) && isHighSurrogate(text_[from - 1]))
        part.erase(0, 1);
    return EString(std::move(part));
}

EString EString::wellFormed() const {
    std::u16string out;
    out.reserve(text_.size());
    for (size_t i = 0; i < text_.size(); ++i) {
        const char16_t c = text_[i];
        if (!isSurrogate(c)) {
            out.push_back(c);
        } else if (isHighSurrogate(c) && i + 1 < text_.size() && isLowSurrogate(text_[i + 1])) {
            out.push_back(c);
            out.push_back(text_[++i]);
        }
    }
    return EString(std::move(out));
}

int EString::codePoints() const {
    int count = 0;
    for (size_t i = 0; i < text_.size(); ++i)
        if (!(i > 0 && isLowSurrogate(text_[i]) && isHighSurrogate(text_[i - 1]))) ++count;
    return count;
}

EString& EString::trimLeft(const EString& chars) {
    size_t p = text_.find_first_not_of(chars.text_);
    text_.erase(0, p == std::u16string::npos ? text_.size() : p);
    return *this;
}

EString& EString::trimRight(const EString& chars) {
    size_t p = text_.find_last_not_of(chars.text_);
    text_.erase(p == std::u16string::npos ? 0 : p + 1);
    return *this;
}

EString& EString::trim(const EString& chars) { return trimLeft(chars).trimRight(chars); }

EString EString::trimmed(const EString& chars) const {
    EString copy(*this);
    copy.trim(chars);
    return copy;
}

namespace {
int position(size_t p) { return p == std::u16string::npos ? -1 : static_cast<int>(p); }
size_t startAt(int start) { return start < 0 ? 0 : static_cast<size_t>(start); }
} // namespace

int EString::find(const EString& text, int start) const {
    if (startAt(start) > text_.size()) return -1;
    return position(text_.find(text.text_, startAt(start)));
}

int EString::findFirstOf(const EString& chars, int start) const {
    return position(text_.find_first_of(chars.text_, startAt(start)));
}

int EString::findFirstNotOf(const EString& chars, int start) const {
    return position(text_.find_first_not_of(chars.text_, startAt(start)));
}

int EString::findNoCase(const EString& text, int start) const {
    return lowered().find(text.lowered(), start);
}

bool EString::startsWith(const EString& text) const { return text_.starts_with(text.text_); }
bool EString::endsWith(const EString& text) const { return text_.ends_with(text.text_); }

int EString::compareNoCase(const EString& text) const {
    const size_t n = std::min(text_.size(), text.text_.size());
    for (size_t i = 0; i < n; ++i) {
        int a = lowerChar(text_[i]);
        int b = lowerChar(text.text_[i]);
        if (a != b) return a - b;
    }
    return static_cast<int>(text_.size()) - static_cast<int>(text.text_.size());
}

EString& EString::toLower() {
    for (char16_t& c : text_) c = lowerChar(c);
    return *this;
}

EString EString::lowered() const {
    EString copy(*this);
    copy.toLower();
    return copy;
}

int EString::replaceAll(const EString& from, const EString& to) {
    if (from.text_.empty()) return 0;
    int count = 0;
    size_t p = 0;
    while ((p = text_.find(from.text_, p)) != std::u16string::npos) {
        text_.replace(p, from.text_.size(), to.text_);
        p += to.text_.size();
        ++count;
    }
    return count;
}

int EString::replaceChar(char16_t from, char16_t to) {
    int count = 0;
    for (char16_t& c : text_) {
        if (c == from) { c = to; ++count; }
    }
    return count;
}

std::vector<EString> EString::split(const EString& delimiters) const {
    std::vector<EString> tokens;
    size_t p = 0;
    while ((p = text_.find_first_not_of(delimiters.text_, p)) != std::u16string::npos) {
        size_t end = text_.find_first_of(delimiters.text_, p);
        tokens.emplace_back(text_.substr(p, end == std::u16string::npos ? std::u16string::npos : end - p));
        if (end == std::u16string::npos) break;
        p = end;
    }
    return tokens;
}

EString EString::formatArgs(const EString& format, const std::vector<FormatArg>& args) {
    constexpr size_t kMaxLength = 1023;
    constexpr int kMaxWidth = 1024;
    std::u16string out;
    size_t next = 0;
    const std::u16string& f = format.text_;
    for (size_t i = 0; i < f.size() && out.size() < kMaxLength; ++i) {
        if (f[i] != u'%') { out.push_back(f[i]); continue; }
        // Collect one conversion specification: flags, width, precision, length, conversion.
        // Width and precision are capped: the result is cut at kMaxLength anyway, and a huge one
        // from a language file would keep snprintf busy for seconds.
        std::string flags;
        int width = -1, precision = -1;
        size_t j = i + 1;
        while (j < f.size() && std::u16string_view(u"-+ #0").find(f[j]) != std::u16string_view::npos)
            flags.push_back(static_cast<char>(f[j++]));
        const auto number = [&](int& value) {
            value = 0;
            while (j < f.size() && f[j] >= u'0' && f[j] <= u'9')
                value = std::min(value * 10 + (f[j++] - u'0'), kMaxWidth);
        };
        if (j < f.size() && f[j] >= u'0' && f[j] <= u'9') number(width);
        if (j < f.size() && f[j] == u'.') {
            ++j;
            number(precision);
        }
        std::string spec = "%" + flags;
        if (width >= 0) spec += std::to_string(width);
        if (precision >= 0) spec += "." + std::to_string(precision);
        while (j < f.size() && std::u16string_view(u"hlLqjzt").find(f[j]) != std::u16string_view::npos) ++j;
        if (j >= f.size()) break;
        char16_t conv = f[j];
        i = j;
        if (conv == u'%') { out.push_back(u'%'); continue; }
        if (next >= args.size()) continue;
        const FormatArg& arg = args[next++];
        char buf[2 * kMaxWidth + 512]; // room for the widest %f of the largest double
        auto asInt = [&]() -> long long {
            if (auto v = std::get_if<long long>(&arg)) return *v;
            if (auto v = std::get_if<unsigned long long>(&arg)) return static_cast<long long>(*v);
            if (auto v = std::get_if<double>(&arg)) return static_cast<long long>(*v);
            return 0;
        };
        switch (conv) {
        case u'd': case u'i':
            std::snprintf(buf, sizeof buf, (spec + "lld").c_str(), asInt());
            out += fromUtf8(buf).text_;
            break;
        case u'u': case u'x': case u'X': case u'o':
            std::snprintf(buf, sizeof buf, (spec + "ll" + static_cast<char>(conv)).c_str(),
                          static_cast<unsigned long long>(asInt()));
            out += fromUtf8(buf).text_;
            break;
        case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': {
            double d = 0;
            if (auto v = std::get_if<double>(&arg)) d = *v;
            else d = static_cast<double>(asInt());
            std::snprintf(buf, sizeof buf, (spec + static_cast<char>(conv)).c_str(), d);
            out += fromUtf8(buf).text_;
            break;
        }
        case u'c':
            out.push_back(static_cast<char16_t>(asInt()));
            break;
        case u's': case u'S': {
            std::u16string s;
            if (auto v = std::get_if<EString>(&arg)) s = v->text_;
            else s = fromInt(asInt()).text_;
            // Width and precision apply to strings too ("%-10s", "%.5s").
            const bool left = flags.find('-') != std::string::npos;
            if (precision >= 0 && s.size() > static_cast<size_t>(precision)) s.resize(static_cast<size_t>(precision));
            const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
            std::u16string pad(s.size() < w ? w - s.size() : 0, u' ');
            out += left ? s + pad : pad + s;
            break;
        }
        default:
            break; // unknown conversion: consumed, prints nothing
        }
    }
    if (out.size() > kMaxLength) out.resize(kMaxLength);
    return EString(std::move(out));
}

std::ostream& operator<<(std::ostream& out, const EString& text) { return out << text.toUtf8(); }

} // namespace fennet
