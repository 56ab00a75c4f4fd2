#include "recorder/WriterThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// What ran, in order, and a way to wait for it without sleeping.
class Ran {
public:
    WriterThread::Job job(char name) {
        return [this, name] {
            std::lock_guard guard(lock_);
            order_ += name;
            changed_.notify_all();
        };
    }
    bool waitFor(const std::string& expected) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 20s, [&] { return order_ == expected; });
    }
    std::string order() {
        std::lock_guard guard(lock_);
        return order_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::string order_;
};

constexpr size_t kLimit = 1600; // data jobs are due once 100 bytes are queued

TEST(WriterThreadTest, GatheredDataRunsInOrderBeforeWhatFollowsIt) {
    Ran ran;
    WriterThread writer(kLimit, {}, std::chrono::hours(1));
    ASSERT_TRUE(writer.post(ran.job('a'), 10));
    ASSERT_TRUE(writer.post(ran.job('b'), 10));
    writer.postControl(ran.job('c')); // runs at once, after the data queued before it
    EXPECT_TRUE(ran.waitFor("abc"));
    ASSERT_TRUE(writer.post(ran.job('d'), 10));
    ASSERT_TRUE(writer.post(ran.job('e'), 0)); // no data: at once, like a control job
    EXPECT_TRUE(ran.waitFor("abcde"));
    ASSERT_TRUE(writer.post(ran.job('f'), 10));
    writer.drain();
    EXPECT_EQ(ran.order(), "abcdef");
}

TEST(WriterThreadTest, DataRunsWithoutAnyoneAskingOnceDue) {
    {
        Ran ran; // a lot queued
        WriterThread writer(kLimit, {}, std::chrono::hours(1));
        ASSERT_TRUE(writer.post(ran.job('a'), 60));
        ASSERT_TRUE(writer.post(ran.job('b'), 60));
        EXPECT_TRUE(ran.waitFor("ab"));
    }
    {
        Ran ran; // the interval has passed, also for data that came while gathering
        WriterThread writer(kLimit, {}, 20ms);
        ASSERT_TRUE(writer.post(ran.job('a'), 10));
        EXPECT_TRUE(ran.waitFor("a"));
        ASSERT_TRUE(writer.post(ran.job('b'), 10));
        ASSERT_TRUE(writer.post(ran.job('c'), 10));
        EXPECT_TRUE(ran.waitFor("abc"));
    }
    {
        Ran ran; // gathered by its poster already: at once, with what was queued before it
        WriterThread writer(kLimit, {}, std::chrono::hours(1));
        ASSERT_TRUE(writer.post(ran.job('a'), 10));
        ASSERT_TRUE(writer.post(ran.job('b'), 10, WriterThread::Pace::Now));
        EXPECT_TRUE(ran.waitFor("ab"));
    }
    {
        Ran ran; // after a run that was asked for the thread sleeps: data that comes later still runs
        WriterThread writer(kLimit, {}, 20ms);
        ASSERT_TRUE(writer.post(ran.job('a'), 10, WriterThread::Pace::Now));
        EXPECT_TRUE(ran.waitFor("a"));
        ASSERT_TRUE(writer.post(ran.job('b'), 10));
        EXPECT_TRUE(ran.waitFor("ab"));
    }
}

TEST(WriterThreadTest, TheEndRunsWhatIsQueuedAndTheLimitRefusesMore) {
    Ran ran;
    {
        WriterThread writer(kLimit, {}, std::chrono::hours(1));
        ASSERT_TRUE(writer.post(ran.job('a'), 10));
        EXPECT_FALSE(writer.post(ran.job('x'), kLimit)); // would pass the bound: refused, nothing queued
        ASSERT_TRUE(writer.post(ran.job('b'), 10));
    }
    EXPECT_EQ(ran.order(), "ab");
}

} // namespace
