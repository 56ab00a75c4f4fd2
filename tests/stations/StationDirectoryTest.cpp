#include <gtest/gtest.h>

#include <string>

#include "core/RavluneCore.h"
#include "fennet/EConfig.h"
#include "stations/DirectoryPages.h"
#include "stations/DirectoryServers.h"
#include "stations/StationDirectory.h"
#include "support/DirectoryServer.h"

using fennet::EString;
using testsupport::DirectoryServer;

namespace {

class StationDirectoryTest : public ::testing::Test {
protected:
    StationDirectoryTest() {
        directory.addMany("Jazz", 30, {"jazz"}, "France");
        testsupport::DirectoryEntry soul;
        soul.name = "R&B / Soul? 100%";
        soul.url = "https://soul.test/live";
        soul.country = "Côte d'Ivoire";
        soul.codec = "AAC+";
        soul.bitrate = 64;
        directory.add(soul);
        request.userAgent = u"Ravlune Radio v0.4.4";
    }

    std::vector<DirectoryStation> search(StationDirectory::SearchField field, const EString& text, size_t limit) {
        StationDirectory client(EString::fromUtf8(directory.address()), request);
        std::vector<DirectoryStation> found;
        EString reason;
        EXPECT_TRUE(client.search(field, text, limit, found, reason)) << reason.toUtf8();
        return found;
    }

    std::string lastTarget() const { return directory.targets().back(); }

    DirectoryServer directory;
    HttpRequestSettings request;
};

} // namespace

TEST_F(StationDirectoryTest, SearchesByNameTagOrCountryMostListenedFirst) {
    auto found = search(StationDirectory::SearchField::Name, u"jazz 1", 5);
    ASSERT_EQ(found.size(), 5u); // "Jazz 1", "Jazz 10" ... "Jazz 13"
    EXPECT_EQ(found[0].name, u"Jazz 1");
    EXPECT_EQ(found[1].name, u"Jazz 10");
    EXPECT_EQ(lastTarget(), "/json/stations/search?name=jazz%201&order=clickcount&reverse=true&hidebroken=true&limit=5");

    EXPECT_EQ(search(StationDirectory::SearchField::Tag, u"JAZZ", 100).size(), 30u);
    found = search(StationDirectory::SearchField::Country, u"côte", 100);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].country, u"Côte d'Ivoire");
    EXPECT_EQ(found[0].codec, u"AAC+");
    EXPECT_EQ(found[0].bitrate, 64);
    EXPECT_EQ(lastTarget().substr(0, 39), "/json/stations/search?country=c%C3%B4te");
}

TEST_F(StationDirectoryTest, SearchTextIsEncodedAndCutToFitARequest) {
    const auto found = search(StationDirectory::SearchField::Name, u"  R&B / Soul? 100%  ", 10);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].stream, u"https://soul.test/live");
    EXPECT_NE(lastTarget().find("name=R%26B%20%2F%20Soul%3F%20100%25&"), std::string::npos) << lastTarget();

    // A text far longer than a request can carry is cut at a whole character.
    std::u16string longText;
    for (int i = 0; i < 200; ++i) longText += u"é";
    search(StationDirectory::SearchField::Name, longText, 10);
    const std::string target = lastTarget();
    EXPECT_LE(target.size(), 200u);
    const std::string text = target.substr(target.find("name=") + 5, target.find('&') - target.find("name=") - 5);
    EXPECT_EQ(text.size(), StationDirectory::kMaxEncodedText - StationDirectory::kMaxEncodedText % 6);
    EXPECT_EQ(text.substr(0, 12), "%C3%A9%C3%A9");
}

TEST_F(StationDirectoryTest, AddressThatIsNoHttpAddressFails) {
    StationDirectory client(u"all.api.radio-browser.info", request);
    std::vector<DirectoryStation> found;
    EString reason;
    EXPECT_FALSE(client.search(StationDirectory::SearchField::Name, u"x", 10, found, reason));
    EXPECT_EQ(reason.toUtf8(), "the station directory's address \"all.api.radio-browser.info\" is not an http(s) address");
}

TEST(DirectoryServers, AnAddressNamingOneServerIsUsedAsItIs) {
    for (const char16_t* address : {u"http://127.0.0.1:8080", u"https://[::1]/", u"http://127.0.0.1:9/api/"})
        EXPECT_EQ(listDirectoryServers(address), std::vector<EString>{address});
    EXPECT_TRUE(listDirectoryServers(u"ftp://mirror.test/").empty());
    EXPECT_TRUE(listDirectoryServers(u"").empty());
    // A name: every server keeps the scheme and port (localhost may resolve to one or two addresses).
    for (const EString& server : listDirectoryServers(u"http://localhost:8123")) {
        EXPECT_TRUE(server.startsWith(u"http://")) << server.toUtf8();
        EXPECT_TRUE(server.endsWith(u":8123")) << server.toUtf8();
    }
}

TEST(DirectoryPages, StationPagesOnlyForDirectoryIds) {
    fennet::EConfig settings;
    RavluneCore::setDefaults(settings);
    EXPECT_EQ(directoryStartPage(settings), u"https://www.radio-browser.info/");
    EXPECT_EQ(directoryStationPage(settings, u"96062a7b-0601-11e8-ae97-52543be04c81"),
              u"https://www.radio-browser.info/history/96062a7b-0601-11e8-ae97-52543be04c81");
    settings.setString(u"Directory/WebPage", u"https://mirror.test/rb");
    EXPECT_EQ(directoryStationPage(settings, u"42"), u"https://mirror.test/rb/history/42");
    for (const char16_t* id : {u"", u"../x", u"a b", u"x?y=1", u"id#frag"})
        EXPECT_TRUE(directoryStationPage(settings, id).isEmpty()) << EString(id).toUtf8();
}

// A server that keeps sending a byte now and then never trips the receive time-out; the bound on
// the whole request ends it.
TEST_F(StationDirectoryTest, TricklingServerIsCutOffByTheWholeRequestsBound) {
    directory.http().route("/json/stats", [](testsupport::HttpConnection& conn, const testsupport::HttpRequest&) {
        if (!conn.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n")) return;
        while (conn.write(" ") && conn.sleepFor(100)) {}
    });
    request.bounds.receiveMs = 5000;
    request.bounds.totalMs = 1000;
    StationDirectory client(EString::fromUtf8(directory.address()), request);
    EString reason;
    EXPECT_FALSE(client.checkStatus(reason));
    EXPECT_EQ(reason.toUtf8(), directory.address() + ": no complete answer within 1 s");
}
