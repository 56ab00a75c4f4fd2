#include <gtest/gtest.h>

#include <filesystem>

#include "CoreTestSupport.h"
#include "core/RavluneCore.h"
#include "recorder/RecorderManager.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

using namespace coretest;
using namespace testsupport;

TEST(RecordingFolder, FollowsTheXdgMusicFolder) {
    const struct {
        const char* name;
        const char* userDirs;     // nullptr: no user-dirs.dirs
        bool musicFolderExists;   // <home>/Music
        std::string expected;     // "@" stands for the home folder
    } cases[] = {
        {"home-relative", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n", false, "@/Musik/Ravlune Radio"},
        {"absolute, trailing slash", "XDG_MUSIC_DIR=\"/srv/music/\"\n", false, "/srv/music/Ravlune Radio"},
        {"comments, other keys, last wins",
         "# XDG_MUSIC_DIR=\"$HOME/commented\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n"
         "XDG_MUSIC_DIR=\"$HOME/first\"\n  XDG_MUSIC_DIR=\"$HOME/second\"  \r\n",
         false, "@/second/Ravlune Radio"},
        {"escaped characters", "XDG_MUSIC_DIR=\"$HOME/My \\\"Tunes\\\"\"\n", false, "@/My \"Tunes\"/Ravlune Radio"},
        {"disabled (the home folder itself)", "XDG_MUSIC_DIR=\"$HOME\"\n", false, "saved"},
        {"not a path the file may hold", "XDG_MUSIC_DIR=\"Music\"\nXDG_MUSIC_DIR=$HOME/bare\n", true,
         "@/Music/Ravlune Radio"},
        {"unterminated quote", "XDG_MUSIC_DIR=\"$HOME/open\n", false, "saved"},
        {"no file, Music exists", nullptr, true, "@/Music/Ravlune Radio"},
        {"no file, no Music", nullptr, false, "saved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        if (c.userDirs) writeFile(home / "config/user-dirs.dirs", c.userDirs);
        if (c.musicFolderExists) std::filesystem::create_directories(home / "Music");
        ScopedEnv homeEnv("HOME", home.path().c_str());
        ScopedEnv configEnv("XDG_CONFIG_HOME", (home / "config").c_str());
        std::string expected = c.expected;
        if (expected[0] == '@') expected.replace(0, 1, home.path());
        EXPECT_EQ(RavluneCore::defaultRecordingPath().toUtf8(), expected);
    }
}

TEST(RecordingFolder, ConfigFolderDefaultsToDotConfig) {
    TempDir home;
    writeFile(home / ".config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Audio\"\n");
    ScopedEnv homeEnv("HOME", home.path().c_str());
    ScopedEnv configEnv("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(RavluneCore::defaultRecordingPath().toUtf8(), home.path() + "/Audio/Ravlune Radio");
}

// A relative recording folder, such as the "saved" fallback, lies in the program folder whatever
// the working folder is.
TEST(RecordingFolder, RelativeFolderIsInTheProgramFolder) {
    TempDir program, elsewhere;
    writeFile(program / "ravlune.xml", "<Ravlune><Recording><Path type=\"string\">saved</Path></Recording></Ravlune>");
    CoreRunOptions options{program.path(), {}, elsewhere.path()};
    CoreRun run = runCore(options, [](RavluneCore& core, Seen& seen) {
        core.recorderManager().setRecording(true);
        seen["file"] = core.recorderManager().currentFileName().toUtf8();
    });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.seen["file"].rfind(program.path() + "/saved/", 0), 0u) << run.seen["file"];
}
