#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CoreTestSupport.h"
#include "core/RavluneCore.h"
#include "meta/History.h"
#include "player/SourceList.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

using namespace coretest;
using namespace testsupport;

namespace {
// A program folder plus a home whose XDG music folder is <home>/Musik, so the recording path in
// the written file is known.
struct CoreFolders {
    TempDir root;
    std::string program = root / "program";
    std::string home = root / "home";
    std::string recordingPath = home + "/Musik/Ravlune Radio";

    CoreFolders() {
        std::filesystem::create_directories(program);
        writeFile(home + "/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    }
    CoreRunOptions options() const { return {program, home, {}}; }
    std::string settingsPath() const { return program + "/ravlune.xml"; }
};
} // namespace

TEST(SettingsFile, FirstRunWritesEveryDefault) {
    CoreFolders folders;
    CoreRun run = runCore(folders.options(), [](RavluneCore& core, Seen& seen) {
        seen["same core"] = &RavluneCore::instance() == &core ? "yes" : "no";
        seen["volume"] = std::to_string(core.settings().getInt(u"Session/Volume"));
        seen["color"] = std::to_string(core.settings().getColor(u"PeakMeter/ColorA"));
        auto [x, y] = core.settings().getPoint(u"Session/Position");
        seen["position"] = std::to_string(x) + "," + std::to_string(y);
    });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.seen["same core"], "yes");
    EXPECT_EQ(run.seen["volume"], "100");
    EXPECT_EQ(run.seen["color"], std::to_string(0xd8f4f6)); // red in the low byte
    EXPECT_EQ(run.seen["position"], "-32000,-32000");
    EXPECT_EQ(readFile(folders.settingsPath()), defaultSettingsFile(folders.recordingPath));
}

TEST(SettingsFile, FileValuesWinAndMissingKeysKeepDefaults) {
    CoreFolders folders;
    writeFile(folders.settingsPath(), "<Ravlune><Sound><BufferSize type=\"int\">2000</BufferSize></Sound></Ravlune>");
    CoreRun run = runCore(folders.options(), [](RavluneCore& core, Seen& seen) {
        seen["buffer"] = std::to_string(core.settings().getInt(u"Sound/BufferSize"));
        seen["editor"] = core.settings().getString(u"General/Editor").toUtf8();
    });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.seen["buffer"], "2000");
    EXPECT_EQ(run.seen["editor"], "xdg-open");

    std::string expected = defaultSettingsFile(folders.recordingPath);
    const std::string from = "<BufferSize type=\"int\">5000<";
    expected.replace(expected.find(from), from.size(), "<BufferSize type=\"int\">2000<");
    EXPECT_EQ(readFile(folders.settingsPath()), expected);
}

TEST(SettingsFile, SaveAndReloadOnRequest) {
    CoreFolders folders;
    CoreRun run = runCore(folders.options(), [&](RavluneCore& core, Seen& seen) {
        core.settings().setInt(u"Sound/BufferSize", 3000);
        seen["saved"] = core.saveSettings() ? "yes" : "no";
        seen["file after save"] = readFile(folders.settingsPath());
        core.settings().setInt(u"Sound/BufferSize", 4000);
        seen["loaded"] = core.loadSettings() ? "yes" : "no";
        seen["buffer after load"] = std::to_string(core.settings().getInt(u"Sound/BufferSize"));
    });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.seen["saved"], "yes");
    EXPECT_NE(run.seen["file after save"].find("<BufferSize type=\"int\">3000</BufferSize>"), std::string::npos);
    EXPECT_EQ(run.seen["loaded"], "yes");
    EXPECT_EQ(run.seen["buffer after load"], "3000");
}

// Whatever the file holds, the core starts with its defaults and leaves a sound file behind; the
// file it could not read is kept as ravlune.xml.bad.
TEST(SettingsFile, BrokenFilesKeepDefaultsAndAreRewritten) {
    const std::string valid = defaultSettingsFile("x");
    std::string hugeUnclosed = "<Ravlune><Sound><BufferSize type=\"int\">2000</BufferSize></Sound><General><IconPath>";
    hugeUnclosed += std::string(24 << 20, 'x');

    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"not xml", "Sound/BufferSize=2000\n"},
        {"unbalanced", "<Ravlune><Sound><BufferSize type=\"int\">2000</Sound></Ravlune>"},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"two roots", "<Ravlune/><Ravlune><Sound><BufferSize type=\"int\">2000</BufferSize></Sound></Ravlune>"},
        {"huge and unclosed", hugeUnclosed},
        {"invalid UTF-8", "<Ravlune><Sound><BufferSize type=\"int\">2000</BufferSize></Sound>"
                          "<General><Proxy type=\"string\">\xff\xfe\xc3</Proxy></General></Ravlune>"},
        {"binary", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x00\x01\x02", 13)},
        {"undefined entity", "<Ravlune><Sound><BufferSize type=\"int\">&boom;</BufferSize></Sound></Ravlune>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreFolders folders;
        writeFile(folders.settingsPath(), c.content);
        CoreRun run = runCore(folders.options(), [](RavluneCore& core, Seen& seen) {
            seen["buffer"] = std::to_string(core.settings().getInt(u"Sound/BufferSize"));
            seen["stop"] = core.language().getString(u"Main/Buttons/Stop").toUtf8();
        });
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.seen["buffer"], "5000");
        EXPECT_EQ(run.seen["stop"], "&Stop");
        EXPECT_EQ(readFile(folders.settingsPath()), defaultSettingsFile(folders.recordingPath));
        EXPECT_TRUE(readFile(folders.settingsPath() + ".bad") == c.content);
    }
}

// One element nested too deeply costs that element alone: the history, the volume and every other
// value of the file survive, and the file is rewritten with them.
TEST(SettingsFile, AnOverDeepElementIsDroppedAndTheRestKept) {
    std::string deep;
    for (int i = 0; i < 17; ++i) deep += "<g" + std::to_string(i) + ">";
    deep += "1";
    for (int i = 16; i >= 0; --i) deep += "</g" + std::to_string(i) + ">";
    std::string chain; // a hundred thousand levels, with a value at the bottom
    for (int i = 0; i < 100000; ++i) chain += "<a>";
    chain += "<BufferSize type=\"int\">2000</BufferSize>";
    for (int i = 0; i < 100000; ++i) chain += "</a>";
    CoreFolders folders;
    writeFile(folders.settingsPath(),
              "<Ravlune><Session><History><H00_Source type=\"string\">http://kept/stream</H00_Source>"
              "<H00_Title type=\"string\">Kept FM</H00_Title></History>"
              "<Volume type=\"int\">40</Volume></Session>" + deep + chain + "</Ravlune>");
    CoreRun run = runCore(folders.options(), [](RavluneCore& core, Seen& seen) {
        seen["volume"] = std::to_string(core.settings().getInt(u"Session/Volume"));
        seen["history"] = std::to_string(core.history().entries().size());
        seen["current"] = core.sources().currentUrl().toUtf8();
        seen["buffer"] = std::to_string(core.settings().getInt(u"Sound/BufferSize"));
    });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.seen["volume"], "40");
    EXPECT_EQ(run.seen["history"], "1");
    EXPECT_EQ(run.seen["current"], "http://kept/stream");
    EXPECT_EQ(run.seen["buffer"], "5000");
    const std::string file = readFile(folders.settingsPath());
    EXPECT_NE(file.find("<Volume type=\"int\">40</Volume>"), std::string::npos);
    EXPECT_NE(file.find("<H00_Title type=\"string\">Kept FM</H00_Title>"), std::string::npos);
    EXPECT_EQ(file.find("<g0>"), std::string::npos);
    EXPECT_EQ(file.find("<a>"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folders.settingsPath() + ".bad")); // it was read
}

// Only the newest unreadable file is kept.
TEST(SettingsFile, TheNewestUnreadableFileIsKept) {
    CoreFolders folders;
    for (const char* broken : {"<Ravlune><first", "<Ravlune><second"}) {
        writeFile(folders.settingsPath(), broken);
        ASSERT_EQ(runCore(folders.options()).exitCode, 0);
    }
    EXPECT_EQ(readFile(folders.settingsPath() + ".bad"), "<Ravlune><second");
    EXPECT_EQ(readFile(folders.settingsPath()), defaultSettingsFile(folders.recordingPath));
}

TEST(SettingsFile, UnwritableFileIsNotFatal) {
    CoreFolders folders;
    std::filesystem::create_directories(folders.settingsPath()); // a folder where the file should be
    CoreRun run = runCore(folders.options(), [](RavluneCore& core, Seen& seen) {
        seen["saved"] = core.saveSettings() ? "yes" : "no";
        seen["buffer"] = std::to_string(core.settings().getInt(u"Sound/BufferSize"));
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.seen["saved"], "no");
    EXPECT_EQ(run.seen["buffer"], "5000");
}
