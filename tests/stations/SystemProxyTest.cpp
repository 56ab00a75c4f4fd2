#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fennet/EConfig.h"
#include "stations/SystemProxy.h"
#include "support/ScopedEnv.h"

using fennet::EString;

namespace {

// Clears both proxy variables for one test and restores them afterwards.
class SystemProxyTest : public ::testing::Test {
protected:
    testsupport::ScopedEnv lowerCase{"http_proxy", nullptr};
    testsupport::ScopedEnv upperCase{"HTTP_PROXY", nullptr};
    fennet::EConfig config;
};

} // namespace

TEST_F(SystemProxyTest, SplitsHostAndPort) {
    const struct {
        const char16_t* setting;
        const char16_t* host;
        int32_t port;
    } cases[] = {
        {u"proxy.lan:3128", u"proxy.lan", 3128},
        {u"proxy.lan::3128", u"proxy.lan", 3128}, // a run of colons is one split
        {u"proxy.lan", u"proxy.lan", 0},
        {u"http=a.lan:80;https=b.lan:443", u"http=a.lan", 0}, // per-protocol entries
        {u"user:pass@proxy.lan:8080", u"user:pass@proxy.lan", 8080},
        {u"user:p@ss@proxy.lan:8080", u"user:p@ss@proxy.lan", 8080},
        {u"proxy.lan:port", u"proxy.lan", 0},
        {u"", u"", 0},
        {u":", u"", 0},
        {u"[::1]:3128", u"::1", 3128}, // bracketed IPv6 literals
        {u"user:pw@[fe80::1:2]:8080", u"user:pw@fe80::1:2", 8080},
        {u"[::1]", u"::1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(EString(c.setting).toUtf8());
        EXPECT_EQ(proxyHostOf(c.setting), c.host);
        EXPECT_EQ(proxyPortOf(c.setting), c.port);
    }
}

TEST_F(SystemProxyTest, ReadsTheEnvironment) {
    const struct {
        const char* name;
        const char* value;
        const char16_t* setting;
    } cases[] = {
        {"http_proxy", "http://proxy.lan:3128/", u"proxy.lan:3128"},
        {"HTTP_PROXY", "proxy.lan:3128", u"proxy.lan:3128"},
        {"http_proxy", " http://user:pw@proxy.lan:8080 ", u"user:pw@proxy.lan:8080"},
        {"http_proxy", "http://us%40er:p%40ss%3a@proxy.lan:8080", u"us@er:p@ss:@proxy.lan:8080"},
        {"http_proxy", "http://user:100%@proxy.lan:8080", u"user:100%@proxy.lan:8080"},
        {"http_proxy", "http://proxy.lan", u"proxy.lan:80"},
        {"http_proxy", "http://[::1]:3128/", u"[::1]:3128"},
        {"http_proxy", "http://[::1]/", u"[::1]:80"},
        {"http_proxy", "http://user:pw@/", u""},
        {"http_proxy", "", u""},
    };
    EXPECT_EQ(readSystemProxy(), EString());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setenv(c.name, c.value, 1);
        EXPECT_EQ(readSystemProxy(), c.setting);
        unsetenv(c.name);
    }
    // The lower-case variable wins, as in other programs.
    setenv("http_proxy", "low.lan:1", 1);
    setenv("HTTP_PROXY", "up.lan:2", 1);
    EXPECT_EQ(systemProxyHost(), u"low.lan");
    EXPECT_EQ(systemProxyPort(), 1);
    setenv("http_proxy", "http://[::1]:3128/", 1);
    EXPECT_EQ(systemProxyHost(), u"::1");
    EXPECT_EQ(systemProxyPort(), 3128);
}

TEST_F(SystemProxyTest, EffectiveProxyFollowsTheSetting) {
    setenv("http_proxy", "http://sys:pw@system.lan:3128", 1);
    config.setBool(u"General/UseSystemProxy", false);
    config.setString(u"General/Proxy", u"me:secret@proxy.lan");
    config.setInt(u"General/ProxyPort", 8080);
    EXPECT_EQ(effectiveProxyHost(config), u"me:secret@proxy.lan");
    EXPECT_EQ(effectiveProxyPort(config), 8080);

    config.setBool(u"General/UseSystemProxy", true);
    EXPECT_EQ(effectiveProxyHost(config), u"sys:pw@system.lan");
    EXPECT_EQ(effectiveProxyPort(config), 3128);

    unsetenv("http_proxy");
    EXPECT_EQ(effectiveProxyHost(config), EString());
    EXPECT_EQ(effectiveProxyPort(config), 0);
}
