#include <gtest/gtest.h>

#include "core/ProgramInfo.h"
#include "support/RealCases.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "PlaylistTestSupport.h"
#include "RealCasesTable.h"
#include "fennet/EConfig.h"
#include "player/PlaylistParser.h"
#include "player/SourceList.h"

// Every playlist other projects test with, read and parsed as the player does, against what our
// rules yield as pinned in RealCasesTable.h. Each NAME comes with NAME.expected, what the other
// project extracts: a second check, which the table's reason says we meet or why we do not.
//
// RAVLUNE_REALCASES_PRINT=1 prints the table's rows for the files as they are now, to update it
// deliberately.

namespace {

namespace fs = std::filesystem;

fs::path playlistRoot() { return fs::path(realCasesDir()) / "playlists"; }

std::vector<std::string> expectedUrls(const fs::path& file) {
    std::ifstream in(file.string() + ".expected");
    std::vector<std::string> urls;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') urls.push_back(line);
    }
    return urls;
}

// FNV-1a (64 bit) of the entries joined with "\n".
uint64_t digestOf(const std::vector<std::string>& entries) {
    uint64_t hash = 0xcbf29ce484222325ull;
    auto add = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) add('\n');
        for (char c : entries[i]) add(static_cast<unsigned char>(c));
    }
    return hash;
}

// As the table writes it, so a failure shows the digest the way it is pinned.
std::string hex(uint64_t digest) {
    char text[19];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(digest));
    return text;
}

// What the player makes of one file.
struct Outcome {
    Parser parser;
    std::vector<std::string> entries;
};

const PinnedCase* pinnedFor(const std::string& file) {
    for (const PinnedCase& c : kPinned)
        if (file == c.file) return &c;
    return nullptr;
}

std::vector<std::string> playlistFiles() {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(playlistRoot()))
        if (entry.is_regular_file() && entry.path().extension() != ".expected")
            files.push_back(fs::relative(entry.path(), playlistRoot()).string());
    std::sort(files.begin(), files.end());
    return files;
}

class RealCasesTest : public ::testing::Test {
protected:
    // Playlists are mostly UTF-8; the program runs in the user's (UTF-8) locale.
    void SetUp() override {
        REQUIRE_REALCASES();
        ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }

    Outcome outcomeOf(const std::string& file) const {
        const fennet::EString text = sources.download(fennet::EString::fromUtf8((playlistRoot() / file).string()));
        Parser parser = Raw;
        if (ASXParser().canParse(text)) parser = Asx;
        else if (XSPFParser().canParse(text)) parser = Xspf;
        else if (M3UParser().canParse(text)) parser = Pls;
        return {parser, utf8List(sources.parse(text))};
    }

    // One table row; a file that differs from the other project and has no reason yet gets none,
    // so the table does not compile until someone gives one.
    void printRow(const std::string& file) const {
        static const char* const kParserNames[] = {"Asx", "Pls", "Raw", "Xspf"};
        static const char* const kWhyNames[] = {"Same", "LocalPaths", "TokenEnds", "FileLinesOnly",
                                                "RefOnly", "NotOurFormat", "Hls", "Html", "XmlBase"};
        const Outcome outcome = outcomeOf(file);
        const bool same = outcome.entries == expectedUrls(playlistRoot() / file);
        const PinnedCase* pinned = pinnedFor(file);
        const char* why = same ? "Same" : pinned && pinned->why != Why::Same ? kWhyNames[pinned->why] : "";
        std::printf("    {\"%s\", %s, %zu, %sull, %s%s},\n", file.c_str(), kParserNames[outcome.parser],
                    outcome.entries.size(), hex(digestOf(outcome.entries)).c_str(),
                    *why ? "Why::" : "/* reason? */", why);
    }

    fennet::EConfig config;
    SourceList sources{config, core::kUserAgent};
};

} // namespace

TEST_F(RealCasesTest, EveryPlaylistParsesAsPinned) {
    if (const char* print = std::getenv("RAVLUNE_REALCASES_PRINT"); print && *print)
        for (const std::string& file : playlistFiles()) printRow(file);

    for (const PinnedCase& c : kPinned) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(fs::exists(playlistRoot() / c.file));
        const Outcome outcome = outcomeOf(c.file);
        EXPECT_EQ(outcome.parser, c.parser);
        EXPECT_EQ(outcome.entries.size(), c.count);
        EXPECT_EQ(hex(digestOf(outcome.entries)), hex(c.digest));
        const std::vector<std::string> theirs = expectedUrls(playlistRoot() / c.file);
        if (c.why == Why::Same) EXPECT_EQ(outcome.entries, theirs);
        else EXPECT_NE(outcome.entries, theirs) << "now equals the other project's result: mark it Same";
    }
}

TEST_F(RealCasesTest, TableCoversEveryFile) {
    std::set<std::string> listed;
    for (const PinnedCase& c : kPinned) EXPECT_TRUE(listed.insert(c.file).second) << "listed twice: " << c.file;
    for (const std::string& file : playlistFiles()) EXPECT_TRUE(listed.count(file)) << file;
}

TEST_F(RealCasesTest, HlsPlaylistsAreRecognisedBeforeParsing) {
    // Masters give their variants (equal bandwidths keep their order); a media playlist is a stream.
    struct Case {
        const char* file;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"home-assistant/bbc_radio_fourfm.m3u8",
         {"http://as-hls-ww-live.akamaized.net/pool_904/live/ww/bbc_radio_fourfm/bbc_radio_fourfm.isml/"
          "bbc_radio_fourfm-audio%3d96000.norewind.m3u8"}},
        {"home-assistant/rthkaudio2.m3u8",
         {"https://rthkaudio2-lh.akamaihd.net/i/radio2_1@355865/index_56_a-p.m3u8?sd=10&rebase=on",
          "https://rthkaudio2-lh.akamaihd.net/i/radio2_1@355865/index_56_a-b.m3u8?sd=10&rebase=on"}},
        {"totem-pl-parser/live-streaming.m3u", {(playlistRoot() / "totem-pl-parser/live-streaming.m3u").string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        sources.setSingle(fennet::EString::fromUtf8((playlistRoot() / c.file).string()));
        ASSERT_TRUE(sources.retrievePlaylist());
        EXPECT_FALSE(sources.isPlaylist());
        std::vector<std::string> entries{sources.currentUrl().toUtf8()};
        while (sources.hasNext()) {
            sources.next();
            entries.push_back(sources.currentUrl().toUtf8());
        }
        EXPECT_EQ(entries, c.entries);
    }
}
