#include <gtest/gtest.h>

#include "player/audio/ProxyUrl.h"

TEST(ProxyUrl, CredentialsAreEncodedForFfmpeg) {
    const struct {
        const char* setting;
        const char* url;
    } cases[] = {
        {"127.0.0.1:3128", "http://127.0.0.1:3128"},
        {"user:secret@proxy.lan:8080", "http://user:secret@proxy.lan:8080"},
        {"us@er:p@ss:%@proxy.lan:8080", "http://us%40er:p%40ss%3A%25@proxy.lan:8080"}, // up to the last "@"
        {"user@proxy.lan:8080", "http://user@proxy.lan:8080"},                          // no password
        {"user:caf\xc3\xa9@proxy.lan:1", "http://user:caf%C3%A9@proxy.lan:1"},
        {"http://already%40a:url@proxy.lan:1", "http://already%40a:url@proxy.lan:1"}, // taken as given
    };
    for (const auto& c : cases) EXPECT_EQ(Player::ffmpegProxyUrl(c.setting), c.url) << c.setting;
}
