// The preferences: every control edits the working copy; OK and Apply hand it to the real store at
// once and the window re-reads and saves; Cancel drops what was not applied.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QTabWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "DesktopFixture.h"
#include "bridge/QtText.h"
#include "support/TestFiles.h"
#include "ui/LinkLabel.h"
#include "ui/prefs/PreferenceChoosers.h"
#include "ui/prefs/PreferencePage.h"
#include "ui/prefs/PreferencesDialog.h"

using namespace desktoptest;
using UI::PreferencesDialog;

namespace {

class RecordingChoosers : public UI::PreferenceChoosers {
public:
    struct Call {
        QString what;
        QString start;
    };
    std::optional<QColor> colour(QWidget*, const QColor& current) override {
        calls.push_back({QStringLiteral("colour"), current.name()});
        return colourAnswer;
    }
    std::optional<QString> file(QWidget*, FileKind kind, const QString& start) override {
        calls.push_back({kind == FileKind::Icon ? "icon" : kind == FileKind::Executable ? "executable" : "language", start});
        return fileAnswer;
    }
    std::optional<QString> folder(QWidget*, const QString& title, const QString& start) override {
        calls.push_back({title, start});
        return fileAnswer;
    }
    std::vector<Call> calls;
    std::optional<QColor> colourAnswer;
    std::optional<QString> fileAnswer;
};

// Counts the re-reads Apply causes.
struct ReadCounter : fennet::EConfigurable {
    explicit ReadCounter(fennet::EConfig& s) : settings(s) { settings.registerConfigurable(this); }
    ~ReadCounter() override { settings.unregisterConfigurable(this); }
    void readConfig(fennet::EConfig&) override { ++reads; }
    void writeConfig(fennet::EConfig&) override {}
    fennet::EConfig& settings;
    int reads = 0;
};

class Preferences : public DesktopTest {
protected:
    Preferences() { makeWindow(); }
    std::unique_ptr<PreferencesDialog> open(const QStringList& devices = {}) {
        auto dialog = std::make_unique<PreferencesDialog>(settings, devices, *window, choosers, launcher);
        dialog->show();
        return dialog;
    }
    template <typename T> T* control(PreferencesDialog& dialog, const QString& name) {
        T* found = dialog.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Runs the modal dialog of the Settings menu; `act` works on it once it is up.
    void runModal(const std::function<void(PreferencesDialog&)>& act) {
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<PreferencesDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            act(*dialog);
        });
        UI::openPreferences(core, *window, choosers, launcher);
    }
    RecordingChoosers choosers;
};

TEST_F(Preferences, FivePagesInOrderTheFirstBuiltAtOnceTheOthersWhenShown) {
    auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), "Ravlune Preferences");
    auto* tabs = dialog->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
    EXPECT_EQ(titles, QStringList({"General", "More", "Recording", "Encoding", "Advanced"}));
    EXPECT_TRUE(dialog->isBuilt(PreferencesDialog::General));
    EXPECT_FALSE(dialog->isBuilt(PreferencesDialog::More));
    // Check boxes are filled without counting as a change; edits count, as typing would.
    EXPECT_FALSE(dialog->changed());
    EXPECT_FALSE(dialog->applyButton()->isEnabled());
    dialog->showPage(PreferencesDialog::More);
    EXPECT_TRUE(dialog->isBuilt(PreferencesDialog::More));
    EXPECT_TRUE(dialog->changed());
    EXPECT_TRUE(dialog->applyButton()->isEnabled());
}

TEST_F(Preferences, EveryControlShowsAndEditsItsSettingInTheWorkingCopyOnly) {
    settings.setBool(u"General/TrayOnClose", false);
    settings.setString(u"General/IRCString", u"now %track%");
    settings.setInt(u"General/ProxyPort", 8080);
    auto dialog = open();
    for (int page = 0; page < PreferencesDialog::PageCount; ++page) dialog->showPage(PreferencesDialog::Page(page));
    auto* tray = control<QCheckBox>(*dialog, "General/TrayOnClose");
    EXPECT_FALSE(tray->isChecked());
    tray->click();
    EXPECT_TRUE(dialog->workingCopy().getBool(u"General/TrayOnClose"));
    EXPECT_FALSE(settings.getBool(u"General/TrayOnClose"));

    auto* irc = control<QLineEdit>(*dialog, "General/IRCString");
    EXPECT_EQ(irc->text(), "now %track%");
    irc->setText("listening to %title%");
    EXPECT_EQ(dialog->workingCopy().getString(u"General/IRCString"), u"listening to %title%");
    EXPECT_EQ(settings.getString(u"General/IRCString"), u"now %track%");

    auto* port = control<QLineEdit>(*dialog, "General/ProxyPort");
    EXPECT_EQ(port->text(), "8080");
    port->setText("");
    EXPECT_EQ(dialog->workingCopy().getInt(u"General/ProxyPort"), 0); // an empty number stores 0
    port->setText("3128");
    EXPECT_EQ(dialog->workingCopy().getInt(u"General/ProxyPort"), 3128);

    // Every control of the pages is there, named after its setting.
    for (const char* key : {"General/AlwaysOnTop", "General/DisablePopups", "General/PersistentTrayIcon",
                            "General/TrayOnMinimize", "General/BalloonTooltip", "PeakMeter/Enabled",
                            "PeakMeter/AdjustByVolume", "General/StartHidden", "General/AutoPlayOnStart",
                            "AutoUpdate/Presets", "AutoUpdate/RavluneVersion", "Recording/LameEncodeOgg",
                            "Recording/LameContinuous", "General/UseSystemProxy", "General/KeepReconnecting",
                            "Recording/LameEncodeAac", "Recording/SplitTracks", "Recording/WriteTags"})
        control<QCheckBox>(*dialog, key);
    for (const char* key : {"Session/MaxHistoryLength", "General/Editor", "General/IconPath", "General/LanguageFile",
                            "Recording/Path", "Recording/FilePattern", "Recording/DateFormat", "Recording/TimeFormat",
                            "Recording/MaxBuffer", "Recording/LameBitrate", "Sound/BufferSize", "General/Proxy",
                            "General/ReconnectRetries", "General/RestartRetries", "Meta/TitleCharset"})
        control<QLineEdit>(*dialog, key);
    for (const char* key : {"PeakMeter/ColorC", "PeakMeter/ColorA", "PeakMeter/ColorB"}) control<QPushButton>(*dialog, key);
}

TEST_F(Preferences, TypedBitRatesSnapToTheEncodersRatesWhileTheEditKeepsTheText) {
    auto dialog = open();
    dialog->showPage(PreferencesDialog::Encoding);
    auto* edit = control<QLineEdit>(*dialog, "Recording/LameBitrate");
    const std::pair<const char*, int> cases[] = {{"100", 96}, {"130", 128}, {"300", 320}, {"36", 32}, {"37", 40},
                                                 {"64", 64},  {"65", 80},   {"288", 256}, {"", 32},   {"-5", 32}};
    for (const auto& [typed, stored] : cases) {
        edit->setText(typed);
        EXPECT_EQ(dialog->workingCopy().getInt(u"Recording/LameBitrate"), stored) << typed;
        EXPECT_EQ(edit->text(), typed);
    }
}

TEST_F(Preferences, RecordingBufferIsShownInKilobytesAndStoredInBytes) {
    auto dialog = open();
    dialog->showPage(PreferencesDialog::Recording);
    auto* edit = control<QLineEdit>(*dialog, "Recording/MaxBuffer");
    EXPECT_EQ(edit->text(), "10240"); // the default, 10485760 bytes
    edit->setText("512");
    EXPECT_EQ(dialog->workingCopy().getInt(u"Recording/MaxBuffer"), 512 * 1024);
    edit->setText("9999999999"); // past what the setting holds
    EXPECT_EQ(dialog->workingCopy().getInt(u"Recording/MaxBuffer"), INT32_MAX);
    edit->setText("0");
    EXPECT_EQ(dialog->workingCopy().getInt(u"Recording/MaxBuffer"), 0);
}

TEST_F(Preferences, DeviceListSelectsTheStoredNumbersAndStoresTheSelectedPositions) {
    settings.setString(u"Sound/PlayOnDevices", u" (2, 9)");
    auto dialog = open({"Default output", "Speakers", "Headphones"});
    dialog->showPage(PreferencesDialog::Advanced);
    auto* list = control<QListWidget>(*dialog, "Sound/PlayOnDevices");
    ASSERT_EQ(list->count(), 3);
    EXPECT_FALSE(list->item(0)->isSelected());
    EXPECT_TRUE(list->item(1)->isSelected()); // 9 names no device
    EXPECT_FALSE(list->item(2)->isSelected());

    list->item(2)->setSelected(true);
    list->item(1)->setSelected(false);
    list->item(0)->setSelected(true);
    EXPECT_EQ(dialog->workingCopy().getString(u"Sound/PlayOnDevices"), u"(1,3)");
    list->clearSelection();
    EXPECT_EQ(dialog->workingCopy().getString(u"Sound/PlayOnDevices"), u"()");

    EXPECT_EQ(UI::deviceListText({2, 0}), "(1,3)");
    EXPECT_EQ(UI::selectedDeviceRows("(1,3)", 3), (std::vector<int>{0, 2}));
    EXPECT_EQ(UI::selectedDeviceRows("1", 3), (std::vector<int>{0}));
    EXPECT_TRUE(UI::selectedDeviceRows("()", 3).empty());
}

TEST_F(Preferences, OkWithoutChangesAfterTheMorePageAppliesAndSaves) {
    const std::string file = programFolder() + "ravlune.xml";
    testsupport::writeFile(file, "<Ravlune/>");
    ReadCounter counter(settings);
    runModal([](PreferencesDialog& dialog) {
        dialog.showPage(PreferencesDialog::More);
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    ASSERT_TRUE(pumpUntil([&] { return counter.reads > 0; }));
    EXPECT_NE(testsupport::readFile(file).find("LameBitrate"), std::string::npos);
}

TEST_F(Preferences, OkAfterOnlyTheCheckBoxPageAppliesNothing) {
    ReadCounter counter(settings);
    runModal([](PreferencesDialog& dialog) { dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); });
    pumpFor(100);
    EXPECT_EQ(counter.reads, 0);
}

TEST_F(Preferences, ApplyThenCancelKeepsWhatWasAppliedAndCancelDropsTheRest) {
    settings.setBool(u"General/AlwaysOnTop", false);
    settings.setString(u"General/Proxy", u"");
    runModal([this](PreferencesDialog& dialog) {
        control<QCheckBox>(dialog, "General/AlwaysOnTop")->click();
        dialog.applyButton()->click();
        EXPECT_FALSE(dialog.applyButton()->isEnabled());
        dialog.showPage(PreferencesDialog::Advanced);
        control<QLineEdit>(dialog, "General/Proxy")->setText("proxy.example");
        dialog.reject();
    });
    EXPECT_TRUE(settings.getBool(u"General/AlwaysOnTop"));
    EXPECT_EQ(settings.getString(u"General/Proxy"), u"");
    // The window's re-read puts it on top.
    EXPECT_TRUE(pumpUntil([this] { return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }));

    runModal([this](PreferencesDialog& dialog) {
        control<QCheckBox>(dialog, "General/AlwaysOnTop")->click();
        dialog.reject();
    });
    EXPECT_TRUE(settings.getBool(u"General/AlwaysOnTop"));
}

TEST_F(Preferences, WhatTheProgramStoresWhileTheSheetIsOpenOutlivesOk) {
    settings.setInt(u"Session/Volume", 100);
    runModal([this](PreferencesDialog& dialog) {
        // A station starts meanwhile (the history is kept in the settings) and the volume moves.
        settings.setString(u"Session/History/Source0", u"http://127.0.0.1:1/meanwhile");
        window->volumeSlider()->setValue(10); // half way
        control<QCheckBox>(dialog, "General/AlwaysOnTop")->click();
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(settings.getString(u"Session/History/Source0"), u"http://127.0.0.1:1/meanwhile");
    EXPECT_EQ(settings.getInt(u"Session/Volume"), 50);
    EXPECT_TRUE(settings.getBool(u"General/AlwaysOnTop"));
}

TEST_F(Preferences, ColoursAreStoredInTheSettingsColourForm) {
    settings.setColor(u"PeakMeter/ColorA", 0x0000ff); // red
    auto dialog = open();
    auto* button = control<QPushButton>(*dialog, "PeakMeter/ColorA");
    button->click(); // cancelled
    ASSERT_EQ(choosers.calls.size(), 1u);
    EXPECT_EQ(choosers.calls[0].start, "#ff0000");
    EXPECT_FALSE(dialog->changed());
    choosers.colourAnswer = QColor(0x12, 0x34, 0x56);
    button->click();
    EXPECT_EQ(dialog->workingCopy().getColor(u"PeakMeter/ColorA"), 0x563412u);
    EXPECT_TRUE(dialog->changed());
}

TEST_F(Preferences, ChoosersStartWhereTheSettingPointsAndTheirAnswerIsShownAndStored) {
    settings.setString(u"General/LanguageFile", u"languages\\lang.english.xml");
    settings.setString(u"Recording/Path", u"recordings");
    auto dialog = open();
    dialog->showPage(PreferencesDialog::More);
    dialog->showPage(PreferencesDialog::Recording);
    const QString home = QString::fromStdString(programFolder());

    control<QPushButton>(*dialog, "browse:General/LanguageFile")->click();
    control<QPushButton>(*dialog, "browse:Recording/Path")->click();
    control<QPushButton>(*dialog, "browse:General/Editor")->click();
    ASSERT_EQ(choosers.calls.size(), 3u);
    EXPECT_EQ(choosers.calls[0].what, "language");
    EXPECT_EQ(choosers.calls[0].start, home + "languages");
    EXPECT_EQ(choosers.calls[1].what, "Please select a folder to store recorded streams in.");
    EXPECT_EQ(QDir::cleanPath(choosers.calls[1].start), home + "recordings");
    EXPECT_EQ(choosers.calls[2].what, "executable");
    // Cancelled: nothing changed.
    EXPECT_EQ(dialog->workingCopy().getString(u"General/Editor"), u"xdg-open");

    choosers.fileAnswer = QStringLiteral("/usr/bin/kate");
    control<QPushButton>(*dialog, "browse:General/Editor")->click();
    EXPECT_EQ(control<QLineEdit>(*dialog, "General/Editor")->text(), "/usr/bin/kate");
    EXPECT_EQ(dialog->workingCopy().getString(u"General/Editor"), u"/usr/bin/kate");
    control<QPushButton>(*dialog, "browse:General/IconPath")->click();
    EXPECT_EQ(choosers.calls.back().what, "icon");
    EXPECT_EQ(dialog->workingCopy().getString(u"General/IconPath"), u"/usr/bin/kate");
}

TEST_F(Preferences, TheStrftimeLineOpensItsOwnAddress) {
    auto dialog = open();
    dialog->showPage(PreferencesDialog::Recording);
    auto* link = dialog->findChild<UI::LinkLabel*>("strftime");
    ASSERT_NE(link, nullptr);
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, link->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, link->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(link, &press);
    QCoreApplication::sendEvent(link, &release);
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(launcher.opened[0], link->text());
    EXPECT_TRUE(link->text().startsWith("https://"));
}

} // namespace

namespace {

TEST_F(Preferences, TabGoesThroughAPageBuiltLaterBeforeTheButtons) {
    auto dialog = open({"Default output"});
    dialog->showPage(PreferencesDialog::Advanced);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QStringList order;
    QWidget* w = control<QWidget>(*dialog, "Sound/PlayOnDevices");
    for (int i = 0; i < 40 && w != buttons->button(QDialogButtonBox::Apply); ++i, w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus) order << (w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName());
    EXPECT_EQ(order, QStringList({"Sound/PlayOnDevices", "Sound/BufferSize", "General/UseSystemProxy", "General/Proxy",
                                  "General/ProxyPort", "General/ReconnectRetries", "General/RestartRetries",
                                  "General/KeepReconnecting", "QPushButton", "QPushButton"}));
}

} // namespace
