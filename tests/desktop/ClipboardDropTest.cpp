// Text to and from the clipboard, and text and files dropped on the main window.
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "DesktopFixture.h"
#include "bridge/QtText.h"
#include "player/SourceList.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "ui/ClipboardText.h"
#include "ui/DropTarget.h"

using namespace desktoptest;
namespace Command = UI::Command;

namespace {

class ClipboardDrop : public DesktopTest {
protected:
    ClipboardDrop() { makeWindow(); }
    // Drags data over the window: whether it was taken, and (when drop) drops it.
    bool drag(const QMimeData& data, bool drop = true) {
        const QPoint at(window->width() / 2, 20);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.ignore();
        QCoreApplication::sendEvent(window.get(), &enter);
        if (!drop) return enter.isAccepted();
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        dropped.ignore();
        QCoreApplication::sendEvent(window.get(), &dropped);
        EXPECT_EQ(dropped.isAccepted(), enter.isAccepted());
        return enter.isAccepted();
    }
};

TEST_F(ClipboardDrop, CopyCommandsPutUnicodeTextOnTheClipboardAnEmptyTextToo) {
    const fennet::EString address = u"http://r\u00e4dio.example/\u266b?q=\u00e9t\u00e9";
    core.sources().setSingle(address);
    window->onCommand(Command::CopySourceUrl);
    EXPECT_EQ(UI::clipboardText(), toQt(address));
    EXPECT_EQ(fromQt(UI::clipboardText()), address);

    window->onCommand(Command::CopyPlaylistUrl); // none downloaded
    const QMimeData* held = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->hasText());
    EXPECT_EQ(UI::clipboardText(), "");

    window->onCommand(Command::CopyMessenger);
    EXPECT_EQ(UI::clipboardText(), window->messengerString());
}

TEST_F(ClipboardDrop, PlayFromClipboardTrimsOnlyBlanksAndLineBreaks) {
    const QString url = QString::fromStdString(server.url("/live"));
    UI::copyToClipboard(QStringLiteral(" \t") + url + QStringLiteral("\r\n"));
    window->onCommand(Command::PlayClipboard);
    EXPECT_EQ(toQt(core.sources().currentUrl()), url);
    EXPECT_TRUE(pumpUntil([this] { return core.player().getState() == Player::Playing; }));
    EXPECT_EQ(UI::trimmedText(QStringLiteral("\v x \n")), "\v x");
}

TEST_F(ClipboardDrop, DroppedTextPlaysAsItCameLineBreakIncluded) {
    window->onCommand(Command::Stop);
    meta.newStation(u"http://old.example/", u"Old Station", u"http://old.example/");
    QMimeData text;
    text.setText(QString::fromStdString(server.url("/live")) + QStringLiteral("\r\n"));
    EXPECT_TRUE(drag(text));
    EXPECT_EQ(toQt(core.sources().currentUrl()), text.text());
    EXPECT_EQ(meta.stationTitle(), u""); // a new station
    EXPECT_TRUE(window->currentPlaylistUrl().isEmpty());

    // A link dragged from a browser: its address as text beside the URL list.
    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("http://127.0.0.1:1/link.pls"))});
    link.setText(QStringLiteral("http://127.0.0.1:1/link.pls"));
    EXPECT_TRUE(drag(link));
    EXPECT_EQ(core.sources().currentUrl(), u"http://127.0.0.1:1/link.pls");
    QMimeData listOnly;
    listOnly.setUrls({QUrl(QStringLiteral("http://127.0.0.1:1/only.m3u"))});
    EXPECT_TRUE(drag(listOnly));
    EXPECT_EQ(core.sources().currentUrl(), u"http://127.0.0.1:1/only.m3u");
}

TEST_F(ClipboardDrop, DroppedPlaylistFilesPlayAndOtherFilesShowNoEffect) {
    const std::string folder = testsupport::freshFolder("drops");
    const std::string playlist = folder + "/station.m3u";
    testsupport::writeFile(playlist, "#EXTM3U\n" + server.url("/live") + "\n");
    testsupport::writeFile(folder + "/notes.txt", "hello");

    QMimeData others;
    others.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder + "/notes.txt"))});
    others.setText(QString::fromStdString(folder + "/notes.txt")); // file managers add the path as text
    QMimeData mixed;
    mixed.setUrls({QUrl::fromLocalFile(QString::fromStdString(playlist)),
                   QUrl::fromLocalFile(QString::fromStdString(folder + "/notes.txt"))});
    QMimeData image;
    image.setImageData(QImage(4, 4, QImage::Format_RGB32));
    for (const QMimeData* refused : {&others, &mixed, &image}) {
        EXPECT_FALSE(drag(*refused, false));
        EXPECT_FALSE(drag(*refused));
    }
    EXPECT_TRUE(core.sources().isEmpty());

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(playlist))});
    EXPECT_TRUE(drag(files));
    EXPECT_TRUE(pumpUntil([this] { return core.player().getState() == Player::Playing; }));
    EXPECT_EQ(core.sources().currentUrl(), fennet::EString::fromUtf8(server.url("/live")));

    EXPECT_EQ(UI::DropTarget::droppedSources(files), QStringList({QString::fromStdString(playlist)}));
}

} // namespace
