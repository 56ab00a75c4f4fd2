#include <gtest/gtest.h>

#include "stations/VersionNumber.h"

using fennet::EString;

TEST(VersionNumber, ComparesDottedNumbersAfterTrimming) {
    const struct {
        const char16_t* offered;
        bool newer;
    } cases[] = {
        {u"0.4.4.20101120", false},
        {u"0.4.4.20101120\r\n", false},    // a line break is no new version
        {u" \t0.4.4.20101120 ", false},
        {u"V0.4.4.20101120", false},       // letter case of the prefix
        {u"0.4.4", false},                 // missing numbers count as 0
        {u"0.4.4.20101121", true},
        {u"0.4.5", true},
        {u"0.4.10", true},                 // numbers, not letters: 10 > 4
        {u"0.5", true},
        {u"1", true},
        {u"v0.4.5\n", true},
        {u"0.4.4.020101120", false},       // leading zeros do not make a number larger
        {u"0.4.4.99999999999999999999999", true}, // longer than any machine integer
        {u"0.3.99", false},
        {u"", false},
        {u"<html>0.9</html>", false},
        {u"0.4.5-beta", false},
        {u"1..2", false},
        {u"1.2.", false},
        {u".1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isNewerVersion(c.offered, u"0.4.4.20101120"), c.newer) << EString(c.offered).toUtf8();
}

TEST(VersionNumber, ParsesOnlyDottedNumbers) {
    EXPECT_EQ(parseVersion(u"v00.4.010"), (std::vector<std::string>{"0", "4", "10"}));
    EXPECT_FALSE(parseVersion(u"0.4 .5"));
    EXPECT_FALSE(parseVersion(u"vv1"));
}
