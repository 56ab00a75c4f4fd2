// The preset and version jobs in the desktop program, against a local update server.
#include "DesktopFixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <chrono>

#include "stations/StationList.h"
#include "support/TestFiles.h"
#include "ui/Commands.h"
#include "ui/DesktopUpdates.h"

using namespace desktoptest;
using testsupport::ScriptedResponse;

namespace {

const char kFresh[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Presets><Group title="Fresh"><Station id="5" title="Fresh Station"><Source>http://127.0.0.1:1/fresh</Source></Station></Group></Presets>
)";

int64_t secondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class DesktopUpdatesTest : public DesktopTest {
protected:
    DesktopUpdatesTest() : presetPath(programFolder() + "presets.xml.gz"), original(testsupport::readFile(presetPath)) {
        server.route("/update?check=presets", ScriptedResponse::ok("5"));
        server.route("/update?fetch=presets", ScriptedResponse::ok(kFresh));
        settings.setString(u"AutoUpdate/Endpoint", fennet::EString::fromUtf8(server.url("/update")));
        settings.setString(u"AutoUpdate/DownloadPage", u"https://download.example/");
        settings.setInt(u"Session/LastPresetsUpdate", 0);
        settings.setInt(u"Session/LastPresetsCheck", 0);
        settings.setInt(u"Session/LastVersionCheck", 0);
        makeWindow();
        updates = std::make_unique<UI::DesktopUpdates>(core, *window, dialogs, launcher);
        QObject::connect(updates.get(), &UI::DesktopUpdates::logLine, [this](const QString& line) { log << line; });
    }
    ~DesktopUpdatesTest() override {
        updates.reset();
        testsupport::writeFile(presetPath, original); // the other tests' presets
        core.presets().load();
    }

    QString text(const char16_t* key) const { return QString::fromStdU16String(core.language().getString(key).str()); }

    const std::string presetPath;
    const std::string original;
    std::unique_ptr<UI::DesktopUpdates> updates;
    QStringList log;
};

TEST_F(DesktopUpdatesTest, UpdatePresetsNowShowsTheResultAndRebuildsThePresetsMenu) {
    window->onCommand(UI::Command::UpdatePresets);
    ASSERT_TRUE(pumpUntil([&] { return !dialogs.boxes.empty(); }));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(dialogs.boxes[0].owned);
    EXPECT_EQ(dialogs.boxes[0].icon, UI::DesktopDialogs::Icon::Information);
    EXPECT_EQ(dialogs.boxes[0].caption, "Ravlune Radio v0.4.4");
    EXPECT_EQ(dialogs.boxes[0].text, text(u"Main/Message/PresetsOk"));
    EXPECT_EQ(log, QStringList{text(u"Main/Message/PresetsOk")});

    // The list was reloaded and the menus rebuilt on the window thread.
    ASSERT_NE(core.presets().findGroup(u"Fresh"), nullptr);
    ASSERT_TRUE(pumpUntil([&] {
        QMenu* presets = topMenu(window->menuBar(), 3);
        if (!presets) return false;
        for (QAction* a : presets->actions())
            if (a->menu() && a->text() == "Fresh") return true;
        return false;
    }));

    // Asked again: already current.
    window->onCommand(UI::Command::UpdatePresets);
    ASSERT_TRUE(pumpUntil([&] { return dialogs.boxes.size() == 2; }));
    EXPECT_EQ(dialogs.boxes[1].text, text(u"Main/Message/PresetsAlready"));
    EXPECT_EQ(server.requestCount("/update?fetch=presets"), 1u);
}

TEST_F(DesktopUpdatesTest, StartUpChecksRunSilentlyWhenDueAndOfferANewVersion) {
    server.route("/update?check=ravluneversion", ScriptedResponse::ok("0.4.10\n"));
    settings.setBool(u"AutoUpdate/Presets", true);
    settings.setBool(u"AutoUpdate/RavluneVersion", true);
    dialogs.answerYes = true;
    updates->startUpChecks(secondsNow());
    ASSERT_TRUE(pumpUntil([&] { return log.size() == 1 && !launcher.opened.empty(); }));
    EXPECT_TRUE(dialogs.boxes.empty()); // the preset check was silent
    EXPECT_EQ(log[0], text(u"Main/Message/PresetsOk"));
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].caption, "Ravlune Radio v0.4.4");
    EXPECT_EQ(dialogs.questions[0].text, text(u"Main/Message/NewVersion"));
    EXPECT_EQ(launcher.opened, std::vector<QString>{"https://download.example/"});

    // Both have just run: nothing is due.
    const size_t requests = server.requestCount();
    updates->startUpChecks(secondsNow());
    pumpFor(200);
    EXPECT_EQ(server.requestCount(), requests);
}

TEST_F(DesktopUpdatesTest, CancellingTheOfferOpensNothing) {
    server.route("/update?check=ravluneversion", ScriptedResponse::ok("1.0"));
    settings.setBool(u"AutoUpdate/Presets", false);
    settings.setBool(u"AutoUpdate/RavluneVersion", true);
    dialogs.answerYes = false;
    updates->startUpChecks(secondsNow());
    ASSERT_TRUE(pumpUntil([&] { return dialogs.questions.size() == 1; }));
    pumpFor(50);
    EXPECT_TRUE(launcher.opened.empty());
    EXPECT_EQ(server.requestCount("/update?check=presets"), 0u);
}

TEST_F(DesktopUpdatesTest, QuittingDuringACheckEndsItWithoutABox) {
    ScriptedResponse stalled;
    stalled.silent = true;
    server.route("/update?check=presets", stalled);
    window->onCommand(UI::Command::UpdatePresets);
    ASSERT_TRUE(server.waitForRequests(1, 10000));
    updates.reset();
    pumpFor(50);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(log.isEmpty());
}

} // namespace
