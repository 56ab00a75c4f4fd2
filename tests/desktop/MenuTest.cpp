// The menu bar as it is rebuilt from the current state: history, presets, favourites, settings.
#include <QMenu>
#include <QMenuBar>

#include "DesktopFixture.h"
#include "meta/History.h"
#include "player/SourceList.h"
#include "recorder/RecorderManager.h"
#include "player/DSPManager.h"
#include "ui/MenuText.h"
#include "ui/PluginMenuSource.h"

using namespace desktoptest;
namespace Command = UI::Command;

namespace {

class Menus : public DesktopTest {
protected:
    // Adds stations to the core's history the way a played stream does.
    void addHistory(int count, const std::string& name = {}) {
        MetaManager played;
        for (int i = 0; i < count; ++i) {
            const std::string n = name.empty() ? "Station " + std::to_string(i) : name;
            played.newStation(fennet::EString::fromUtf8("http://127.0.0.1:1/h" + std::to_string(i)),
                              fennet::EString::fromUtf8(n), u"http://h.example/");
            played.markPlaying();
            core.sources().setSingle(played.source()); // what the history files the station under
            core.history().stationPlayed(played);
        }
    }
    QMenuBar* bar() { return window->menuBar(); }
    QStringList texts(QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("---") : a->text());
        return out;
    }
    QMenu* subMenu(QMenu* menu, const QString& title) {
        for (QAction* a : menu->actions())
            if (a->menu() && a->text() == title) return a->menu();
        return nullptr;
    }
};

TEST_F(Menus, TopMenusInOrderAfterTheFirstBuild) {
    makeWindow();
    QStringList titles;
    for (QAction* a : bar()->actions()) titles << a->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Settings", "F&avorites", "&Presets", "&Recording", "&Help"}));
    EXPECT_EQ(texts(topMenu(bar(), 0)),
              QStringList({"&History", "&Open URL", "&Find Station...", "---", "&Update Presets Now", "---", "Manually Edit &Config",
                           "&Reload Config File", "---", "Manually &Edit Favorites", "Reload &Favorites", "---", "E&xit"}));
}

TEST_F(Menus, HistoryLettersWrapAfterZAndLongNamesAreCut) {
    EXPECT_EQ(UI::historyLabel(0, "A & B"), "&a. A && B");
    EXPECT_EQ(UI::historyLabel(25, "Z"), "&z. Z");
    EXPECT_EQ(UI::historyLabel(26, "Again"), "&a. Again");
    const QString name36 = QString(35, u'x') + u'y';
    EXPECT_EQ(UI::historyLabel(1, name36), "&b. " + QString(35, u'x') + "...");
    EXPECT_EQ(UI::historyLabel(1, QString(35, u'x')), "&b. " + QString(35, u'x'));

    settings.setInt(u"Session/MaxHistoryLength", 27); // only these, whatever earlier tests played
    addHistory(27);
    makeWindow();
    QMenu* history = subMenu(topMenu(bar(), 0), "&History");
    ASSERT_NE(history, nullptr);
    const auto items = history->actions();
    ASSERT_EQ(items.size(), 27);
    EXPECT_EQ(items[0]->text(), "&a. Station 26"); // newest first
    EXPECT_EQ(items[25]->text().left(4), "&z. ");
    EXPECT_EQ(items[26]->text(), "&a. Station 0");
    EXPECT_EQ(items[26]->data().toInt(), Command::HistoryBase + 26);
}

TEST_F(Menus, EmptyHistoryShowsDisabledPlaceholder) {
    makeWindow();
    if (!core.history().entries().empty()) GTEST_SKIP() << "history filled by an earlier test in this process";
    QMenu* history = subMenu(topMenu(bar(), 0), "&History");
    ASSERT_EQ(history->actions().size(), 1);
    EXPECT_EQ(history->actions()[0]->text(), "No History");
    EXPECT_FALSE(history->actions()[0]->isEnabled());
}

TEST_F(Menus, LargeCategoryInChunksSeparatorAndLastCategory) {
    makeWindow();
    QMenu* presets = topMenu(bar(), 3);
    EXPECT_EQ(texts(presets).mid(0, 2), QStringList({"Web &Directory", "---"}));
    EXPECT_EQ(texts(presets).mid(2, 5),
              QStringList({"Rock && Pop [1-50]", "Rock && Pop [51-100]", "Rock && Pop [101-120]", "---", "Jazz && Blues"}));
    EXPECT_EQ(subMenu(presets, "Rock && Pop [101-120]")->actions().size(), 20);
    EXPECT_EQ(subMenu(presets, "Rock && Pop [51-100]")->actions()[0]->text(), "Rock 51");

    // Playing a preset remembers its category, which then follows once more after a separator.
    QAction* rock7 = findCommand(presets, Command::PresetBase + 7);
    ASSERT_NE(rock7, nullptr);
    EXPECT_EQ(rock7->text(), "Rock 7");
    window->onCommand(Command::PresetBase + 7);
    window->refresh(UI::RefreshMenus);
    const QStringList after = texts(topMenu(bar(), 3));
    EXPECT_EQ(after.mid(after.size() - 4),
              QStringList({"---", "Rock && Pop [1-50]", "Rock && Pop [51-100]", "Rock && Pop [101-120]"}));
}

TEST_F(Menus, FavoritesListTheFileAndStereoSeparationIsChecked) {
    makeWindow();
    QMenu* favorites = topMenu(bar(), 2);
    EXPECT_EQ(texts(favorites), QStringList({"&Add current station to Favorites", "---", "My && Station"}));

    const auto checkedSeparation = [this] {
        QMenu* separation = subMenu(topMenu(bar(), 1), "&Stereo Separation");
        QStringList checked;
        for (QAction* a : separation->actions())
            if (a->isChecked()) checked << a->text();
        return checked;
    };
    for (const auto& [value, label] : {std::pair{0.6, "&50%"}, {1.0, "100% (&Stereo)"}, {0.75, "&75%"},
                                       {0.2, "0% (&Mono)"}, {0.25, "&25%"}}) {
        core.dspManager().setSeparation(value);
        window->refresh(UI::RefreshMenus);
        EXPECT_EQ(checkedSeparation(), QStringList({label})) << value;
    }
    core.dspManager().setSeparation(1.0);
}

TEST_F(Menus, LanguageMenuChecksTheCurrentFile) {
    makeWindow();
    QMenu* language = subMenu(topMenu(bar(), 1), "&Language");
    ASSERT_NE(language, nullptr);
    QStringList checked;
    for (QAction* a : language->actions())
        if (a->isChecked()) checked << a->text();
    EXPECT_EQ(texts(language), QStringList({"English", "Test"}));
    EXPECT_EQ(checked, QStringList({"English"}));
}

TEST_F(Menus, RecordingMenuFollowsTheRecorder) {
    makeWindow();
    QMenu* recording = topMenu(bar(), 4);
    EXPECT_EQ(texts(recording), QStringList({"Begin &Recording", "---", "Record only current &track", "---",
                                             "&Open Recording folder"}));
    window->onCommand(Command::SingleTrack);
    window->onCommand(Command::Record);
    recording = topMenu(bar(), 4);
    EXPECT_EQ(recording->actions()[0]->text(), "Stop &Recording");
    EXPECT_TRUE(findCommand(recording, Command::SingleTrack)->isChecked());
    window->onCommand(Command::Record);
}

class TwoPlugins : public UI::PluginMenuSource {
public:
    std::vector<Entry> plugins() const override { return {{"Echo & Delay", true}, {"Bass", false}}; }
    void toggle(int index) override { toggled.push_back(index); }
    void configure(int index) override { configured.push_back(index); }
    std::vector<int> toggled, configured;
};

TEST_F(Menus, PluginsMenuAppearsWithLoadedPlugins) {
    makeWindow();
    EXPECT_EQ(subMenu(topMenu(bar(), 1), "Plugins"), nullptr);
    TwoPlugins plugins;
    window->setPluginMenuSource(&plugins);
    QMenu* menu = subMenu(topMenu(bar(), 1), "Plugins");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(texts(menu), QStringList({"Echo && Delay", "Bass"}));
    EXPECT_TRUE(findCommand(menu, Command::PluginBase)->isChecked());
    window->onCommand(Command::PluginBase + 3); // configure plug-in 1
    window->onCommand(Command::PluginBase + 2); // toggle plug-in 1
    EXPECT_EQ(plugins.configured, std::vector<int>({1}));
    EXPECT_EQ(plugins.toggled, std::vector<int>({1}));
    window->setPluginMenuSource(nullptr);
}

TEST_F(Menus, MenuItemsReachTheDispatcher) {
    makeWindow();
    findCommand(topMenu(bar(), 4), Command::SingleTrack)->trigger();
    ASSERT_TRUE(pumpUntil([this] { return core.recorderManager().singleTrackMode() == 1; }));
}

TEST_F(Menus, ContextMenuHoldsClipboardCommands) {
    makeWindow();
    std::unique_ptr<QMenu> menu(window->buildContextMenu());
    for (int command : {Command::CopyMessenger, Command::CopyPlaylistUrl, Command::CopyStationTitle,
                        Command::CopyStationUrl, Command::CopyTrackTitle, Command::CopySourceUrl,
                        Command::PlayClipboard, Command::AlwaysOnTop})
        EXPECT_NE(findCommand(menu.get(), command), nullptr) << command;
}

} // namespace
