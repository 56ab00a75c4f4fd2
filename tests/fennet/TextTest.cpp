#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fennet/EBuffer.h"
#include "fennet/EString.h"
#include "support/TempFolder.h"

using fennet::EBuffer;
using fennet::EString;

TEST(EString, TrimSplitReplace) {
    EString spaces(u" \t \r\n ");
    EXPECT_TRUE(spaces.trim().isEmpty());

    auto point = EString::format(u"(%d,%d)", 10, 20).split(u" (,)");
    ASSERT_EQ(point.size(), 2u);
    EXPECT_EQ(point[0], EString(u"10"));
    EXPECT_EQ(point[1], EString(u"20"));
    EXPECT_TRUE(EString(u",,").split(u" (,)").empty());

    EString amp(u"a&b&c");
    EXPECT_EQ(amp.replaceAll(u"&", u"&&"), 2);
    EXPECT_EQ(amp, EString(u"a&&b&&c"));
}

TEST(EString, SearchAndCase) {
    EString s(u"Hello World");
    EXPECT_EQ(s.find(u"o"), 4);
    EXPECT_EQ(s.find(u"o", 5), 7);
    EXPECT_EQ(s.find(u"x"), -1);
    EXPECT_EQ(s.findNoCase(u"WORLD"), 6);
    EXPECT_EQ(s.findFirstOf(u"lW"), 2);
    EXPECT_EQ(s.findFirstNotOf(u"Hel"), 4);
    EXPECT_EQ(EString(u"abc").compareNoCase(u"ABC"), 0);
    EXPECT_LT(EString(u"abc").compareNoCase(u"ABD"), 0);
    EXPECT_TRUE(s.startsWith(u"Hell"));
    EXPECT_TRUE(s.endsWith(u"rld"));
}

TEST(EString, Utf8RoundTripAndInvalidInput) {
    EString s = EString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(s, EString(u"café €"));
    EXPECT_EQ(s.toUtf8(), "caf\xC3\xA9 \xE2\x82\xAC");
    // Invalid bytes are skipped.
    EXPECT_EQ(EString::fromUtf8("a\xFF" "b\xF0\x9F\x8E" "c"), EString(u"abc"));
    EXPECT_EQ(EString::fromCharset("\xE9t\xE9", "WINDOWS-1252"), EString(u"été"));
    // The C locale's character set lacks "é": transliterated or dropped, never a failure.
    std::string narrow = EString(u"é!").toCharset("ASCII");
    EXPECT_TRUE(narrow == "e!" || narrow == "?!" || narrow == "!") << narrow;
}

TEST(EString, CharactersBeyondTheBmpAreKeptAsSurrogatePairs) {
    const struct {
        const char* utf8;
        std::u16string utf16;
    } cases[] = {
        {"\xF0\x9F\x8E\xB5", u"\U0001F3B5"},                                  // emoji only
        {"\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB6", u"\U0001F3B5\U0001F3B6"},       // two of them
        {"A \xF0\x9D\x84\x9E - Caf\xC3\xA9", u"A \U0001D11E - Caf\u00e9"},   // mixed widths
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},                                  // the last code point
    };
    for (const auto& c : cases) {
        const EString text = EString::fromUtf8(c.utf8);
        EXPECT_EQ(text, EString(c.utf16)) << c.utf8;
        EXPECT_EQ(text.toUtf8(), c.utf8);
        EXPECT_EQ(EString::fromCharset(text.toCharset("UTF-16BE"), "UTF-16BE"), text) << c.utf8;
        EXPECT_EQ(EString::fromCharset(text.toCharset("UTF-32LE"), "UTF-32LE"), text) << c.utf8;
        EXPECT_EQ(EString::fromNarrow(text.toNarrow()), text) << c.utf8;
    }
    EXPECT_EQ(EString(u"\U0001F3B5x").codePoints(), 2);
    // Cuts never leave half a pair; lone surrogates are no characters.
    EXPECT_EQ(EString(u"a\U0001F3B5b").substr(0, 2), EString(u"a"));
    EXPECT_EQ(EString(u"a\U0001F3B5b").substr(2), EString(u"b"));
    const std::u16string lone{u'a', char16_t(0xD83C), u'b', char16_t(0xDFB5)};
    EXPECT_EQ(EString(lone).toUtf8(), "ab");
    EXPECT_EQ(EString(lone).wellFormed(), EString(u"ab"));
}

TEST(EString, FittingToNarrowBytesCutsBetweenCharacters) {
    const EString text(u"ab\u00e9\U0001F3B5c"); // 1 + 1 + 2 + 4 + 1 bytes of UTF-8
    const struct {
        size_t bytes;
        std::u16string fitted;
    } cases[] = {{0, u""}, {2, u"ab"}, {3, u"ab"}, {4, u"ab\u00e9"}, {7, u"ab\u00e9"}, {8, u"ab\u00e9\U0001F3B5"},
                 {9, u"ab\u00e9\U0001F3B5c"}, {100, u"ab\u00e9\U0001F3B5c"}};
    for (const auto& c : cases) EXPECT_EQ(text.fittedToNarrow(c.bytes), EString(c.fitted)) << c.bytes;
}

TEST(EString, ConversionsFromManyThreadsAtOnce) {
    // Every thread opens its own descriptors while the others convert: the thread-sanitizer build
    // checks that nothing inside iconv is shared unguarded.
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &wrong] {
            const char* charsets[] = {"WINDOWS-1252", "ISO-8859-2", "CP1251", "SHIFT_JIS", "UTF-16BE"};
            for (int i = 0; i < 200; ++i) {
                const char* charset = charsets[(t + i) % 5];
                const EString text(u"Caf\u00e9 " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)));
                const EString back = EString::fromCharset(text.toCharset(charset), charset);
                if (back.length() != text.length()) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(EString, NarrowTextUnderTheCLocaleIsUtf8) {
    // The test program never calls setlocale: it runs in the C locale, as rvcon does under LC_ALL=C.
    const std::string cafe = "Musik/Caf\xc3\xa9";
    EXPECT_EQ(EString::fromNarrow(cafe), EString(u"Musik/Caf\u00e9"));
    EXPECT_EQ(EString(u"Musik/Caf\u00e9").toNarrow(), cafe);
}

TEST(EString, FormatIsTypedAndCut) {
    EXPECT_EQ(EString::format(u"Retrying in %d seconds..", 5), EString(u"Retrying in 5 seconds.."));
    EXPECT_EQ(EString::format(u"%s: %5.1f%%", EString(u"x"), 2.25), EString(u"x:   2.2%"));
    EXPECT_EQ(EString::format(u"[%-4s|%3s]", EString(u"ab"), EString(u"c")), EString(u"[ab  |  c]"));
    // Conversions without arguments print nothing rather than reading beyond them.
    EXPECT_EQ(EString::format(u"a%sb%dc"), EString(u"abc"));
    std::u16string longText(2000, u'x');
    EXPECT_EQ(EString::format(u"%s", EString(longText)).length(), 1023);
    // Huge widths and precisions (a language file may hold any) are capped, not handed on.
    EXPECT_EQ(EString::format(u"%999999999d|", 7).length(), 1023);
    EXPECT_EQ(EString::format(u"%.999999999f", 1.5).length(), 1023);
    EXPECT_EQ(EString::format(u"%-600d|", 42), EString(u"42" + std::u16string(598, u' ') + u"|"));
    EXPECT_EQ(EString::format(u"%05d %+.2e %x", 42, 1234.5, 255u), EString(u"00042 +1.23e+03 ff"));
}

TEST(EBuffer, GrowthRule) {
    EBuffer b;
    ASSERT_TRUE(b.resize(5000));
    EXPECT_EQ(b.capacity(), 5000u);
    ASSERT_TRUE(b.resize(6000));
    EXPECT_EQ(b.capacity(), 102400u);
    ASSERT_TRUE(b.resize(50000));
    EXPECT_EQ(b.capacity(), 102400u);
    ASSERT_TRUE(b.resize(102400));
    EXPECT_EQ(b.capacity(), 102400u);
    ASSERT_TRUE(b.resize(102401));
    EXPECT_EQ(b.capacity(), 524288u);
    ASSERT_TRUE(b.resize(200000)); // at most 102400 fails, but at least half of the capacity: kept
    EXPECT_EQ(b.capacity(), 524288u);
    ASSERT_TRUE(b.resize(150000)); // a shrink below half of a large capacity reallocates
    EXPECT_EQ(b.capacity(), 524288u);
    ASSERT_TRUE(b.resize(10485760));
    EXPECT_EQ(b.capacity(), 10485760u + 524288u);
    ASSERT_TRUE(b.resize(10485761)); // fits the rounded capacity
    EXPECT_EQ(b.capacity(), 11010048u);
    ASSERT_TRUE(b.resize(11010049));
    EXPECT_EQ(b.capacity(), 11534336u);
    ASSERT_TRUE(b.resize(0));
    EXPECT_EQ(b.capacity(), 0u);
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(EBuffer::roundedCapacity(102400), 204800u);
    EXPECT_EQ(EBuffer::roundedCapacity(26214401), 26214400u + 5242880u);
}

TEST(EBuffer, AppendRemoveAndMissingFile) {
    EBuffer b;
    b.append("hello world", 11);
    b.removeFront(6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), b.size()), "world");
    b.removeBack(2);
    EXPECT_EQ(b.size(), 3u);
    EXPECT_FALSE(b.loadFile(u"/nonexistent/file"));
    EXPECT_EQ(b.size(), 3u);
}

TEST(EBuffer, FilesRoundTripAndGzipArrivesDecompressed) {
    const std::string folder = testsupport::freshFolder("buffer");
    // Zero bytes and every other byte value survive a save and a load.
    std::string bytes;
    for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>(i * 7));
    EBuffer out;
    out.append(bytes.data(), bytes.size());
    const EString plain = EString::fromUtf8(folder + "/plain.bin");
    ASSERT_TRUE(out.saveFile(plain));
    EBuffer in;
    ASSERT_TRUE(in.loadFile(plain));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(in.data()), in.size()), bytes);

    const std::string gz = folder + "/list.xml.gz";
    gzFile file = gzopen(gz.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    gzclose(file);
    EBuffer unpacked;
    ASSERT_TRUE(unpacked.loadFile(EString::fromUtf8(gz)));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(unpacked.data()), unpacked.size()), bytes);

    EXPECT_FALSE(out.saveFile(EString::fromUtf8(folder + "/missing/folder/file")));
}

TEST(EBuffer, ToTextRecognisesUtf16) {
    struct Case { std::string bytes; std::u16string text; };
    const Case cases[] = {
        {std::string("a\0b\0\0\0", 6), u"ab"},                 // zero-extended ASCII
        {std::string("\xFF\xFE" "a\0\xE9\0\0\0", 8), u"aé"},    // byte-order mark
        {std::string("\xFE\xFF\0a\0\xE9\0\0", 8), u"aé"},        // swapped byte-order mark
        {std::string("\x3A\x04\x00\x04\0\0", 6), u"\u043A\u0400"}, // zero bytes inside
        {std::string("plain\0", 6), u"plain"},                  // narrow text
    };
    for (const auto& c : cases) {
        EBuffer b;
        b.append(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(b.toText(), EString(c.text));
    }
}
