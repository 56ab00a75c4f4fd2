#include <gtest/gtest.h>

#include <string>

#include "stations/DirectoryAnswers.h"

using fennet::EString;

namespace {

std::string station(const std::string& fields) {
    return R"({"changeuuid":"c","stationuuid":"96062a7b-0601-11e8-ae97-52543be04c81","name":"Radio One",)"
           R"("url":"http://one.test/listen.pls","url_resolved":"http://one.test/stream",)"
           R"("homepage":"https://one.test/","tags":"pop,rock","country":"Germany","codec":"MP3",)"
           R"("bitrate":128,"lastcheckok":1)" +
           fields + "}";
}

std::vector<DirectoryStation> parsed(const std::string& json, size_t max = 100) {
    std::vector<DirectoryStation> out;
    EString reason;
    EXPECT_TRUE(parseDirectoryStations(json, max, out, reason)) << reason.toUtf8();
    return out;
}

std::string refusal(const std::string& json, size_t max = 100) {
    std::vector<DirectoryStation> out{DirectoryStation()};
    EString reason;
    EXPECT_FALSE(parseDirectoryStations(json, max, out, reason)) << json.substr(0, 80);
    EXPECT_EQ(out.size(), 1u); // untouched
    return reason.toUtf8();
}

} // namespace

TEST(DirectoryAnswers, TakesStationFields) {
    const auto stations = parsed("[" + station("") + "]");
    ASSERT_EQ(stations.size(), 1u);
    const DirectoryStation& s = stations[0];
    EXPECT_EQ(s.id, u"96062a7b-0601-11e8-ae97-52543be04c81");
    EXPECT_EQ(s.name, u"Radio One");
    EXPECT_EQ(s.stream, u"http://one.test/stream");
    EXPECT_EQ(s.homepage, u"https://one.test/");
    EXPECT_EQ(s.country, u"Germany");
    EXPECT_EQ(s.codec, u"MP3");
    EXPECT_EQ(s.bitrate, 128);
}

// Later members of a JSON object replace earlier ones of the same name, so each case overrides
// one field of an otherwise good station.
TEST(DirectoryAnswers, CleansOrLeavesOutUnusableStations) {
    const struct {
        const char* fields;
        const char16_t* name;   // nullptr: the station is left out
        const char16_t* stream;
        const char16_t* homepage;
    } cases[] = {
        {R"(,"name":" \u0007Radio\u0000 One\n ")", u"Radio One", u"http://one.test/stream", u"https://one.test/"},
        {R"(,"url_resolved":"")", u"Radio One", u"http://one.test/listen.pls", u"https://one.test/"},
        {R"(,"url_resolved":"ftp://one.test/x")", u"Radio One", u"http://one.test/listen.pls", u"https://one.test/"},
        {R"(,"url_resolved":"HTTPS://one.test/s")", u"Radio One", u"https://one.test/s", u"https://one.test/"},
        {R"(,"url_resolved":"","url":"file:///etc/passwd")", nullptr, nullptr, nullptr},
        {R"(,"url_resolved":"http://a b/")", u"Radio One", u"http://one.test/listen.pls", u"https://one.test/"},
        {R"x(,"homepage":"javascript:alert(1)")x", u"Radio One", u"http://one.test/stream", u""},
        {R"(,"homepage":7)", u"Radio One", u"http://one.test/stream", u""},
        {R"(,"name":"-")", nullptr, nullptr, nullptr},   // would read as a separator
        {R"(,"name":"  ")", nullptr, nullptr, nullptr},
        {R"(,"stationuuid":"../../etc")", nullptr, nullptr, nullptr},
        {R"(,"stationuuid":"")", nullptr, nullptr, nullptr},
        {R"(,"lastcheckok":0)", nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto stations = parsed("[" + station(c.fields) + "]");
        if (!c.name) {
            EXPECT_TRUE(stations.empty()) << c.fields;
            continue;
        }
        ASSERT_EQ(stations.size(), 1u) << c.fields;
        EXPECT_EQ(stations[0].name, c.name) << c.fields;
        EXPECT_EQ(stations[0].stream, c.stream) << c.fields;
        EXPECT_EQ(stations[0].homepage, c.homepage) << c.fields;
    }
}

TEST(DirectoryAnswers, CutsLongNamesAndDropsRepeatedIds) {
    std::string longName(500, 'x');
    auto stations = parsed("[" + station(R"(,"name":")" + longName + R"(")") + "," + station("") + "]");
    ASSERT_EQ(stations.size(), 1u); // the second has the same id
    EXPECT_EQ(stations[0].name.length(), kMaxDirectoryName);
}

TEST(DirectoryAnswers, RefusesAnswersThatAreNotTheDirectorys) {
    EXPECT_NE(refusal("").find("not valid JSON"), std::string::npos);
    EXPECT_NE(refusal("[" + station("").substr(0, 60)).find("not valid JSON"), std::string::npos); // truncated
    EXPECT_NE(refusal("<html>busy</html>").find("not valid JSON"), std::string::npos);
    EXPECT_NE(refusal("[\"\xFF\xFE\"]").find("not valid JSON"), std::string::npos);      // not UTF-8
    EXPECT_NE(refusal(R"({"stations":[]})").find("not a list"), std::string::npos);
    EXPECT_NE(refusal("[" + station(R"(,"stationuuid":5)") + "]").find("without"), std::string::npos);
    EXPECT_NE(refusal("[" + station(R"(,"name":null)") + "]").find("without"), std::string::npos);
    EXPECT_NE(refusal(R"([1,2,3])").find("without"), std::string::npos);
    std::string many = "[";
    for (int i = 0; i < 101; ++i) many += (i ? "," : "") + station("");
    EXPECT_NE(refusal(many + "]").find("sent 101 entries where at most 100"), std::string::npos);
}

TEST(DirectoryAnswers, DeepNestingIsDroppedWithoutRecursion) {
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    std::vector<DirectoryStation> out;
    EString reason;
    EXPECT_FALSE(parseDirectoryStations(deep, 100, out, reason));
    std::vector<DirectoryCount> counts;
    EXPECT_FALSE(parseDirectoryCounts(deep, 100, counts, reason));
    // Nested values inside a usable station are dropped, the station kept.
    EXPECT_EQ(parsed("[" + station(R"(,"extra":[[[[[1]]]]])") + "]").size(), 1u);
}

TEST(DirectoryAnswers, ReadsCountsAndStats) {
    std::vector<DirectoryCount> counts;
    EString reason;
    ASSERT_TRUE(parseDirectoryCounts(R"([{"name":"pop","stationcount":5000},{"name":"","stationcount":3},)"
                                     R"({"name":"rock","stationcount":"many"}])",
                                     10, counts, reason));
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].name, u"pop");
    EXPECT_EQ(counts[0].stations, 5000);
    EXPECT_EQ(counts[1].stations, 0);
    EXPECT_FALSE(parseDirectoryCounts(R"([{"stationcount":5}])", 10, counts, reason));

    EXPECT_TRUE(parseDirectoryStats(R"({"supported_version":1,"stations":45000})", reason));
    EXPECT_FALSE(parseDirectoryStats(R"({"stations":"x"})", reason));
    EXPECT_FALSE(parseDirectoryStats(R"([])", reason));
}
