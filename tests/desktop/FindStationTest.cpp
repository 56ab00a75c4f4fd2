// The Find Station dialog against a local stand-in for the station directory, offscreen.
#include "DesktopFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "player/ControlInterface.h"
#include "stations/StationList.h"
#include "support/DirectoryServer.h"
#include "support/TestFiles.h"
#include "ui/Commands.h"
#include "ui/FindStationDialog.h"
#include "ui/LinkLabel.h"

using namespace desktoptest;

namespace {

class FindStation : public DesktopTest {
protected:
    FindStation() : favoritesPath(programFolder() + "favorites.xml"), favorites(testsupport::readFile(favoritesPath)) {
        for (int i = 1; i <= 3; ++i) {
            testsupport::DirectoryEntry e;
            e.name = "Jazz " + std::to_string(i);
            e.url = server.url("/live");
            e.homepage = "http://jazz" + std::to_string(i) + ".example/";
            e.tags = {"jazz"};
            e.country = "France";
            e.clicks = 100 - i;
            directory.add(e);
        }
        testsupport::DirectoryEntry rock;
        rock.name = "Rock Radio";
        rock.url = server.url("/live");
        rock.country = "Germany";
        rock.codec = "AAC";
        rock.bitrate = 0;
        directory.add(rock);
        settings.setString(u"Directory/Address", fennet::EString::fromUtf8(directory.address()));
        makeWindow();
        window->onCommand(UI::Command::FindStation);
        dialog = window->findStationDialog();
    }
    ~FindStation() override {
        testsupport::writeFile(favoritesPath, favorites);
        core.favorites().load();
    }

    bool listed(int rows) const { return dialog->resultList()->topLevelItemCount() == rows; }
    size_t searches() const {
        size_t n = 0;
        for (const std::string& t : directory.targets()) n += t.rfind("/json/stations/search", 0) == 0;
        return n;
    }

    const std::string favoritesPath;
    const std::string favorites;
    testsupport::DirectoryServer directory;
    UI::FindStationDialog* dialog = nullptr;
};

} // namespace

TEST_F(FindStation, SearchesAsTheUserTypesAndListsTheStations) {
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Find Station");
    EXPECT_FALSE(dialog->playButton()->isEnabled());
    for (const char* typed : {"j", "ja", "jaz", "jazz"}) dialog->searchEdit()->setText(typed);
    EXPECT_EQ(dialog->statusLine()->text(), "Searching..");
    ASSERT_TRUE(pumpUntil([&] { return listed(3); }));
    EXPECT_EQ(searches(), 1u); // the text rested once
    const QTreeWidgetItem* first = dialog->resultList()->topLevelItem(0);
    EXPECT_EQ(first->text(0), "Jazz 1");
    EXPECT_EQ(first->text(1), "France");
    EXPECT_EQ(first->text(2), "MP3");
    EXPECT_EQ(first->text(3), "128 kbit/s");
    EXPECT_TRUE(dialog->playButton()->isEnabled()); // the first result is chosen
    EXPECT_TRUE(dialog->statusLine()->text().isEmpty());

    dialog->fieldChooser()->setCurrentIndex(2); // by country
    dialog->searchEdit()->setText("germany");
    ASSERT_TRUE(pumpUntil([&] { return listed(1) && dialog->resultList()->topLevelItem(0)->text(0) == "Rock Radio"; }));
    EXPECT_EQ(dialog->resultList()->topLevelItem(0)->text(3), ""); // no bit rate known

    dialog->searchEdit()->setText("polka");
    ASSERT_TRUE(pumpUntil([&] { return listed(0) && dialog->statusLine()->text() == "No stations found"; }));
    EXPECT_FALSE(dialog->addButton()->isEnabled());

    // The same command raises the open dialog instead of a second one.
    window->onCommand(UI::Command::FindStation);
    EXPECT_EQ(window->findStationDialog(), dialog);
}

TEST_F(FindStation, PlayStartsTheStationAsAPresetWould) {
    dialog->searchEdit()->setText("jazz 2");
    ASSERT_TRUE(pumpUntil([&] { return listed(1); }));
    dialog->playButton()->click();
    EXPECT_EQ(meta.stationTitle(), u"Jazz 2");
    EXPECT_EQ(meta.stationUrl(), u"http://jazz2.example/");
    EXPECT_EQ(meta.stationId().toUtf8(), testsupport::DirectoryServer::idOf(2));
    ASSERT_TRUE(pumpUntil([&] { return core.player().getState() == Player::Playing; }));
    settle();
    EXPECT_EQ(window->linkLine()->address().toStdString(),
              "https://www.radio-browser.info/history/" + testsupport::DirectoryServer::idOf(2));
}

TEST_F(FindStation, AddOffersTheFavouriteEditor) {
    dialog->searchEdit()->setText("rock");
    ASSERT_TRUE(pumpUntil([&] { return listed(1); }));
    dialogs.favoriteAnswer = 2; // cancelled
    dialog->addButton()->click();
    EXPECT_EQ(dialogs.edited, u"Rock Radio");
    const size_t before = core.favorites().root().children.size();
    EXPECT_EQ(core.favorites().root().children.size(), before);

    dialogs.favoriteAnswer = 1;
    dialog->addButton()->click();
    ASSERT_EQ(core.favorites().root().children.size(), before + 1);
    const StationNode& added = *core.favorites().root().children.back();
    EXPECT_EQ(added.title, u"Edited"); // as the editor returned it
    EXPECT_EQ(added.sources, std::vector<fennet::EString>{fennet::EString::fromUtf8(server.url("/live"))});
    EXPECT_NE(testsupport::readFile(favoritesPath).find("Edited"), std::string::npos); // saved
}

TEST_F(FindStation, FailedSearchSaysWhy) {
    directory.override("/json/stations/search", testsupport::ScriptedResponse::status("HTTP/1.1 503 Busy"));
    dialog->searchEdit()->setText("jazz");
    ASSERT_TRUE(pumpUntil([&] { return dialog->statusLine()->text().startsWith("Search failed: "); }));
    EXPECT_TRUE(dialog->statusLine()->text().endsWith("the server answered HTTP/1.1 503 Busy"));
    EXPECT_TRUE(listed(0));
}
