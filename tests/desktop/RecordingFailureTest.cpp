// A recording that cannot be written while the real player plays: the window switches it off and
// says why in the log and, unless popups are disabled, in a box.
#include <QPushButton>

#include "DesktopFixture.h"
#include "recorder/RecorderManager.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "ui/LogWindow.h"

namespace desktoptest {
namespace {

class RecordingFailure : public DesktopTest {
protected:
    // The recording folder is a file, so no folder for the recording can be made under it.
    void recordIntoAFile() {
        blocker = testsupport::freshFolder() + "/not a folder";
        testsupport::writeFile(blocker, "x");
        settings.setString(u"Recording/Path", fennet::EString::fromUtf8(blocker));
        settings.readConfigurables();
        makeWindow();
        log = std::make_unique<UI::LogWindow>(core, meta, *bridge);
        playStream();
        ASSERT_TRUE(pumpUntil([this] { return core.recorderManager().canRecord(); }));
        window->button(UI::Command::Record)->click();
        ASSERT_TRUE(pumpUntil([this] { return !alertLines().empty(); }));
        settle();
    }
    // The log's failure lines without their time stamps.
    QStringList alertLines() const {
        QStringList found;
        const QStringList lines = log->lines();
        const std::vector<int> colours = log->lineColours();
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (colours[static_cast<size_t>(i)] == UI::LogWindow::Alert && lines[i].contains("Recording failed"))
                found << lines[i].mid(12);
        return found;
    }
    void expectRecordingOff() {
        EXPECT_FALSE(core.recorderManager().isRecording());
        EXPECT_EQ(window->button(UI::Command::Record)->text(), "&Rec");
        // The status bar follows on its next tick.
        EXPECT_TRUE(pumpUntil([this] { return window->statusText(0) == " Playing.."; }, 5000))
            << window->statusText(0).toStdString();
    }

    std::string blocker;
    std::unique_ptr<UI::LogWindow> log;
};

TEST_F(RecordingFailure, BoxOverTheWindowAndAlertLineNameReasonAndFile) {
    recordIntoAFile();
    const QString expected = QString::fromStdString("Recording failed: Not a directory (" + blocker + "/");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const RecordingDialogs::Box& box = dialogs.boxes.front();
    EXPECT_TRUE(box.owned);
    EXPECT_EQ(box.icon, UI::DesktopDialogs::Icon::Error);
    EXPECT_EQ(box.caption, "Ravlune Radio: Error");
    EXPECT_TRUE(box.text.startsWith(expected)) << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith(".mp3)")) << box.text.toStdString();
    EXPECT_EQ(alertLines(), QStringList{box.text});
    expectRecordingOff();
}

TEST_F(RecordingFailure, DisabledPopupsLeaveOnlyTheLogLine) {
    settings.setBool(u"General/DisablePopups", true);
    recordIntoAFile();
    EXPECT_TRUE(dialogs.boxes.empty());
    ASSERT_EQ(alertLines().size(), 1);
    EXPECT_TRUE(alertLines().front().startsWith(QString::fromStdString("Recording failed: Not a directory (" + blocker + "/")))
        << alertLines().front().toStdString();
    expectRecordingOff();
}

} // namespace
} // namespace desktoptest
