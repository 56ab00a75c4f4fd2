#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "stations/StationSearch.h"
#include "support/DirectoryServer.h"
#include "support/WaitUntil.h"

using fennet::EString;
using testsupport::DirectoryServer;
using Field = StationDirectory::SearchField;

namespace {

class Results : public StationSearchObserver {
public:
    struct Result {
        uint64_t serial;
        std::vector<std::string> names;
        std::string error;
    };
    void searchFinished(uint64_t serial, const std::vector<DirectoryStation>& stations, const EString& error) override {
        Result r{serial, {}, error.toUtf8()};
        for (const auto& s : stations) r.names.push_back(s.name.toUtf8());
        std::lock_guard<std::mutex> guard(lock_);
        results_.push_back(r);
    }
    std::vector<Result> all() const {
        std::lock_guard<std::mutex> guard(lock_);
        return results_;
    }

private:
    mutable std::mutex lock_;
    std::vector<Result> results_;
};

class StationSearchTest : public ::testing::Test {
protected:
    StationSearchTest() {
        directory.addMany("Jazz", 3, {"jazz"}, "France");
        directory.addMany("Rock", 2, {"rock"}, "Germany");
    }
    std::unique_ptr<StationSearch> makeSearch(int debounceMs) {
        HttpRequestSettings request;
        request.userAgent = u"Ravlune Radio v0.4.4";
        return std::make_unique<StationSearch>(
            std::make_unique<StationDirectory>(EString::fromUtf8(directory.address()), request), results, debounceMs);
    }
    size_t searches() const {
        size_t n = 0;
        for (const std::string& t : directory.targets()) n += t.rfind("/json/stations/search", 0) == 0;
        return n;
    }

    DirectoryServer directory;
    Results results;
};

} // namespace

TEST_F(StationSearchTest, TypingSearchesOnceForTheLastText) {
    auto search = makeSearch(300);
    uint64_t last = 0;
    for (const char16_t* text : {u"r", u"ro", u"roc", u"rock"}) last = search->request(Field::Name, text);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !results.all().empty(); }));
    const auto got = results.all();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].serial, last);
    EXPECT_EQ(got[0].names, (std::vector<std::string>{"Rock 1", "Rock 2"}));
    EXPECT_EQ(searches(), 1u);

    search->request(Field::Country, u"france");
    ASSERT_TRUE(testsupport::waitUntil([&] { return results.all().size() == 2; }));
    EXPECT_EQ(results.all()[1].names.size(), 3u);
}

TEST_F(StationSearchTest, EmptyTextClearsAtOnceWithoutARequest) {
    auto search = makeSearch(50);
    const uint64_t serial = search->request(Field::Name, u"  ");
    const auto got = results.all();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].serial, serial);
    EXPECT_TRUE(got[0].names.empty());
    EXPECT_TRUE(got[0].error.empty());
    EXPECT_EQ(directory.targets().size(), 0u);
}

TEST_F(StationSearchTest, NewerTextAbandonsASlowSearch) {
    testsupport::ScriptedResponse stalled;
    stalled.silent = true;
    directory.http().route("/json/stations/search?name=slow&order=clickcount&reverse=true&hidebroken=true&limit=50",
                           stalled);
    auto search = makeSearch(0);
    search->request(Field::Name, u"slow");
    ASSERT_TRUE(directory.http().waitForRequests(1, 10000));
    const uint64_t last = search->request(Field::Name, u"jazz");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !results.all().empty(); }, 5000));
    const auto got = results.all();
    ASSERT_EQ(got.size(), 1u); // the stalled one is never delivered
    EXPECT_EQ(got[0].serial, last);
    EXPECT_EQ(got[0].names.size(), 3u);
}

TEST_F(StationSearchTest, FailureIsDeliveredWithItsReason) {
    directory.override("/json/stations/search", testsupport::ScriptedResponse::status("HTTP/1.1 500 Oops"));
    auto search = makeSearch(0);
    search->request(Field::Tag, u"jazz");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !results.all().empty(); }));
    EXPECT_TRUE(results.all()[0].names.empty());
    EXPECT_NE(results.all()[0].error.find("HTTP/1.1 500 Oops"), std::string::npos);
    search.reset(); // quits at once
}
