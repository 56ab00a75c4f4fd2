// rvcon with a station given on its command line: it is a new station, whatever the history's
// newest entry was, in what the program shows and in what it keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RvconProcess.h"
#include "support/IcyStream.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"

namespace {

TEST(RvconStation, AGivenStationDoesNotInheritTheNewestHistoryEntry) {
    testsupport::TempDir home;
    testsupport::writeFile(home / "ravlune.xml",
                           "<Ravlune><Session><History>"
                           "<H00_StationId type=\"string\">17</H00_StationId>"
                           "<H00_Source type=\"string\">http://127.0.0.1:1/old.pls</H00_Source>"
                           "<H00_Title type=\"string\">Old FM</H00_Title>"
                           "<H00_URL type=\"string\">http://old.example/</H00_URL>"
                           "</History></Session></Ravlune>");
    const std::string tone = testsupport::media("station.mp3", "-f lavfi -i sine=frequency=440:duration=3 -ac 2 -b:a 128k");
    ASSERT_FALSE(tone.empty());
    testsupport::TestHttpServer web;
    std::string error;
    ASSERT_TRUE(web.start(nullptr, "127.0.0.1", &error)) << error;
    testsupport::IcyStreamOptions stream; // no icy-name: the station does not say what it is called
    stream.audio = testsupport::readFile(tone);
    stream.repeat = true;
    stream.bytesPerSecond = 16000;
    testsupport::serveIcyStream(web, "/stream", stream);

    RvconProcess rvcon({web.url("/stream")}, {"RAVLUNE_HOME=" + home.path(), "HOME=" + home.path(), "SDL_AUDIODRIVER=dummy"});
    ASSERT_GE(rvcon.waitForLine(R"(Playing\.\.)"), 0);
    rvcon.press("q");
    ASSERT_EQ(rvcon.wait(), 0);
    for (const std::string& line : rvcon.lines()) EXPECT_EQ(line.find("Old FM"), std::string::npos) << line;

    const std::string settings = testsupport::readFile(home / "ravlune.xml");
    EXPECT_NE(settings.find("<H00_Source type=\"string\">" + web.url("/stream") + "</H00_Source>"), std::string::npos)
        << settings;
    EXPECT_NE(settings.find("<H00_StationId type=\"string\">0</H00_StationId>"), std::string::npos) << settings;
    EXPECT_NE(settings.find("<H00_Title type=\"string\"></H00_Title>"), std::string::npos) << settings;
    EXPECT_NE(settings.find("<H01_Title type=\"string\">Old FM</H01_Title>"), std::string::npos) << settings;
}

} // namespace
