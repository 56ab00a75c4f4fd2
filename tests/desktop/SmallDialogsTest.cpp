// The About box, the Open URL dialog and the favourite editor, run as the program runs them.
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <set>

#include "DesktopFixture.h"
#include "bridge/QtText.h"
#include "player/SourceList.h"
#include "stations/StationList.h"
#include "support/TestFiles.h"
#include "ui/ClipboardText.h"
#include "ui/Endpoints.h"
#include "ui/LinkLabel.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/FavoriteEditor.h"
#include "ui/dialogs/OpenUrlDialog.h"

using namespace desktoptest;
namespace Command = UI::Command;

namespace {

// The real Open URL dialog and favourite editor; boxes are recorded.
class RealSmallDialogs : public RecordingDialogs {
public:
    int editFavorite(QWidget* parent, StationNode& entry) override { return UI::FavoriteEditor(parent, entry, *this).run(); }
    std::optional<QString> openUrl(QWidget* parent) override { return UI::OpenUrlDialog(parent).run(); }
};

class SmallDialogs : public DesktopTest {
protected:
    SmallDialogs() {
        closeWindow();
        bridge = std::make_unique<CoreBridge>(core.player(), meta, core.recorderManager());
        window = std::make_unique<UI::MainWindow>(core, meta, *bridge, real, launcher);
        window->showWindow();
        settle();
    }
    // Runs command; `act` works on the modal dialog it opens.
    template <typename Dialog> void runModal(int command, const std::function<void(Dialog&)>& act) {
        bool acted = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            acted = true;
            act(*dialog);
        });
        window->onCommand(command);
        EXPECT_TRUE(acted);
    }
    RealSmallDialogs real;
};

TEST_F(SmallDialogs, AboutPicksEachQuotationAlikeAndLinksTheProgramsAddresses) {
    const auto& quotations = UI::AboutDialog::quotations();
    std::set<std::string> distinct(quotations.begin(), quotations.end());
    EXPECT_EQ(distinct.size(), 13u);
    std::array<int, 13> counts{};
    for (uint32_t seed = 0; seed < 13000; ++seed) ++counts[UI::AboutDialog::pickQuotation(seed)];
    for (int count : counts) {
        EXPECT_GT(count, 850);
        EXPECT_LT(count, 1150);
    }

    UI::AboutDialog about(window.get(), launcher);
    EXPECT_EQ(about.windowTitle(), "About Ravlune Radio");
    EXPECT_TRUE(distinct.count(about.quotation().toStdString()));
    bool versionShown = false;
    for (QLabel* label : about.findChildren<QLabel*>())
        versionShown |= label->text().startsWith(QStringLiteral("Ravlune Radio v"));
    EXPECT_TRUE(versionShown);
    const auto links = about.findChildren<UI::LinkLabel*>();
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0]->address(), toQt(UI::kProgramWebSite));
    EXPECT_EQ(links[1]->address(), toQt(UI::kProgramHelpPage));
}

TEST_F(SmallDialogs, OpenUrlTakesOnlyAStreamAddressFromTheClipboard) {
    const std::pair<const char*, const char*> cases[] = {
        {"  http://radio.example/live \r\n", "http://radio.example/live"},
        {"\thttps://radio.example/a.pls\n", "https://radio.example/a.pls"},
        {"mms://wm.example/x", "mms://wm.example/x"},
        {"rtsp://rt.example/x", "rtsp://rt.example/x"},
        {"icy://icy.example:8000/", "icy://icy.example:8000/"},
        {"HTTP://radio.example/live", ""},
        {"ftp://files.example/a.mp3", ""},
        {"just some words", ""},
        {"\vhttp://radio.example/", ""}, // only " \t\n\r" is trimmed
        {"", ""},
    };
    for (const auto& [clipboard, shown] : cases) {
        UI::copyToClipboard(QString::fromUtf8(clipboard));
        UI::OpenUrlDialog dialog(window.get());
        EXPECT_EQ(dialog.edit()->text(), QString::fromUtf8(shown)) << clipboard;
    }
}

TEST_F(SmallDialogs, ConfirmingOpenUrlPlaysTheAddressAndAnEmptyEditNothing) {
    UI::copyToClipboard(QStringLiteral("not an address"));
    runModal<UI::OpenUrlDialog>(Command::OpenUrl, [](UI::OpenUrlDialog& dialog) { dialog.accept(); });
    settle();
    EXPECT_TRUE(core.sources().isEmpty());
    EXPECT_EQ(core.player().getState(), Player::Stopped);

    const QString url = QString::fromStdString(server.url("/live"));
    UI::copyToClipboard(u' ' + url + u'\n');
    runModal<UI::OpenUrlDialog>(Command::OpenUrl, [&](UI::OpenUrlDialog& dialog) {
        EXPECT_EQ(dialog.edit()->text(), url);
        dialog.accept();
    });
    EXPECT_EQ(toQt(core.sources().currentUrl()), url);
    EXPECT_TRUE(pumpUntil([this] { return core.player().getState() == Player::Playing; }));

    runModal<UI::OpenUrlDialog>(Command::OpenUrl, [](UI::OpenUrlDialog& dialog) {
        dialog.edit()->setText(QStringLiteral("http://127.0.0.1:1/never"));
        dialog.reject();
    });
    EXPECT_EQ(toQt(core.sources().currentUrl()), url);
}

TEST_F(SmallDialogs, FavoriteEditorWarnsOfBlankFieldsAndItsOkLandsInFavoritesFile) {
    const std::string file = programFolder() + "favorites.xml";
    const std::string before = testsupport::readFile(file);
    meta.newStation(u"http://127.0.0.1:1/new", u"New & Loud", u"http://loud.example/");
    runModal<UI::FavoriteEditor>(Command::AddFavorite, [this](UI::FavoriteEditor& editor) {
        EXPECT_EQ(editor.windowTitle(), "Add station to favorites");
        EXPECT_EQ(editor.titleEdit()->text(), "New & Loud");
        EXPECT_EQ(editor.siteEdit()->text(), "http://loud.example/");
        EXPECT_EQ(editor.sourceEdit()->text(), "http://127.0.0.1:1/new");
        for (QLineEdit* blank : {editor.titleEdit(), editor.sourceEdit()}) {
            const QString kept = blank->text();
            blank->clear();
            editor.confirm();
            EXPECT_TRUE(editor.isVisible()); // stays open
            blank->setText(kept);
        }
        editor.titleEdit()->setText(QStringLiteral("Loud Favourite"));
        editor.confirm();
    });
    ASSERT_EQ(real.boxes.size(), 2u);
    for (const auto& box : real.boxes) {
        EXPECT_EQ(box.caption, "Warning");
        EXPECT_EQ(box.text, "The fields Title and Source must not be left blank.");
        EXPECT_EQ(box.icon, UI::DesktopDialogs::Icon::Warning);
        EXPECT_TRUE(box.owned);
    }
    const std::string saved = testsupport::readFile(file);
    EXPECT_NE(saved.find("Loud Favourite"), std::string::npos);
    EXPECT_NE(saved.find("http://127.0.0.1:1/new"), std::string::npos);
    EXPECT_NE(saved.find("http://loud.example/"), std::string::npos);

    // Cancel and closing add nothing.
    runModal<UI::FavoriteEditor>(Command::AddFavorite, [](UI::FavoriteEditor& editor) {
        editor.titleEdit()->setText(QStringLiteral("Not This One"));
        editor.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    runModal<UI::FavoriteEditor>(Command::AddFavorite, [](UI::FavoriteEditor& editor) { editor.close(); });
    EXPECT_EQ(testsupport::readFile(file), saved);

    StationNode entry;
    entry.title = u"x";
    entry.sources = {u"http://a/"};
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(UI::FavoriteEditor(window.get(), entry, real).run(), 0);
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click(); });
    EXPECT_EQ(UI::FavoriteEditor(window.get(), entry, real).run(), 2);
    EXPECT_EQ(entry.title, u"x");

    testsupport::writeFile(file, before);
    core.favorites().load();
}

} // namespace
