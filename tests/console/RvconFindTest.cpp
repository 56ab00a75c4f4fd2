// rvcon --find against a local stand-in for the station directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "RvconProcess.h"
#include "support/DirectoryServer.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace {

class RvconFindTest : public ::testing::Test {
protected:
    void pointAt(const std::string& address) {
        testsupport::writeFile(homeDir / "ravlune.xml",
                               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n\n"
                               "<Ravlune target=\"Ravlune Radio\" version=\"v0.4.4\">\n"
                               "   <Directory>\n      <Address type=\"string\">" +
                                   address + "</Address>\n   </Directory>\n</Ravlune>\n");
    }
    std::vector<std::string> environment() const {
        return {"RAVLUNE_HOME=" + homeDir.path(), "HOME=" + homeDir.path(), "LC_ALL=C.UTF-8"};
    }

    testsupport::TempDir homeDir;
    testsupport::DirectoryServer directory;
};

} // namespace

TEST_F(RvconFindTest, PrintsTheTopMatchesWithTheirAddresses) {
    directory.addMany("Jazz", 25, {"jazz"}, "France");
    testsupport::DirectoryEntry plain;
    plain.name = "Jazz Bare";
    plain.url = "http://bare.test/";
    plain.codec = "";
    plain.bitrate = 0;
    plain.clicks = 200000;
    directory.add(plain);
    directory.addMany("Rock", 3, {"rock"}, "Germany");
    pointAt(directory.address());

    RvconProcess rvcon({"--find", "jazz"}, environment());
    EXPECT_EQ(rvcon.wait(), 0);
    const auto lines = rvcon.lines();
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[0], "Jazz Bare :: http://bare.test/");
    EXPECT_EQ(lines[1], "Jazz 1 [France, MP3 128 kbit/s] :: http://streams.test/jazz/1");
    EXPECT_EQ(lines[19], "Jazz 19 [France, MP3 128 kbit/s] :: http://streams.test/jazz/19");
    // Only the settings were read: no settings file written, no player started.
    EXPECT_EQ(testsupport::readFile(homeDir / "ravlune.xml").find("<General>"), std::string::npos);

    RvconProcess none({"--find", "polka"}, environment());
    EXPECT_EQ(none.wait(), 0);
    EXPECT_EQ(none.lines(), std::vector<std::string>{"No station found for \"polka\""});
}

TEST_F(RvconFindTest, SaysWhyTheDirectoryCouldNotBeAsked) {
    directory.override("/json/stations/search", testsupport::ScriptedResponse::status("HTTP/1.1 503 Service Unavailable"));
    pointAt(directory.address());
    RvconProcess rvcon({"--find", "jazz"}, environment());
    EXPECT_EQ(rvcon.wait(), 1);
    EXPECT_EQ(rvcon.lines(), std::vector<std::string>{"Error :: Station search failed: " + directory.address() +
                                                      ": the server answered HTTP/1.1 503 Service Unavailable"});

    RvconProcess bare({"--find"}, environment());
    EXPECT_EQ(bare.wait(), 2);
    EXPECT_EQ(bare.lines(), std::vector<std::string>{"Error :: --find takes one text to search for"});
}
