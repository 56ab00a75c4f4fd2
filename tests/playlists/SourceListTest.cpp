#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <string>
#include <thread>
#include <vector>

#include "core/ProgramInfo.h"
#include "PlaylistTestSupport.h"
#include "fennet/EConfig.h"
#include "player/SourceList.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

using fennet::EString;

namespace {

class SourceListTest : public ::testing::Test {
protected:
    void TearDown() override { std::setlocale(LC_ALL, "C"); }

    // Writes bytes to a file in the test folder and returns its path.
    std::string writeFile(const std::string& name, const std::string& bytes) {
        const std::string path = folder / name;
        testsupport::writeFile(path, bytes);
        return path;
    }

    testsupport::TempDir folder;
    fennet::EConfig config;
    SourceList sources{config, core::kUserAgent};
};

} // namespace

TEST_F(SourceListTest, EmptyListHasNoPosition) {
    EXPECT_EQ(sources.currentUrl(), EString());
    sources.setList({});
    EXPECT_EQ(sources.currentUrl(), EString());
    EXPECT_EQ(sources.stationUrl(), EString());
    EXPECT_FALSE(sources.hasNext());
    EXPECT_FALSE(sources.hasPrevious());
    EXPECT_FALSE(sources.isPlaylist());
    EXPECT_FALSE(sources.retrievePlaylist());
    sources.next();
    sources.previous();
    sources.rewind();
    EXPECT_EQ(sources.currentUrl(), EString());
}

TEST_F(SourceListTest, WalksForwardAndBack) {
    sources.setList({u"http://a/", u"http://b/", u"http://a/"});
    EXPECT_EQ(sources.currentUrl(), u"http://a/");
    EXPECT_FALSE(sources.hasPrevious());
    EXPECT_EQ(walk(sources), (std::vector<std::string>{"http://a/", "http://b/", "http://a/"}));
    EXPECT_FALSE(sources.hasNext());
    sources.next(); // at the end: nothing
    EXPECT_EQ(sources.currentUrl(), u"http://a/");
    sources.previous();
    EXPECT_EQ(sources.currentUrl(), u"http://b/");
    EXPECT_EQ(sources.stationUrl(), u"http://b/");

    sources.setSingle(u"http://single/");
    EXPECT_EQ(sources.currentUrl(), u"http://single/");
    EXPECT_FALSE(sources.hasNext());
    EXPECT_FALSE(sources.hasPrevious());
}

TEST_F(SourceListTest, RecognisesPlaylistUrls) {
    const struct {
        const char16_t* url;
        bool playlist;
    } cases[] = {
        {u"http://host/listen.pls?sid=1", true}, {u"http://host/radio.m3u", true},  {u"http://host/x.m3u8", true},
        {u"http://host/a.asx", true},            {u"http://host/a.wax", true},      {u"http://host/tune.php?id=3", true},
        {u"http://host/page.asp", true},         {u"/home/me/list.pls", true},      {u"http://host/LISTEN.PLS", false},
        {u"http://host:8000/stream", false},     {u"mms://host/a.asx", false},      {u"rtsp://host/a.pls", false},
        {u"rtmp://host/a.m3u", false},           {u"icy://host/a.pls", true},       {u"http://host/list.xspf", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(EString(c.url).toUtf8());
        sources.setSingle(c.url);
        EXPECT_EQ(sources.isPlaylist(), c.playlist);
    }
}

TEST_F(SourceListTest, ExpansionReplacesThePlaylistEntry) {
    const std::string list = writeFile("three.m3u", "#EXTM3U\nhttp://s/1\nhttp://s/2\nhttp://s/3\n");
    const EString listUrl = EString::fromUtf8(list);
    sources.setList({u"http://before/", listUrl, u"http://after/"});
    sources.next();
    ASSERT_TRUE(sources.isPlaylist());
    ASSERT_TRUE(sources.retrievePlaylist());

    EXPECT_EQ(sources.currentUrl(), u"http://s/1");
    EXPECT_EQ(sources.stationUrl(), listUrl);
    EXPECT_TRUE(sources.hasPrevious());
    sources.next();
    sources.next();
    EXPECT_EQ(sources.currentUrl(), u"http://s/3");
    EXPECT_EQ(sources.stationUrl(), listUrl);
    sources.next();
    EXPECT_EQ(sources.currentUrl(), u"http://after/");
    EXPECT_EQ(sources.stationUrl(), u"http://after/");
    sources.previous();
    EXPECT_EQ(sources.currentUrl(), u"http://s/3");

    sources.rewind();
    EXPECT_EQ(walk(sources), (std::vector<std::string>{"http://before/", list, "http://after/"}));
}

TEST_F(SourceListTest, FailedRetrievalChangesNothing) {
    const std::string page = writeFile("page.php", "<html><body><a href=\"http://s/1\">x</a></body></html>");
    for (const std::string& url : {page, folder / "missing.pls", std::string("https://")}) {
        SCOPED_TRACE(url);
        sources.setList({EString::fromUtf8(url), u"http://next/"});
        EXPECT_FALSE(sources.retrievePlaylist());
        EXPECT_EQ(sources.currentUrl().toUtf8(), url);
        EXPECT_EQ(sources.stationUrl().toUtf8(), url);
        EXPECT_TRUE(sources.hasNext());
    }
}

TEST_F(SourceListTest, LocalFilesReadAsText) {
    // 8-bit text in the user's locale, and UTF-16 with a byte-order mark, both decode.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    const std::string utf8 = writeFile("utf8.pls", "[playlist]\nFile1=http://s/caf\xc3\xa9\nTitle1=Caf\xc3\xa9\n");
    std::string utf16 = "\xff\xfe";
    for (char c : std::string("[playlist]\r\nFile1=http://s/16\r\n")) utf16 += std::string{c, '\0'};
    const std::string wide = writeFile("utf16.pls", utf16);

    sources.setSingle(EString::fromUtf8(utf8));
    ASSERT_TRUE(sources.retrievePlaylist());
    EXPECT_EQ(sources.currentUrl(), u"http://s/café");
    sources.setSingle(EString::fromUtf8(wide));
    ASSERT_TRUE(sources.retrievePlaylist());
    EXPECT_EQ(sources.currentUrl(), u"http://s/16");
    // Spaces and line breaks around the path do not matter.
    EXPECT_EQ(sources.download(EString::fromUtf8(" \t" + wide + "\r\n")), sources.download(EString::fromUtf8(wide)));
}

TEST_F(SourceListTest, LocalPlaylistMayNameLocalFiles) {
    const std::string inner = writeFile("inner.pls", "[playlist]\nFile1=/music/a.ogg\n");
    const std::string outer = writeFile("outer.pls", "[playlist]\nFile1=" + inner + "\nFile2=/music/b.ogg\n");
    sources.setSingle(EString::fromUtf8(outer));
    ASSERT_TRUE(sources.retrievePlaylist());
    EXPECT_EQ(sources.currentUrl().toUtf8(), inner);
    ASSERT_TRUE(sources.retrievePlaylist());
    EXPECT_EQ(walk(sources), (std::vector<std::string>{"/music/a.ogg", "/music/b.ogg"}));
}

TEST_F(SourceListTest, SelfListingPlaylistEndsAsFailure) {
    const std::string self = folder / "self.pls";
    writeFile("self.pls", "[playlist]\nFile1=" + self + "\n");
    sources.setSingle(EString::fromUtf8(self));
    int expansions = 0;
    while (sources.isPlaylist() && sources.retrievePlaylist()) ASSERT_LE(++expansions, SourceList::kMaxPlaylistDepth);
    EXPECT_EQ(expansions, SourceList::kMaxPlaylistDepth);
    EXPECT_FALSE(sources.retrievePlaylist());
    sources.rewind();
    EXPECT_EQ(sources.currentUrl().toUtf8(), self);
    EXPECT_TRUE(sources.retrievePlaylist()); // the given entry starts from the top again
}

TEST_F(SourceListTest, ParseOffersTheParsersInOrder) {
    // ASX wins over XSPF, XSPF over PLS, PLS over plain text; HTML pages are refused by all.
    EXPECT_EQ(utf8List(sources.parse(u"<asx><ref href=\"http://a/\"/></asx> File1=http://b/")),
              std::vector<std::string>{"http://a/"});
    EXPECT_EQ(utf8List(sources.parse(u"<playlist><trackList><track><location>http://x/</location></track>"
                                     u"</trackList><!-- File1=http://b/ --></playlist>")),
              std::vector<std::string>{"http://x/"});
    EXPECT_EQ(utf8List(sources.parse(u"File1=http://b/\nhttp://c/")), (std::vector<std::string>{"http://b/"}));
    EXPECT_EQ(utf8List(sources.parse(u"http://c/")), std::vector<std::string>{"http://c/"});
    EXPECT_TRUE(sources.parse(u"<html>http://c/</html>").empty());
}

TEST_F(SourceListTest, ConcurrentUseIsSafe) {
    // The front end resets the list while the worker walks and expands it; run under TSan.
    const std::string list = writeFile("two.m3u", "http://s/1\nhttp://s/2\n");
    const EString listUrl = EString::fromUtf8(list);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        while (!done) {
            if (sources.isPlaylist()) sources.retrievePlaylist();
            sources.next();
            (void)sources.stationUrl();
            sources.previous();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        if (i % 2) sources.setList({listUrl, u"http://x/"});
        else sources.setSingle(listUrl);
        (void)sources.currentUrl();
        (void)sources.hasNext();
    }
    done = true;
    worker.join();
    // Whatever interleaving happened, the list is consistent.
    sources.rewind();
    EXPECT_EQ(sources.currentUrl(), listUrl);
}
