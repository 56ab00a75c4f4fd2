// The one cancel mechanism: a cancel reaches every token handed out before it and no later one,
// and ends a sleep or a poll that waits on such a token at once.
#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "fennet/ECancelToken.h"

using fennet::ECancelSource;
using fennet::ECancelToken;
using namespace std::chrono_literals;

TEST(CancelToken, ACancelReachesTheTokensHandedOutBeforeIt) {
    ECancelSource source;
    const ECancelToken before = source.token();
    const uint32_t stamp = source.stamp();
    EXPECT_FALSE(before.isCancelled());
    EXPECT_FALSE(source.tokenAt(stamp).isCancelled());
    source.cancel();
    EXPECT_TRUE(before.isCancelled());
    EXPECT_TRUE(source.tokenAt(stamp).isCancelled()); // queued before the cancel
    const ECancelToken after = source.token();
    EXPECT_FALSE(after.isCancelled());
    EXPECT_FALSE(source.tokenAt(source.stamp()).isCancelled());
    EXPECT_FALSE(ECancelToken().isCancelled()); // never cancelled
    EXPECT_TRUE(ECancelToken().sleepFor(1ms));
}

TEST(CancelToken, ACancelEndsASleepAndAPollAtOnce) {
    ECancelSource source;
    const ECancelToken token = source.token();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0); // never written: only the cancel can end the poll
    bool slept = true;
    int polled = -1;
    std::thread sleeper([&] { slept = token.sleepFor(600s); });
    std::thread poller([&] {
        pollfd p{ends[0], POLLIN, 0};
        polled = token.poll(p, 600000);
    });
    std::this_thread::sleep_for(50ms); // most likely both wait by now; either way they must end
    source.cancel();
    sleeper.join();
    poller.join();
    EXPECT_FALSE(slept);
    EXPECT_EQ(polled, 0);
    ::close(ends[0]);
    ::close(ends[1]);
    // Already cancelled: nothing waits.
    EXPECT_FALSE(token.sleepFor(600s));
}

TEST(CancelToken, APollStillSeesItsDescriptorAndTheTimeOut) {
    ECancelSource source;
    const ECancelToken token = source.token();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    pollfd p{ends[0], POLLIN, 0};
    EXPECT_EQ(token.poll(p, 10), 0);
    EXPECT_FALSE(token.isCancelled());
    ASSERT_EQ(write(ends[1], "x", 1), 1);
    EXPECT_EQ(token.poll(p, 600000), 1);
    EXPECT_TRUE(p.revents & POLLIN);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(CancelToken, ATokenOutlivesItsSource) {
    ECancelToken token;
    {
        ECancelSource source;
        token = source.token();
        source.cancel();
    }
    EXPECT_TRUE(token.isCancelled());
    EXPECT_FALSE(token.sleepFor(600s));
}
