#include "DesktopFixture.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "player/ControlInterface.h"
#include "player/DSPManager.h"
#include "player/SourceList.h"
#include "recorder/RecorderManager.h"
#include "stations/StationList.h"
#include "support/IcyStream.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestMedia.h"
#include "support/WaitUntil.h"

// Fontconfig keeps its configuration cache for the process's life and never frees it (Qt's font
// database asks it once); the leak checker is told about that library only.
extern "C" const char* __lsan_default_suppressions() { return desktoptest::kLeakSuppressions; }

// Qt's libraries are not built for the thread checker: their locks (futexes) are invisible to it, so
// the memory calls Qt makes from its own threads look like races. Only calls made from inside
// those libraries are ignored; every access of ours is still checked.
extern "C" const char* __tsan_default_suppressions() { return desktoptest::kThreadSuppressions; }

extern char** environ;

namespace desktoptest {
namespace {

std::string presetsFile() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Presets>\n<Group title=\"Rock &amp; Pop\">\n";
    for (int i = 1; i <= 120; ++i)
        xml += "<Station id=\"" + std::to_string(1000 + i) + "\" title=\"Rock " + std::to_string(i) +
               "\" url=\"http://rock.example/\"><Source>http://127.0.0.1:1/rock" + std::to_string(i) +
               "</Source></Station>\n";
    xml += "</Group>\n<Station title=\"-\"><Source>http://127.0.0.1:1/dash</Source></Station>\n"
           "<Station id=\"77\" title=\"Jazz &amp; Blues\" url=\"http://jazz.example/\"><Source>http://127.0.0.1:1/jazz</Source>"
           "<Source>http://127.0.0.1:1/jazz2</Source></Station>\n"
           "<Group title=\"Silent\"><Station title=\"No Sources\" url=\"http://none.example/\"/></Group>\n</Presets>\n";
    return xml;
}

std::string favoritesFile() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Favorites>\n"
           "<Station title=\"My &amp; Station\" url=\"http://mine.example/\"><Source>http://127.0.0.1:1/mine</Source></Station>\n"
           "</Favorites>\n";
}

// A few texts of a second language, enough to see every part of the window change.
std::string testLanguageFile() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ravlune><Main>"
           "<Buttons><Play type=\"string\">&amp;Spielen</Play></Buttons>"
           "<TopMenu><File type=\"string\">&amp;Datei</File></TopMenu>"
           "<Status><Idling type=\"string\">Leerlauf..</Idling></Status>"
           "<Text><NotPlaying type=\"string\">Spielt nicht</NotPlaying><InfoBox type=\"string\">Auskunft</InfoBox></Text>"
           "</Main></Ravlune>\n";
}

const std::string& makeProgramFolder() {
    static const std::string folder = [] {
        std::string f = testsupport::freshFolder("desktop-home") + "/";
        testsupport::writeFile(f + "languages/lang.english.xml",
                               testsupport::readFile(std::string(RAVLUNE_SOURCE_DIR) + "/data/languages/lang.english.xml"));
        testsupport::writeFile(f + "languages/lang.test.xml", testLanguageFile());
        testsupport::writeFile(f + "presets.xml.gz", presetsFile());
        testsupport::writeFile(f + "favorites.xml", favoritesFile());
        testsupport::writeFile(f + "ravlune.xml", "<Ravlune><Recording><Path type=\"string\">" + f +
                                                      "recordings</Path></Recording></Ravlune>");
        return f;
    }();
    return folder;
}

QApplication& application() {
    static int argc = 1;
    static char name[] = "desktop_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        ::setenv("RAVLUNE_HOME", makeProgramFolder().c_str(), 1);
        return new QApplication(argc, argv); // lives until the process ends, like the core
    }();
    return *app;
}

std::string toneFile() {
    return testsupport::media("desktop-tone.mp3", "-f lavfi -i sine=frequency=440:duration=8 -ac 2 -b:a 128k");
}

} // namespace

std::vector<std::string> programEnvironment(const std::string& folder, const std::vector<std::string>& overrides) {
    testsupport::writeFile(folder + "/lsan.supp", kLeakSuppressions);
    testsupport::writeFile(folder + "/tsan.supp", kThreadSuppressions);
    const char* tsan = std::getenv("TSAN_OPTIONS");
    std::vector<std::string> set = overrides;
    set.push_back("TSAN_OPTIONS=" + std::string(tsan ? tsan : "") + " suppressions=" + folder + "/tsan.supp");
    set.push_back("LSAN_OPTIONS=suppressions=" + folder + "/lsan.supp");
    const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=') + 1); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const bool replaced = std::any_of(set.begin(), set.end(), [&](const std::string& s) { return nameOf(s) == nameOf(*e); });
        if (!replaced) env.emplace_back(*e);
    }
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

RavluneCore& testCore() {
    application();
    return RavluneCore::instance();
}

const std::string& programFolder() { return makeProgramFolder(); }

bool pumpUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void pumpFor(int ms) {
    pumpUntil([] { return false; }, ms);
}

QAction* findCommand(QWidget* menu, int command) {
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            if (QAction* found = findCommand(action->menu(), command)) return found;
        } else if (!action->isSeparator() && action->data().toInt() == command) {
            return action;
        }
    }
    return nullptr;
}

QMenu* topMenu(QMenuBar* bar, int index) {
    const auto actions = bar->actions();
    return index < actions.size() ? actions[index]->menu() : nullptr;
}

DesktopTest::DesktopTest() : core(testCore()), settings(core.settings()), meta(MetaManager::instance()) {
    // Every test starts from the same settings, whatever an earlier test in the process changed.
    RavluneCore::setDefaults(settings);
    settings.setString(u"Recording/Path", fennet::EString::fromUtf8(programFolder() + "recordings"));
    settings.setBool(u"General/DisablePopups", false);
    settings.setBool(u"General/LanguageSelected", true);
    settings.setBool(u"AutoUpdate/AskOnStartup", false);
    settings.setInt(u"Session/MaxHistoryLength", -1);
    settings.readConfigurables();
    core.recorderManager().setRecording(false);
    core.recorderManager().setSingleTrackMode(0);
    meta.newStation({}, {}, {});
    core.sources().setList({});
    testsupport::writeFile(programFolder() + "favorites.xml", favoritesFile()); // a test may have added some
    core.favorites().load();

    EXPECT_TRUE(server.start());
    testsupport::IcyStreamOptions live;
    live.audio = testsupport::readFile(toneFile());
    live.metaint = 8192;
    live.titles = {{1, "First & Song"}};
    live.headers = {"icy-name: Rock & Roll FM", "icy-br: 128"};
    live.bytesPerSecond = 16000;
    live.burstBytes = 64000;
    live.repeat = true;
    testsupport::serveIcyStream(server, "/live", live);
    testsupport::IcyStreamOptions finite = live;
    finite.repeat = false;
    finite.contentLength = true;
    finite.metaint = 0;
    finite.titles.clear();
    finite.headers.clear(); // ICY headers would make it a live stream whatever its length

    testsupport::serveIcyStream(server, "/finite", finite);
}

DesktopTest::~DesktopTest() {
    closeWindow();
    stopAndWait();
    server.stop();
}

void DesktopTest::makeWindow() {
    closeWindow();
    bridge = std::make_unique<CoreBridge>(core.player(), meta, core.recorderManager());
    window = std::make_unique<UI::MainWindow>(core, meta, *bridge, dialogs, launcher);
    window->showWindow();
    settle();
}

void DesktopTest::closeWindow() {
    window.reset();
    bridge.reset();
}

void DesktopTest::playStream(const std::string& path) {
    window->playText(QString::fromStdString(server.url(path)));
    ASSERT_TRUE(pumpUntil([this] { return core.player().getState() == Player::Playing; }));
    settle();
}

void DesktopTest::stopAndWait() {
    core.player().stop();
    EXPECT_TRUE(pumpUntil([this] { return core.player().getState() == Player::Stopped; }));
    settle();
}

} // namespace desktoptest
