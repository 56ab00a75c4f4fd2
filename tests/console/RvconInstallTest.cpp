// The build installed into a prefix: the installed rvcon writes its settings into the user's
// configuration folder, never beside itself, and reads the shipped language files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "RvconProcess.h"
#include "support/IcyStream.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"

namespace {

TEST(RvconInstall, TheInstalledProgramKeepsItsFilesInTheUsersConfigFolder) {
    testsupport::TempDir root;
    const std::string prefix = root / "prefix";
    const std::string command = std::string("'") + RAVLUNE_CMAKE + "' --install '" + RAVLUNE_BUILD_DIR + "' --prefix '" +
                                prefix + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* file : {"bin/rvcon", "share/ravlune/languages/lang.english.xml"})
        ASSERT_TRUE(std::filesystem::exists(prefix + "/" + file)) << file;
    // A language shipped with the program, chosen in the user's settings.
    testsupport::writeFile(prefix + "/share/ravlune/languages/lang.shipped.xml",
                           "<Ravlune><Player><Error><Connect type=\"string\">Shipped text: %s</Connect></Error></Player></Ravlune>");

    const std::string tone = testsupport::media("station.mp3", "-f lavfi -i sine=frequency=440:duration=3 -ac 2 -b:a 128k");
    ASSERT_FALSE(tone.empty());
    testsupport::TestHttpServer web;
    std::string error;
    ASSERT_TRUE(web.start(nullptr, "127.0.0.1", &error)) << error;
    testsupport::IcyStreamOptions stream;
    stream.audio = testsupport::readFile(tone);
    stream.repeat = true;
    stream.bytesPerSecond = 16000;
    stream.headers = {"icy-name: Installed FM"};
    testsupport::serveIcyStream(web, "/stream", stream);

    // No RAVLUNE_HOME and no XDG_CONFIG_HOME: the configuration folder is ~/.config/ravlune.
    const std::string home = root / "home";
    std::filesystem::create_directories(home);
    const std::vector<std::string> environment = {"RAVLUNE_HOME=", "XDG_CONFIG_HOME=", "HOME=" + home,
                                                  "SDL_AUDIODRIVER=dummy"};
    {
        RvconProcess rvcon({web.url("/stream")}, environment, RvconProcess::Input::Pipe, prefix + "/bin/rvcon");
        ASSERT_GE(rvcon.waitForLine(R"(Playing\.\.)"), 0);
        rvcon.press("q");
        ASSERT_EQ(rvcon.wait(), 0);
    }
    const std::string config = home + "/.config/ravlune";
    struct stat st {};
    ASSERT_EQ(::stat(config.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string settings = testsupport::readFile(config + "/ravlune.xml");
    EXPECT_NE(settings.find("<H00_Source type=\"string\">" + web.url("/stream") + "</H00_Source>"), std::string::npos)
        << settings;
    EXPECT_FALSE(std::filesystem::exists(prefix + "/bin/ravlune.xml"));
    EXPECT_FALSE(std::filesystem::exists(prefix + "/share/ravlune/ravlune.xml"));

    // The shipped language file, named as the settings name it, is found in share/ravlune.
    std::string edited = settings;
    const std::string from = "languages\\lang.english.xml";
    ASSERT_NE(edited.find(from), std::string::npos) << settings;
    edited.replace(edited.find(from), from.size(), "languages\\lang.shipped.xml");
    testsupport::writeFile(config + "/ravlune.xml", edited);
    RvconProcess refused({"http://127.0.0.1:1/nothing"}, environment, RvconProcess::Input::Pipe, prefix + "/bin/rvcon");
    EXPECT_GE(refused.waitForLine("Error :: Shipped text: .*"), 0);
    refused.press("q");
    EXPECT_EQ(refused.wait(), 0);
}

} // namespace
