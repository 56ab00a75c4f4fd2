#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "UpdaterTestSupport.h"
#include "stations/PresetSource.h"
#include "stations/PresetUpdater.h"
#include "stations/StationList.h"
#include "support/DirectoryServer.h"

using fennet::EString;
using testsupport::DirectoryServer;
using testsupport::ScriptedResponse;

namespace {

// A port on 127.0.0.1 that refuses connections: bound, never listened on, closed.
std::string deadAddress() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

// The default endpoint: presets built from a local directory.
class DirectoryPresetsTest : public UpdaterTest {
protected:
    DirectoryPresetsTest() {
        settings.setString(u"Directory/Address", EString::fromUtf8(directory.address()));
        directory.addMany("Rock", 120, {"rock", "classic rock"}, "Germany");
        directory.addMany("Jazz", 30, {"jazz"}, "France");
        testsupport::DirectoryEntry odd;
        odd.name = "Odd & Ends";
        odd.url = "http://odd.test/stream";
        odd.tags = {"talk"};
        odd.clicks = 1;
        directory.add(odd);
    }

    void check(bool silent) {
        UI::PresetUpdater updater(settings, language, report, identity, options);
        ASSERT_TRUE(updater.updatePresets(silent));
        updater.waitForExit();
    }

    static const StationNode* group(const StationNode& parent, const char16_t* title) {
        for (const auto& child : parent.children)
            if (child->title == title) return child.get();
        return nullptr;
    }

    static std::vector<std::string> titles(const StationNode& parent) {
        std::vector<std::string> out;
        for (const auto& child : parent.children) out.push_back(child->title.toUtf8());
        return out;
    }

    DirectoryServer directory;
};

} // namespace

TEST_F(DirectoryPresetsTest, BuildsGenreAndCountryCategoriesOfTheMostListenedStations) {
    check(false);
    ASSERT_EQ(report.boxTexts(), std::vector<std::string>{text(u"Main/Message/PresetsOk")}) << report.log().at(0);
    EXPECT_EQ(report.replaced(), 1);
    EXPECT_EQ(settings.getInt(u"Session/LastPresetsUpdate"), 20261225); // the directory's day
    EXPECT_EQ(settings.getInt(u"Session/LastPresetsCheck"), static_cast<int32_t>(kNow));

    StationList list;
    ASSERT_TRUE(list.load(EString::fromUtf8(presetPath)));
    EXPECT_EQ(titles(list.root()), (std::vector<std::string>{"By Genre", "By Country"}));
    const StationNode& genres = *list.root().children[0];
    const StationNode& countries = *list.root().children[1];
    // Most stations first (the directory's order); tags are shown in title case.
    EXPECT_EQ(titles(genres), (std::vector<std::string>{"Classic Rock", "Rock", "Jazz", "Talk"}));
    EXPECT_EQ(titles(countries), (std::vector<std::string>{"Germany", "France"}));

    // 100 of the 120 rock stations, most listened first: the menu shows them as [1-50] and [51-100].
    const StationNode& rock = *group(genres, u"Rock");
    ASSERT_EQ(rock.children.size(), 100u);
    EXPECT_EQ(rock.children[0]->title, u"Rock 1");
    EXPECT_EQ(rock.children[99]->title, u"Rock 100");
    EXPECT_EQ(group(countries, u"France")->children.size(), 30u);

    const StationNode& first = *rock.children[0];
    EXPECT_EQ(first.stationId.toUtf8(), DirectoryServer::idOf(1));
    EXPECT_EQ(first.url, u"https://rock.test/1");
    EXPECT_EQ(first.sources, std::vector<EString>{u"http://streams.test/rock/1"}); // the resolved address
    EXPECT_GT(first.number, 0);
    EXPECT_EQ(group(genres, u"Talk")->children.at(0)->title, u"Odd & Ends");

    for (const std::string& target : directory.targets()) EXPECT_EQ(target.rfind("/json/", 0), 0u) << target;
    for (const auto& r : directory.http().requests())
        EXPECT_NE(r.head.find("User-Agent: Ravlune Radio v0.4.4\r\n"), std::string::npos);
}

TEST_F(DirectoryPresetsTest, RefreshesAtMostOnceADay) {
    check(true);
    const std::string built = presets();
    const size_t requests = directory.targets().size();

    check(false); // the same day, the file present
    EXPECT_EQ(report.boxTexts(), std::vector<std::string>{text(u"Main/Message/PresetsAlready")});
    EXPECT_EQ(directory.targets().size(), requests + 1); // the status check alone

    now += 86400;
    directory.addMany("Blues", 5, {"blues"}, "Mali");
    check(true);
    EXPECT_NE(presets(), built);
    EXPECT_EQ(settings.getInt(u"Session/LastPresetsUpdate"), 20261226);
}

// Every hostile or broken answer leaves the old presets and says why in the log.
TEST_F(DirectoryPresetsTest, HostileAnswersLeaveTheOldPresets) {
    options.bounds.totalMs = 1500;
    options.bounds.maxBytes = 4u << 20; // room for 10,000 short entries
    std::string many = "[";
    for (int i = 0; i < 10000; ++i)
        many += std::string(i ? "," : "") + R"({"stationuuid":"id-)" + std::to_string(i) +
                R"(","name":"S","url":"http://s.test/"})";
    many += "]";
    ScriptedResponse huge = ScriptedResponse::ok(std::string(65536, '['));
    huge.endless = true;
    ScriptedResponse cut = ScriptedResponse::ok(R"([{"stationuuid":"a","name":"b","url":"http://c/"}])",
                                                {"Content-Length: 900"});
    ScriptedResponse stalled;
    stalled.silent = true;
    const struct {
        const char* what;
        const char* path;
        ScriptedResponse answer;
        const char* reason;
    } cases[] = {
        {"huge", "/json/stations/search", huge, "larger than 4194304 bytes"},
        {"cut short", "/json/stations/search", cut, "cut short"},
        {"truncated JSON", "/json/tags", ScriptedResponse::ok(R"([{"name":"rock","stat)"), "not valid JSON"},
        {"wrong types", "/json/stations/search",
         ScriptedResponse::ok(R"([{"stationuuid":7,"name":["x"],"url":{"u":1}}])"), "without a station id"},
        {"object for a list", "/json/countries", ScriptedResponse::ok(R"({"Germany":10})"), "not a list"},
        {"10,000 stations", "/json/stations/search", ScriptedResponse::ok(many), "sent 10000 entries where at most 100"},
        {"stalled", "/json/stations/search", stalled, "no complete answer within 1.5 s"},
        {"server error", "/json/stats", ScriptedResponse::status("HTTP/1.1 502 Bad Gateway"), "502 Bad Gateway"},
        {"no stations", "/json/stations/search", ScriptedResponse::ok("[]"), "listed no stations"},
    };
    for (const auto& c : cases) {
        writeOldPresets();
        settings.setInt(u"Session/LastPresetsUpdate", 0);
        directory.clearOverrides();
        directory.override(c.path, c.answer);
        const size_t logged = report.log().size();
        check(true);
        EXPECT_EQ(presets(), kOldPresets) << c.what;
        const auto log = report.log();
        ASSERT_GT(log.size(), logged) << c.what;
        EXPECT_EQ(log[logged].rfind("Preset update: ", 0), 0u) << log[logged];
        EXPECT_NE(log[logged].find(c.reason), std::string::npos) << c.what << ": " << log[logged];
    }
    EXPECT_EQ(report.replaced(), 0);
    EXPECT_TRUE(report.boxes().empty());
}

TEST_F(DirectoryPresetsTest, TriesTheNextMirrorAndKeepsTheOneThatAnswered) {
    DirectoryServer broken; // answers everything with an error
    broken.override("/json/stats", ScriptedResponse::status("HTTP/1.1 503 Service Unavailable"));
    const std::string dead = deadAddress();
    options.servers = [&](const EString&) {
        return std::vector<EString>{EString::fromUtf8(dead), EString::fromUtf8(broken.address()),
                                    EString::fromUtf8(directory.address() + "/")};
    };
    check(false);
    EXPECT_EQ(report.boxTexts(), std::vector<std::string>{text(u"Main/Message/PresetsOk")});
    EXPECT_EQ(broken.targets(), std::vector<std::string>{"/json/stats"}); // asked once, then passed over
    // Status, tags, countries, four tags and two countries, all from the mirror that answered.
    EXPECT_EQ(directory.targets().size(), 9u);

    // With every mirror failing, each one's reason is logged.
    directory.override("/json/stats", ScriptedResponse::status("HTTP/1.1 500 Internal Server Error"));
    check(false);
    const std::string line = report.log().back();
    EXPECT_NE(line.find(dead + ": no answer"), std::string::npos) << line;
    EXPECT_NE(line.find(broken.address() + ": the server answered HTTP/1.1 503"), std::string::npos) << line;
    EXPECT_NE(line.find(directory.address() + ": the server answered HTTP/1.1 500"), std::string::npos) << line;
    EXPECT_EQ(report.boxTexts().back(), text(u"Main/Message/PresetsFailed"));
}

TEST(DirectoryDay, IsTheUtcDate) {
    EXPECT_EQ(UI::directoryDay(0), 19700101);
    EXPECT_EQ(UI::directoryDay(1798243199), 20261225); // 23:59:59 UTC
    EXPECT_EQ(UI::directoryDay(1798243200), 20261226);
}
