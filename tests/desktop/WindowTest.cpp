// The window's place and size, its visibility states, the program's start and the ravlune program
// itself ending on SIGTERM with its settings saved.
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DesktopFixture.h"
#include "player/ControlInterface.h"
#include "player/SourceList.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"
#include "ui/DesktopCore.h"

using namespace desktoptest;

namespace {

class Window : public DesktopTest {};

TEST_F(Window, StoredPositionIsUsedUnlessFarOffScreen) {
    settings.setPoint(u"Session/Position", 120, 90);
    makeWindow();
    EXPECT_EQ(window->pos(), QPoint(120, 90));
    closeWindow(); // it writes its own position back
    settings.setPoint(u"Session/Position", -500, 40);
    makeWindow();
    const QRect desktop = window->screen()->geometry();
    EXPECT_EQ(window->pos(), QPoint(desktop.width() / 2 - window->width() / 2, desktop.height() / 2 - window->height() / 2));
    // A move is remembered and written with the settings.
    window->move(200, 150);
    settle();
    core.saveSettings();
    EXPECT_EQ(settings.getPoint(u"Session/Position"), std::make_pair(200, 150));
}

TEST_F(Window, WidthStaysAt380) {
    makeWindow();
    window->resize(600, 400);
    settle();
    EXPECT_EQ(window->width(), 380);
    window->resize(380, 100);
    settle();
    EXPECT_GE(window->height(), 218);
}

TEST_F(Window, MinimisingStopsTheTicksAndRestoringStartsThem) {
    makeWindow();
    playStream();
    ASSERT_TRUE(window->peakTickRunning());
    window->showMinimized();
    ASSERT_TRUE(pumpUntil([this] { return window->visibility() == UI::MainWindow::Minimised; }, 5000));
    EXPECT_FALSE(window->peakTickRunning());
    EXPECT_FALSE(window->statusTickRunning());
    window->showNormal();
    ASSERT_TRUE(pumpUntil([this] { return window->visibility() == UI::MainWindow::Visible; }, 5000));
    EXPECT_TRUE(window->peakTickRunning());
}

TEST_F(Window, MinimisingHidesToTrayWhenAsked) {
    settings.setBool(u"General/TrayOnMinimize", true);
    makeWindow();
    window->showMinimized();
    ASSERT_TRUE(pumpUntil([this] { return window->visibility() == UI::MainWindow::HiddenToTray; }, 5000));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(Window, StartShowsOrHidesAndPlaysWhatItWasGiven) {
    struct Case {
        bool startHidden, trayOnMinimize, persistentTray;
        UI::MainWindow::Visibility expected;
    };
    for (const Case& c : {Case{true, false, false, UI::MainWindow::Visible}, Case{true, false, true, UI::MainWindow::HiddenToTray},
                          Case{true, true, false, UI::MainWindow::HiddenToTray}, Case{false, true, true, UI::MainWindow::Visible}}) {
        settings.setBool(u"General/StartHidden", c.startHidden);
        settings.setBool(u"General/TrayOnMinimize", c.trayOnMinimize);
        settings.setBool(u"General/PersistentTrayIcon", c.persistentTray);
        UI::Core desktop(core, meta, dialogs, launcher);
        desktop.start({});
        EXPECT_EQ(desktop.mainWindow()->visibility(), c.expected) << c.startHidden << c.trayOnMinimize << c.persistentTray;
    }
}

TEST_F(Window, StartPlaysTheCommandLineOrAutoPlays) {
    settings.setBool(u"General/AutoPlayOnStart", true);
    {
        UI::Core desktop(core, meta, dialogs, launcher);
        desktop.start({});
        ASSERT_EQ(dialogs.boxes.size(), 1u); // nothing to play: the no-sources box
        EXPECT_EQ(dialogs.boxes[0].caption, "Ravlune Radio: Error");
    }
    UI::Core desktop(core, meta, dialogs, launcher);
    desktop.start({u"", u"http://127.0.0.1:1/b"});
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    // Both are the player's sources now (neither plays, so it may have moved on to the second).
    const fennet::EString current = core.sources().currentUrl();
    EXPECT_TRUE(current.isEmpty() || current == fennet::EString(u"http://127.0.0.1:1/b")) << current.toUtf8();
    desktop.shutdown();
}

// The program ends on SIGTERM as through Exit: no question, the settings written.
TEST(Program, EndsOnSigtermWithItsSettingsSaved) {
    testsupport::TempDir home;
    testsupport::writeFile(home / "languages/lang.english.xml",
                           testsupport::readFile(std::string(RAVLUNE_SOURCE_DIR) + "/data/languages/lang.english.xml"));
    testsupport::writeFile(home / "ravlune.xml",
                           "<Ravlune><General><LanguageSelected type=\"bool\">true</LanguageSelected></General>"
                           "<AutoUpdate><AskOnStartup type=\"bool\">false</AskOnStartup><Presets type=\"bool\">false</Presets>"
                           "<RavluneVersion type=\"bool\">false</RavluneVersion></AutoUpdate>"
                           "<Session><Volume type=\"int\">40</Volume></Session></Ravlune>");
    std::vector<std::string> env =
        programEnvironment(home.path(), {"RAVLUNE_HOME=" + home.path(), "QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy"});
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = RAVLUNE_BIN_DIR "/ravlune";
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    // SIGTERM is caught once the program has set up its quit path.
    const auto catchesTerm = [pid] {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
        return 0ull;
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return catchesTerm() != 0; }, 60000));
    ::kill(pid, SIGTERM);
    int status = 0;
    const bool ended = testsupport::waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 60000);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string saved = testsupport::readFile(home / "ravlune.xml");
    EXPECT_NE(saved.find("<Volume type=\"int\">40</Volume>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<Position type=\"point\">"), std::string::npos) << saved;
}

TEST(Program, PrintsVersionAndHelpWithoutADisplay) {
    testsupport::TempDir home;
    const std::string out = home / "out.txt";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY RAVLUNE_HOME='" + home.path() + "' '" RAVLUNE_BIN_DIR
                                "/ravlune' --version > '" + out + "' && '" RAVLUNE_BIN_DIR "/ravlune' --help >> '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string text = testsupport::readFile(out);
    EXPECT_EQ(text.rfind("Ravlune Radio v0.4.4\n", 0), 0u) << text;
    EXPECT_NE(text.find("Usage: ravlune [URL|playlist ...]"), std::string::npos);
    EXPECT_FALSE(testsupport::fileExists(home / "ravlune.xml")); // nothing started
}

} // namespace
