// The menu bar, rebuilt from the current state, and the context menu.
#include <QMenu>
#include <QMenuBar>
#include <QContextMenuEvent>

#include "bridge/QtText.h"
#include "fennet/ProgramPath.h"
#include "meta/History.h"
#include "player/DSPManager.h"
#include "player/ControlInterface.h"
#include "recorder/RecorderManager.h"
#include "stations/StationList.h"
#include "ui/MainWindow.h"
#include "ui/MenuText.h"
#include "ui/PluginMenuSource.h"

namespace UI {
namespace {

void addPlaceholder(QMenu* menu, const QString& label) {
    QAction* action = addCommand(menu, label, 0);
    action->setEnabled(false);
}

int separationCommand(double v) {
    if (v >= 0.75 && v < 1) return Command::Separation75;
    if (v >= 0.5 && v < 0.75) return Command::Separation50;
    if (v >= 0.25 && v < 0.5) return Command::Separation25;
    if (v < 0.25) return Command::Separation0;
    return Command::Separation100;
}

} // namespace

void MainWindow::addStationTree(QMenu* menu, const StationNode& group, int base) {
    for (const auto& child : group.children) addTreeNode(menu, *child, base);
}

void MainWindow::addTreeNode(QMenu* menu, const StationNode& node, int base) {
    if (node.isGroup()) addCategory(menu, node, base);
    else if (node.isSeparator()) menu->addSeparator();
    else addCommand(menu, menuEscaped(toQt(node.title)), base + node.number);
}

void MainWindow::addCategory(QMenu* menu, const StationNode& category, int base) {
    const int count = static_cast<int>(category.children.size());
    for (int first = 0; first < count; first += kCategoryChunk) {
        const int last = std::min(count, first + kCategoryChunk);
        QMenu* chunk = menu->addMenu(categoryTitle(toQt(category.title), first + 1, last, count));
        for (int i = first; i < last; ++i) addTreeNode(chunk, *category.children[static_cast<size_t>(i)], base);
    }
}

void MainWindow::buildMenuBar() {
    auto* bar = new QMenuBar(this);
    bar->setNativeMenuBar(false);
    connect(bar, &QMenuBar::triggered, this, [this](QAction* action) {
        const int command = action->data().toInt();
        // Commands rebuild the menu bar, which would delete the action while it is being handled.
        QMetaObject::invokeMethod(this, [this, command] { onCommand(command); }, Qt::QueuedConnection);
    });
    addTopMenus([bar](const QString& title) { return bar->addMenu(title); });
    setMenuBar(bar); // the old bar is deleted later, so an action being handled stays valid
}

void MainWindow::addTopMenus(const std::function<QMenu*(const QString& title)>& addMenu) {
    QMenu* file = addMenu(text(u"Main/TopMenu/File"));
    QMenu* history = file->addMenu(text(u"Main/FileMenu/History"));
    const auto entries = core_.history().entries();
    if (entries.empty()) addPlaceholder(history, text(u"Main/FileMenu/HistoryEmpty"));
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        addCommand(history, historyLabel(static_cast<int>(i), toQt(e.title.isEmpty() ? e.source : e.title)),
                   Command::HistoryBase + static_cast<int>(i));
    }
    addCommand(file, text(u"Main/FileMenu/OpenURL"), Command::OpenUrl);
    addCommand(file, text(u"Main/FileMenu/FindStation"), Command::FindStation);
    file->addSeparator();
    addCommand(file, text(u"Main/FileMenu/UpdatePresets"), Command::UpdatePresets);
    file->addSeparator();
    addCommand(file, text(u"Main/FileMenu/EditConfig"), Command::EditConfig);
    addCommand(file, text(u"Main/FileMenu/ReloadConfig"), Command::ReloadConfig);
    file->addSeparator();
    addCommand(file, text(u"Main/FileMenu/EditFavorites"), Command::EditFavorites);
    addCommand(file, text(u"Main/FileMenu/ReloadFavorites"), Command::ReloadFavorites);
    file->addSeparator();
    addCommand(file, text(u"Main/FileMenu/Exit"), Command::Exit);

    QMenu* settingsMenu = addMenu(text(u"Main/TopMenu/Settings"));
    QMenu* separation = settingsMenu->addMenu(text(u"Main/SettingsMenu/StereoSeparation"));
    const int checkedSeparation = separationCommand(core_.dspManager().separation());
    for (const auto& [label, command] : {std::pair{"100% (&Stereo)", Command::Separation100},
                                         {"&75%", Command::Separation75}, {"&50%", Command::Separation50},
                                         {"&25%", Command::Separation25}, {"0% (&Mono)", Command::Separation0}})
        addCommand(separation, QString::fromLatin1(label), command, command == checkedSeparation);
    QMenu* effects = settingsMenu->addMenu(text(u"Main/SettingsMenu/Effects"));
    addCommand(effects, text(u"Main/SettingsMenu/Compressor"), Command::Compressor, core_.dspManager().compressor());
    addCommand(effects, text(u"Main/SettingsMenu/ReverseStereo"), Command::ReverseStereo,
               core_.dspManager().swapChannels());
    if (plugins_) {
        const auto loaded = plugins_->plugins();
        if (!loaded.empty()) {
            QMenu* pluginMenu = settingsMenu->addMenu(QStringLiteral("Plugins"));
            for (size_t i = 0; i < loaded.size(); ++i) {
                QMenu* one = pluginMenu->addMenu(menuEscaped(loaded[i].description));
                const int base = Command::PluginBase + 2 * static_cast<int>(i);
                addCommand(one, QStringLiteral("Enable"), base, loaded[i].enabled);
                addCommand(one, QStringLiteral("Configure"), base + 1);
            }
        }
    }
    QMenu* language = settingsMenu->addMenu(text(u"Main/SettingsMenu/Language"));
    const fennet::EString current = fennet::resolveShippedPath(settings_.getString(u"General/LanguageFile"));
    for (size_t i = 0; i < languages_.size(); ++i)
        addCommand(language, menuEscaped(toQt(languages_[i].name)), Command::LanguageBase + static_cast<int>(i),
                   fennet::resolveShippedPath(languages_[i].path) == current);
    settingsMenu->addSeparator();
    addCommand(settingsMenu, text(u"Main/SettingsMenu/AlwaysOnTop"), Command::AlwaysOnTop,
               settings_.getBool(u"General/AlwaysOnTop"));
    settingsMenu->addSeparator();
    addCommand(settingsMenu, text(u"Main/SettingsMenu/Preferences"), Command::Preferences);

    QMenu* favorites = addMenu(text(u"Main/TopMenu/Favorites"));
    addCommand(favorites, text(u"Main/FavoritesMenu/Add"), Command::AddFavorite);
    favorites->addSeparator();
    const StationNode& favoriteRoot = core_.favorites().root();
    if (favoriteRoot.children.empty()) addPlaceholder(favorites, text(u"Main/Text/ParseErrorFavorites"));
    else addStationTree(favorites, favoriteRoot, Command::FavoriteBase);

    QMenu* presets = addMenu(text(u"Main/TopMenu/Presets"));
    addCommand(presets, text(u"Main/PresetsMenu/Directory"), Command::Directory);
    presets->addSeparator();
    StationList& presetList = core_.presets();
    if (presetList.root().children.empty()) {
        addPlaceholder(presets, text(u"Main/Text/ParseErrorPresets"));
    } else {
        addStationTree(presets, presetList.root(), Command::PresetBase);
        fennet::EString last;
        {
            std::lock_guard guard(sessionLock_);
            last = session_.lastPresetCategory;
        }
        if (!last.isEmpty())
            if (const StationNode* category = presetList.findGroup(last)) {
                presets->addSeparator();
                addCategory(presets, *category, Command::PresetBase);
            }
    }

    QMenu* recording = addMenu(text(u"Main/TopMenu/Recording"));
    RecorderManager& recorder = core_.recorderManager();
    const Player::State state = core_.player().getState();
    if ((state != Player::Buffering && state != Player::Playing) || recorder.canRecord())
        addCommand(recording,
                   text(recorder.isRecording() ? u"Main/RecordingMenu/StopRecording" : u"Main/RecordingMenu/BeginRecording"),
                   Command::Record);
    else addPlaceholder(recording, text(u"Main/RecordingMenu/CannotRecord"));
    recording->addSeparator();
    addCommand(recording, text(u"Main/RecordingMenu/ModeSingleSong"), Command::SingleTrack,
               recorder.singleTrackMode() == 1);
    recording->addSeparator();
    addCommand(recording, text(u"Main/RecordingMenu/OpenFolder"), Command::OpenRecordingFolder);

    QMenu* help = addMenu(text(u"Main/TopMenu/Help"));
    addCommand(help, text(u"Main/WindowMenu/LogWindow"), Command::LogWindow, logShown_);
    help->addSeparator();
    addCommand(help, text(u"Main/HelpMenu/RestoreTrayIcon"), Command::RestoreTrayIcon);
    help->addSeparator();
    addCommand(help, text(u"Main/HelpMenu/About"), Command::About);
}

QMenu* MainWindow::buildContextMenu() {
    auto* menu = new QMenu(this);
    QMenu* clipboard = menu->addMenu(text(u"Main/TopMenu/Clipboard"));
    QMenu* copy = clipboard->addMenu(text(u"Main/ClipboardMenu/CopyTo"));
    addCommand(copy, text(u"Main/ClipboardMenu/IMString"), Command::CopyMessenger);
    copy->addSeparator();
    addCommand(copy, text(u"Main/ClipboardMenu/Playlist"), Command::CopyPlaylistUrl);
    addCommand(copy, text(u"Main/ClipboardMenu/RadiostationTitle"), Command::CopyStationTitle);
    addCommand(copy, text(u"Main/ClipboardMenu/RadiostationURL"), Command::CopyStationUrl);
    copy->addSeparator();
    addCommand(copy, text(u"Main/ClipboardMenu/TrackTitle"), Command::CopyTrackTitle);
    addCommand(copy, text(u"Main/ClipboardMenu/SourceURL"), Command::CopySourceUrl);
    addCommand(clipboard, text(u"Main/ClipboardMenu/PlayFromClipboard"), Command::PlayClipboard);
    menu->addSeparator();
    addCommand(menu, text(u"Main/SettingsMenu/AlwaysOnTop"), Command::AlwaysOnTop,
               settings_.getBool(u"General/AlwaysOnTop"));
    return menu;
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = buildContextMenu();
    raise();
    activateWindow();
    QAction* chosen = menu->exec(event->globalPos());
    const int command = chosen ? chosen->data().toInt() : 0;
    delete menu;
    if (command) onCommand(command);
}

void MainWindow::setPluginMenuSource(PluginMenuSource* source) {
    plugins_ = source;
    refresh(RefreshMenus);
}

} // namespace UI
