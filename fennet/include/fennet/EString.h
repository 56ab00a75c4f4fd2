#pragma once
// UTF-16 text value used throughout the program; characters beyond U+FFFF are surrogate pairs.
// Conversions to UTF-8 and to the locale's narrow character set never fail: unrepresentable
// characters are transliterated or dropped, invalid input sequences and lone surrogates are
// skipped. Conversions through iconv keep one descriptor per character set and thread, so they
// are safe from any thread and cost no module look-up after the first.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fennet {

class EString {
public:
    EString() = default;
    EString(const char16_t* text) : text_(text ? text : u"") {}
    EString(std::u16string text) : text_(std::move(text)) {}
    EString(std::u16string_view text) : text_(text) {}

    static EString fromUtf8(std::string_view utf8);
    // Narrow text in the locale's character set (nl_langinfo(CODESET); UTF-8 under the C locale).
    static EString fromNarrow(std::string_view narrow);
    // Text in any iconv character set, e.g. "WINDOWS-1252".
    static EString fromCharset(std::string_view bytes, const char* charset);
    static EString fromInt(long long value);

    std::string toUtf8() const;
    std::string toNarrow() const;
    std::string toCharset(const char* charset) const;
    // The longest start of the text whose narrow form takes at most bytes, cut between characters.
    EString fittedToNarrow(size_t bytes) const;

    const std::u16string& str() const { return text_; }
    const char16_t* c_str() const { return text_.c_str(); }
    // In UTF-16 units; a character beyond U+FFFF counts two.
    int length() const { return static_cast<int>(text_.size()); }
    // In characters.
    int codePoints() const;
    // Without lone surrogates.
    EString wellFormed() const;
    bool isEmpty() const { return text_.empty(); }
    char16_t operator[](int i) const { return text_[static_cast<size_t>(i)]; }
    // In UTF-16 units; a cut through a surrogate pair leaves out its half.
    EString substr(int start, int count = -1) const;

    EString& trimLeft(const EString& chars = u" \t\n\r");
    EString& trimRight(const EString& chars = u" \t\n\r");
    EString& trim(const EString& chars = u" \t\n\r");
    EString trimmed(const EString& chars = u" \t\n\r") const;

    int find(const EString& text, int start = 0) const;
    int findFirstOf(const EString& chars, int start = 0) const;
    int findFirstNotOf(const EString& chars, int start = 0) const;
    int findNoCase(const EString& text, int start = 0) const;
    bool startsWith(const EString& text) const;
    bool endsWith(const EString& text) const;
    bool equals(const EString& text) const { return text_ == text.text_; }
    int compareNoCase(const EString& text) const;
    EString& toLower();
    EString lowered() const;
    int replaceAll(const EString& from, const EString& to);
    int replaceChar(char16_t from, char16_t to);
    std::vector<EString> split(const EString& delimiters) const;

    // printf-style formatting with typed arguments: %d %i %u %x %X %o %c %s %f %e %g %% with flags,
    // width and precision. A conversion without a matching argument prints nothing, so a translated
    // format text can never read past the arguments given. The result is cut to 1023 characters.
    using FormatArg = std::variant<long long, unsigned long long, double, EString>;
    static EString formatArgs(const EString& format, const std::vector<FormatArg>& args);
    template <typename... Args>
    static EString format(const EString& fmt, const Args&... args) {
        return formatArgs(fmt, {toFormatArg(args)...});
    }

    EString& operator+=(const EString& other) { text_ += other.text_; return *this; }
    EString& operator+=(char16_t c) { text_ += c; return *this; }
    friend EString operator+(EString a, const EString& b) { a += b; return a; }
    friend bool operator==(const EString& a, const EString& b) { return a.text_ == b.text_; }
    friend auto operator<=>(const EString& a, const EString& b) { return a.text_ <=> b.text_; }
    // As UTF-8; lets test frameworks print texts readably.
    friend std::ostream& operator<<(std::ostream& out, const EString& text);

private:
    template <typename T>
    static FormatArg toFormatArg(const T& v) {
        if constexpr (std::is_same_v<T, bool>) return static_cast<long long>(v);
        else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) return static_cast<long long>(v);
        else if constexpr (std::is_integral_v<T>) return static_cast<unsigned long long>(v);
        else if constexpr (std::is_enum_v<T>) return static_cast<long long>(v);
        else if constexpr (std::is_floating_point_v<T>) return static_cast<double>(v);
        else return EString(v);
    }

    std::u16string text_;
};

} // namespace fennet
