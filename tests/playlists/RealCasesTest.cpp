#include <gtest/gtest.h>

#include "support/RealCases.h"

#include <clocale>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "PlaylistTestSupport.h"
#include "fennet/EConfig.h"
#include "player/PlaylistParser.h"
#include "player/SourceList.h"

// Every playlist other projects test with, read and parsed as the player does. Each NAME comes with
// NAME.expected, what the other project extracts; where our rules differ the table pins our result
// and says why.

namespace {

namespace fs = std::filesystem;

enum Parser { Asx, Pls, Raw };
enum Expectation { kSame, kOurs };

struct RealCase {
    const char* file;
    Parser parser;               // the first parser that accepts the text
    Expectation expectation;
    std::vector<const char*> urls = {}; // kOurs: our entries (the first few when total is set)
    size_t total = 0;
};

const RealCase kCases[] = {
    // Our entries equal the URL lines of NAME.expected.
    {"amarok/test.asx", Asx, kSame},
    {"amarok/test.pls", Pls, kSame},
    {"amarok/test.ram", Raw, kSame},
    {"amarok/test2.asx", Asx, kSame},
    {"clementine/asx_broken_entities.asx", Asx, kSame},
    {"clementine/asx_nested_entries.asx", Asx, kSame},
    {"clementine/m3u_extinf.m3u", Raw, kSame},
    {"clementine/m3u_plain_no_header.m3u", Raw, kSame},
    {"clementine/pls_somafm.pls", Pls, kSame},
    {"clementine/secretagent.asx", Asx, kSame},
    {"clementine/secretagent.pls", Pls, kSame},
    {"clementine/test.asx", Asx, kSame},
    {"clementine/test.asxini", Raw, kSame},
    {"home-assistant/164-hi-aac.pls", Pls, kSame},
    {"home-assistant/164-hi-aac_missing_file.pls", Raw, kSame},
    {"home-assistant/209-hi-mp3.m3u", Raw, kSame},
    {"home-assistant/209-hi-mp3_bad_extinf.m3u", Raw, kSame},
    {"home-assistant/209-hi-mp3_bad_url.m3u", Raw, kSame},
    {"home-assistant/209-hi-mp3_no_extinf.m3u", Raw, kSame},
    {"js-playlist-parser/bad_extended2.m3u", Raw, kSame},
    {"js-playlist-parser/bad_extended3.m3u", Raw, kSame},
    {"js-playlist-parser/example.asx", Asx, kSame},
    {"js-playlist-parser/example.pls", Pls, kSame},
    {"js-playlist-parser/malformed.asx", Asx, kSame},
    {"js-playlist-parser/malformed_no_attributes.asx", Asx, kSame},
    {"js-playlist-parser/malformed_wrong_case.asx", Asx, kSame},
    {"js-playlist-parser/negative_time.m3u", Raw, kSame},
    {"js-playlist-parser/url.m3u", Raw, kSame},
    {"lizzy/asx_repeat.asx", Asx, kSame},
    {"lizzy/asx_test01.asx", Asx, kSame},
    {"lizzy/asx_test01.wax", Asx, kSame},
    {"lizzy/asx_test02.asx", Asx, kSame},
    {"lizzy/asx_test03.asx", Asx, kSame},
    {"lizzy/asx_test04.asx", Asx, kSame},
    {"lizzy/asx_test06.asx", Asx, kSame},
    {"lizzy/asx_test07.asx", Asx, kSame},
    {"lizzy/pls_test02.pls", Pls, kSame},
    {"lizzy/pls_test03.pls", Pls, kSame},
    {"lizzy/pls_test04.pls", Pls, kSame},
    {"mopidy/asx_uppercase.asx", Asx, kSame},
    {"mopidy/bad_not_a_playlist.txt", Raw, kSame},
    {"mopidy/pls_quoted_dup_version.pls", Pls, kSame},
    {"mpd/pls_wikipedia1.pls", Pls, kSame},
    {"mpd/pls_wikipedia2.pls", Pls, kSame},
    {"totem-pl-parser/602127.qtl", Raw, kSame},
    {"totem-pl-parser/BassDrive.pls", Pls, kSame},
    {"totem-pl-parser/O_G_Money_Snoop_Dogg.m3u", Raw, kSame},
    {"totem-pl-parser/WMA9.1_98_quality_48khz_vbr_s.wma", Raw, kSame},
    {"totem-pl-parser/asf-with-asx-suffix.asx", Raw, kSame},
    {"totem-pl-parser/empty-asx.asx", Asx, kSame},
    {"totem-pl-parser/emptyplaylist.pls", Raw, kSame},
    {"totem-pl-parser/missing-items.pls", Pls, kSame},
    {"totem-pl-parser/pukas.wax", Asx, kSame},
    {"totem-pl-parser/radioclasica.mp3.m3u", Raw, kSame},
    {"totem-pl-parser/radios-freebox.m3u", Raw, kSame},
    {"totem-pl-parser/separator.m3u", Raw, kSame},
    // Local paths: the plain-text rule takes stream URLs only, never file names or relative names.
    {"clementine/m3u_utf8_cyrillic.m3u", Raw, kOurs, {}},
    {"clementine/test.m3u", Raw, kOurs, {}},
    {"js-playlist-parser/extended.m3u", Raw, kOurs, {
        "http://stolenmp3s.com/12345.m4a",
    }},
    {"js-playlist-parser/pound_hash_name.m3u", Raw, kOurs, {}},
    {"lizzy/m3u_playlist-iso-8859-1.m3u", Raw, kOurs, {}},
    {"lizzy/m3u_playlist-utf16be-bom.m3u", Raw, kOurs, {}},
    {"lizzy/m3u_playlist-utf16le-bom.m3u", Raw, kOurs, {}},
    {"lizzy/m3u_playlist-utf8-bom.m3u", Raw, kOurs, {}},
    {"lizzy/m3u_playlist-utf8.m3u8", Raw, kOurs, {}},
    {"lizzy/m3u_test01.m3u", Raw, kOurs, {
        "http://foofighters.com/somesong.mp3",
    }},
    {"lizzy/m3u_test02.m3u", Raw, kOurs, {
        "http://www.site.com:8000/listen.pls",
        "http://www.site.com/~user/mine.mp3",
    }},
    {"lizzy/m3u_test03.m3u", Raw, kOurs, {
        "http://www.site.com/~user/gump.mp3",
        "http://www.site.com:8000/listen.pls",
    }},
    {"lizzy/m3u_test04.m3u", Raw, kOurs, {}},
    {"lizzy/m3u_test06.m3u", Raw, kOurs, {
        "http://ccmixter.org/a/song.mp3",
    }},
    {"lizzy/ram_test02.ram", Raw, kOurs, {}},
    {"mopidy/extm3u.m3u", Raw, kOurs, {}},
    {"mopidy/urilist.txt", Raw, kOurs, {}},
    {"totem-pl-parser/relative.m3u", Raw, kOurs, {}},
    {"vlc/m3u_run0_junk_relative.m3u", Raw, kOurs, {}},
    {"vlc/m3u_run1_extinf_variants.m3u", Raw, kOurs, {}},
    {"vlc/m3u_run2_iptv_attrs.m3u", Raw, kOurs, {}},
    // Tokens end at a space or a quote, so a value holding one is cut there.
    {"amarok/test2.pls", Pls, kOurs, {
        "http://85.214.44.27:8000",
        "http://217.20.121.40:8000",
        "http://85.214.44.27:8100",
        "http://85.214.44.27:8200",
        "../audio/PlätzΆντ覚",
    }},
    {"clementine/pls_one.pls", Pls, kOurs, {
        "filename",
    }},
    {"lizzy/pls_test01.pls", Pls, kOurs, {
        "Alternative\\everclear",
        "Comedy\\Weird",
        "Weird",
        "http://www.site.com/~user/gump.mp3",
        "http://www.site.com:8000/listen.pls",
    }},
    {"lizzy/pls_test05.pls", Pls, kOurs, {
        "/fs/My",
        "http://some.website.com/music.mp3",
        "any",
        "file",
    }},
    {"lizzy/ram_test01.ram", Raw, kOurs, {
        "rtsp://ra2.panix.com/tutorial/sample.ra",
        "http://www.panix.com/web/faq/multimedia/sample.ra",
        "rtsp://realserver.example.com/media/sample1.smil?screensize=",
    }},
    // Strict PLS checks (header, Version, NumberOfEntries, schemes) are not ours: File lines alone count.
    {"home-assistant/164-hi-aac_invalid_entries.pls", Pls, kOurs, {
        "https://http-live.sr.se/p3-aac-192",
    }},
    {"home-assistant/164-hi-aac_invalid_file.pls", Pls, kOurs, {
        "http-live.sr.se/p3-aac-192",
    }},
    {"home-assistant/164-hi-aac_invalid_version.pls", Pls, kOurs, {
        "https://http-live.sr.se/p3-aac-192",
    }},
    {"home-assistant/164-hi-aac_no_entries.pls", Pls, kOurs, {
        "https://http-live.sr.se/p3-aac-192",
    }},
    {"home-assistant/164-hi-aac_no_playlist.pls", Pls, kOurs, {
        "https://http-live.sr.se/p3-aac-192",
    }},
    {"home-assistant/164-hi-aac_no_version.pls", Pls, kOurs, {
        "https://http-live.sr.se/p3-aac-192",
    }},
    // Only ref elements count in ASX: entryref and the href shorthand on entry give nothing.
    {"lizzy/asx_test05.asx", Asx, kOurs, {}},
    {"mopidy/asx_entry_href.asx", Asx, kOurs, {}},
    // Not a format of ours: the plain-text rule takes every URL token, namespaces, links and repeats included.
    {"amarok/test.smil", Raw, kOurs, {
        "http://features.real.com/2001/SMIL20/Extensions",
        "http://www.darkerradio.com/wp-content/uploads/2009/07/The-Leftovers-Me_and_you.mp3?title=",
        "http://playr.hubmed.org/smiltext.cgi/http://www.darkerradio.com/pollsarchive/*****http://www.darkerradio.com/wp-content/uploads/2009/07/The-Leftovers-Me_and_you.mp3/.rt",
    }, 41},
    {"amarok/test.xspf", Raw, kOurs, {
        "http://xspf.org/ns/0/",
        "http://he3.magnatune.com/all/01-Sunset-Ammonite.ogg",
        "http://he3.magnatune.com/all/01-Sunset-Ammonite.ogg",
    }, 47},
    {"clementine/test.xspf", Raw, kOurs, {
        "http://example.com/foo.mp3",
        "http://example.com",
    }},
    {"clementine/xspf_invalid_duration.xspf", Raw, kOurs, {
        "http://example.com/foo.mp3",
        "http://example.com",
    }},
    {"js-playlist-parser/bad_extended.m3u", Raw, kOurs, {
        "http://radio.4duk.ru:80/4duk40.mp3",
        "http://radio.4duk.ru:80/4duk40.mp3",
    }},
    {"js-playlist-parser/mixed.m3u8", Raw, kOurs, {
        "http://en.wikipedia.org/wiki/M3U",
        "http://lostoracle.net:3000/transcode/ogg/4194855",
        "http://lostoracle.net:3000/transcode/ogg/4196307",
        "http://lostoracle.net:3000/transcode/ogg/4196307",
    }},
    {"lizzy/xspf_test02.xspf", Raw, kOurs, {
        "http://xspf.org/ns/0/",
        "http://example.net/song_1.ogg",
        "http://example.net/song_2.flac",
        "http://example.com/song_3.mp3",
    }},
    {"mopidy/xspf_basic.xspf", Raw, kOurs, {
        "http://xspf.org/ns/0/",
    }},
    {"totem-pl-parser/new-lastfm-output.xspf", Raw, kOurs, {
        "http://xspf.org/ns/0/",
        "http://www.last.fm/expiry",
        "http://play.last.fm/user/6a6f102641afeff59b14dfaea19cf0a5.mp3",
    }, 8},
    {"totem-pl-parser/old-lastfm-output.xspf", Raw, kOurs, {
        "http://www.audioscrobbler.net/dtd/xspf-lastfm",
        "http://www.last.fm/skipsLeft",
        "http://play.last.fm/user/78c01bd77418a90b5452eb089da642e9.mp3",
    }, 13},
    {"totem-pl-parser/playlist.xspf", Raw, kOurs, {
        "http://xspf.org/ns/0/",
        "http://207.200.96.226:8000",
        "http://www.rhythmbox.org",
        "http://www.gnome.org",
        "http://207.200.96.226/test.sub",
    }},
    {"totem-pl-parser/remote_xspf.php", Raw, kOurs, {
        "http://xspf.org/ns/0/",
        "http://www0.c00928.cdn.qbrick.com/00928/kluster/20090804/PR-2009-0804-SOBEAUSTRALIEN.flv",
        "http://www0.c00928.cdn.qbrick.com/00928/kluster/20090804/PR-2009-0804-SOBEKABUL.flv",
    }, 20},
    {"totem-pl-parser/xml-base.xspf", Raw, kOurs, {
        "http://xspf.org/ns/0/",
    }},
    // HLS lists are read as plain text; their variant lists are playlists again, their segments plain URLs.
    {"home-assistant/bbc_radio_fourfm.m3u8", Raw, kOurs, {
        "http://as-hls-ww-live.akamaized.net/pool_904/live/ww/bbc_radio_fourfm/bbc_radio_fourfm.isml/bbc_radio_fourfm-audio%3d96000.norewind.m3u8",
    }},
    {"home-assistant/rthkaudio2.m3u8", Raw, kOurs, {
        "https://rthkaudio2-lh.akamaihd.net/i/radio2_1@355865/index_56_a-p.m3u8?sd=10&rebase=on",
        "https://rthkaudio2-lh.akamaihd.net/i/radio2_1@355865/index_56_a-b.m3u8?sd=10&rebase=on",
    }},
    {"totem-pl-parser/live-streaming.m3u", Raw, kOurs, {
        "http://media.example.com/entire.ts",
    }},
    // An HTML page that shows neither "<html>" nor "<a href=" is not recognised as one.
    {"totem-pl-parser/audio.php", Raw, kOurs, {
        "http://www.w3.org/1999/xhtml",
        "http://partner.googleadservices.com/gampad/google_service.js",
        "http://activex.microsoft.com/activex/controls/mplayer/en/nsmp2inf.cab#Version=6,4,5,715",
    }, 10},
};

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

Parser acceptingParser(const fennet::EString& text) {
    if (ASXParser().canParse(text)) return Asx;
    if (M3UParser().canParse(text)) return Pls;
    return Raw;
}

class RealCasesTest : public ::testing::Test {
protected:
    // Playlists are mostly UTF-8; the program runs in the user's (UTF-8) locale.
    void SetUp() override {
        REQUIRE_REALCASES();
        ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }

    fennet::EConfig config;
    SourceList sources{config};
};

} // namespace

TEST_F(RealCasesTest, EveryPlaylistParsesAsPinned) {
    for (const RealCase& c : kCases) {
        SCOPED_TRACE(c.file);
        const fs::path file = playlistRoot() / c.file;
        ASSERT_TRUE(fs::exists(file));
        const fennet::EString text = sources.download(fennet::EString::fromUtf8(file.string()));
        EXPECT_EQ(acceptingParser(text), c.parser);
        std::vector<std::string> ours = utf8List(sources.parse(text));
        if (c.expectation == kSame) {
            EXPECT_EQ(ours, expectedUrls(file));
        } else if (c.total == 0) {
            EXPECT_EQ(ours, strings(c.urls));
        } else {
            EXPECT_EQ(ours.size(), c.total);
            ours.resize(std::min(ours.size(), c.urls.size()));
            EXPECT_EQ(ours, strings(c.urls));
        }
    }
}

TEST_F(RealCasesTest, TableCoversEveryFile) {
    std::set<std::string> listed;
    for (const RealCase& c : kCases) listed.insert(c.file);
    for (const auto& entry : fs::recursive_directory_iterator(playlistRoot())) {
        if (!entry.is_regular_file() || entry.path().extension() == ".expected") continue;
        EXPECT_TRUE(listed.count(fs::relative(entry.path(), playlistRoot()).string())) << entry.path();
    }
}
