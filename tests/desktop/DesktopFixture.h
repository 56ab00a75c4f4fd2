#pragma once
// The desktop tests run the real core (player, engine, recorder, metadata) in a program folder of
// their own, with an offscreen Qt application. The process-wide parts (core, application, program
// folder with its language, preset and favourite files) are made once per process; each test gets
// a fresh bridge and main window whose dialogs and launcher are recorders.

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/CoreBridge.h"
#include "core/RavluneCore.h"
#include "meta/MetaManager.h"
#include "stations/StationNode.h"
#include "support/TestHttpServer.h"
#include "ui/DesktopDialogs.h"
#include "ui/DesktopLauncher.h"
#include "ui/MainWindow.h"

class QAction;
class QMenu;
class QMenuBar;

namespace desktoptest {

// What the sanitizers are told about the third-party libraries under Qt (DesktopFixture.cpp says
// why); the program tests hand the same to the ravlune they start.
inline constexpr const char* kLeakSuppressions = "leak:libfontconfig.so\n";
inline constexpr const char* kThreadSuppressions =
    "called_from_lib:libQt6Core.so.6\ncalled_from_lib:libQt6Gui.so.6\n"
    "called_from_lib:libQt6Widgets.so.6\ncalled_from_lib:libfontconfig.so.1\n"
    "called_from_lib:libQt6DBus.so.6\ncalled_from_lib:libdbus-1.so.3\ncalled_from_lib:libglib-2.0.so.0\n";

// This process's environment for a program a test starts, with `overrides` ("NAME=value") in
// place of the same names here (a program reads the first of two), and the sanitizers told the
// same (their suppression files are written into `folder`).
std::vector<std::string> programEnvironment(const std::string& folder, const std::vector<std::string>& overrides = {});

// Every box and question the window asked for, answered as scripted.
class RecordingDialogs : public UI::DesktopDialogs {
public:
    struct Box {
        bool owned = false; // had a parent window
        Icon icon = Icon::Information;
        QString caption;
        QString text;
    };
    void message(QWidget* parent, Icon icon, const QString& caption, const QString& text) override {
        boxes.push_back({parent != nullptr, icon, caption, text});
    }
    bool askYesNo(QWidget*, const QString& caption, const QString& text) override {
        questions.push_back({true, Icon::Information, caption, text});
        return answerYes;
    }
    bool askOkCancel(QWidget*, const QString& caption, const QString& text) override {
        questions.push_back({true, Icon::Information, caption, text});
        return answerYes;
    }
    int chooseLanguage(QWidget*, const QStringList& names) override {
        languageNames = names;
        return languageAnswer;
    }
    int editFavorite(QWidget*, StationNode& entry) override {
        edited = entry.title;
        if (favoriteAnswer == 1) entry.title = u"Edited";
        return favoriteAnswer;
    }
    std::optional<QString> openUrl(QWidget*) override { return urlAnswer; }
    void about(QWidget*) override { ++aboutShown; }

    std::vector<Box> boxes;
    std::vector<Box> questions;
    bool answerYes = true;
    QStringList languageNames;
    int languageAnswer = -1;
    int favoriteAnswer = 1;
    fennet::EString edited;
    std::optional<QString> urlAnswer;
    int aboutShown = 0;
};

class RecordingLauncher : public UI::DesktopLauncher {
public:
    void openAddress(const QString& address) override { opened.push_back(address); }
    void startCommand(const QString& commandLine) override { commands.push_back(commandLine); }
    std::vector<QString> opened;
    std::vector<QString> commands;
};

// The process's core, made on first use in a program folder with English and a test language.
RavluneCore& testCore();
// The program folder, with a trailing "/".
const std::string& programFolder();

// Runs the event loop until the condition holds or the time is up.
bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 20000);
// Runs the event loop for a while (lets queued messages and repaints happen).
void pumpFor(int ms);

// Menu helpers: the action with that command number anywhere under the menu, or null.
QAction* findCommand(QWidget* menu, int command);
QMenu* topMenu(QMenuBar* bar, int index);

class DesktopTest : public ::testing::Test {
protected:
    DesktopTest();
    ~DesktopTest() override;

    // A new bridge and window (the old ones go first), as the program builds them.
    void makeWindow();
    void closeWindow();
    // Plays the test server's ICY stream and waits for Playing.
    void playStream(const std::string& path = "/live");
    void stopAndWait();
    // Lets every queued event reach the window.
    void settle() { pumpFor(50); }

    RavluneCore& core;
    fennet::EConfig& settings;
    MetaManager& meta;
    RecordingDialogs dialogs;
    RecordingLauncher launcher;
    testsupport::TestHttpServer server;
    std::unique_ptr<CoreBridge> bridge;
    std::unique_ptr<UI::MainWindow> window;
};

} // namespace desktoptest
