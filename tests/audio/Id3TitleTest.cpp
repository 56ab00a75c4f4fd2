#include <gtest/gtest.h>

#include <string>

#include "player/audio/Id3Title.h"
#include "support/HlsFixtures.h"

using Player::id3TagSize;
using Player::id3Title;

namespace {

// A version 2.3 tag: frame sizes are plain big-endian numbers there.
std::string tag23(const std::string& frames) {
    const size_t n = frames.size();
    return std::string("ID3\x03\x00\x00", 6) + std::string{static_cast<char>((n >> 21) & 0x7F), static_cast<char>((n >> 14) & 0x7F),
                                                          static_cast<char>((n >> 7) & 0x7F), static_cast<char>(n & 0x7F)} +
           frames;
}

std::string frame23(const char* id, const std::string& body) {
    const size_t n = body.size();
    return std::string(id, 4) + std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                                            static_cast<char>(n)} +
           std::string(2, '\0') + body;
}

} // namespace

TEST(Id3TitleTest, TitlesOfEveryEncodingAndVersion) {
    struct Case {
        const char* name;
        std::string tag;
        std::optional<std::string> title;
    };
    const Case cases[] = {
        {"2.4 artist and title", testsupport::id3Tag("Band", "Song"), "Band - Song"},
        {"2.4 title only", testsupport::id3Tag("", "Only"), "Only"},
        {"2.4 artist only", testsupport::id3Tag("Artist", ""), "Artist"},
        {"2.3 latin-1", tag23(frame23("TIT2", std::string("\x00" "Caf\xE9", 5))), "Caf\xC3\xA9"},
        {"2.3 UTF-16 with a mark", tag23(frame23("TPE1", std::string("\x01\xFF\xFEZ\0o\0\0\0", 9)) + frame23("TIT2", std::string("\x01\xFE\xFF\0A", 5))),
         "Zo - A"},
        {"2.3 UTF-16BE, padding after the frames", tag23(frame23("TIT2", std::string("\x02\0B\0C", 5)) + std::string(20, '\0')), "BC"},
        {"2.3 other frames only", tag23(frame23("PRIV", "com.apple.streaming.transportStreamTimestamp")), std::nullopt},
        {"no tag", "not a tag at all", std::nullopt},
        {"cut short", testsupport::id3Tag("Band", "Song").substr(0, 20), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(id3Title(c.tag), c.title);
    }
    EXPECT_EQ(id3TagSize(testsupport::id3Tag("Band", "Song")), testsupport::id3Tag("Band", "Song").size());
    EXPECT_EQ(id3TagSize("ID3\x04\x00\x00\x80\x00\x00\x00"), 0u) << "a size byte with its top bit set is no ID3 size";
}
