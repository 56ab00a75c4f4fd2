// The command dispatcher: every button, menu item and dialog action ends here.
#include <QPushButton>

#include "bridge/QtText.h"
#include "fennet/ProgramPath.h"
#include "meta/History.h"
#include "meta/MetaManager.h"
#include "player/ControlInterface.h"
#include "player/DSPManager.h"
#include "player/SourceList.h"
#include "recorder/RecorderManager.h"
#include "core/ProgramInfo.h"
#include "stations/DirectoryPages.h"
#include "stations/DirectoryPresets.h"
#include "stations/StationDirectory.h"
#include "stations/StationList.h"
#include "ui/ClipboardText.h"
#include "ui/DesktopDialogs.h"
#include "ui/DesktopLauncher.h"
#include "ui/FindStationDialog.h"
#include "ui/MainWindow.h"
#include "ui/PluginMenuSource.h"
#include "ui/ProgramTitle.h"

namespace UI {

void MainWindow::onCommand(int command) {
    if (command >= Command::LanguageBase) dynamicCommand(command);
    else if (command >= Command::StaticFirst) staticCommand(command);
    else switch (command) {
        case Command::Close:
            if (settings_.getBool(u"General/TrayOnClose")) hideToTray();
            else exitProgram();
            break;
        case Command::Play: play(); break;
        case Command::Stop: core_.player().stop(); break;
        case Command::Mute:
            if (core_.player().isMuted()) core_.player().unmute();
            else core_.player().mute();
            refresh(RefreshButtons);
            break;
        case Command::Previous:
        case Command::Next:
            lastMessage_.clear();
            if (command == Command::Previous) core_.player().previous();
            else core_.player().next();
            break;
        case Command::Record: switchRecording(); break;
        default: break;
        }
}

void MainWindow::staticCommand(int command) {
    DSPManager& dsp = core_.dspManager();
    switch (command) {
    case Command::RestoreAndCentre: restoreAndCentre(); break;
    case Command::OpenUrl:
        if (const auto address = dialogs_.openUrl(this)) playText(*address);
        break;
    case Command::UpdatePresets: emit presetUpdateRequested(false); break;
    case Command::FindStation: findStation(); break;
    case Command::EditConfig: editFile(::core::kSettingsFile); break;
    case Command::EditFavorites: editFile(u"favorites.xml"); break;
    case Command::ReloadConfig: core_.loadSettings(); break;
    case Command::ReloadFavorites:
        core_.favorites().load();
        refresh(RefreshMenus);
        break;
    case Command::Exit: exitProgram(); break;
    case Command::AlwaysOnTop: toggleAlwaysOnTop(); break;
    case Command::Preferences: emit preferencesRequested(); break;
    case Command::Compressor:
        dsp.setCompressor(!dsp.compressor());
        refresh(RefreshMenus);
        break;
    case Command::Separation100:
    case Command::Separation25:
    case Command::Separation50:
    case Command::Separation75:
    case Command::Separation0: {
        static constexpr double kFactors[] = {1.0, 0.25, 0.5, 0.75, 0.0};
        dsp.setSeparation(kFactors[command - Command::Separation100]);
        refresh(RefreshMenus);
        break;
    }
    case Command::ReverseStereo:
        dsp.setSwapChannels(!dsp.swapChannels());
        refresh(RefreshMenus);
        break;
    case Command::AddFavorite: addFavorite(); break;
    case Command::Directory:
        launcher_.openAddress(toQt(directoryStartPage(settings_)));
        break;
    case Command::SingleTrack: {
        RecorderManager& recorder = core_.recorderManager();
        if (recorder.singleTrackMode() == 0) recorder.setSingleTrackMode(1);
        else if (recorder.singleTrackMode() == 1) recorder.setSingleTrackMode(0);
        refresh(RefreshMenus);
        break;
    }
    case Command::OpenRecordingFolder:
        launcher_.openAddress(toQt(fennet::resolveProgramPath(settings_.getString(u"Recording/Path"))));
        break;
    case Command::LogWindow: emit logWindowToggleRequested(); break;
    case Command::About: dialogs_.about(this); break;
    case Command::RestoreTrayIcon: emit trayIconRestoreRequested(); break;
    case Command::ToggleShown: toggleShown(); break;
    case Command::PlayClipboard: playText(trimmedText(clipboardText())); break;
    case Command::CopySourceUrl: copyToClipboard(toQt(core_.sources().currentUrl())); break;
    case Command::CopyStationUrl: copyToClipboard(webSite()); break;
    case Command::CopyStationTitle: copyToClipboard(stationName()); break;
    case Command::CopyTrackTitle: copyToClipboard(trackTitle()); break;
    case Command::CopyMessenger: copyToClipboard(messengerString()); break;
    case Command::CopyPlaylistUrl: copyToClipboard(playlistUrl_); break;
    default: break;
    }
}

void MainWindow::dynamicCommand(int command) {
    if (command < Command::PluginBase) {
        selectLanguage(command - Command::LanguageBase);
    } else if (command < Command::HistoryBase) {
        if (!plugins_) return;
        const int index = (command - Command::PluginBase) / 2;
        if ((command - Command::PluginBase) % 2) plugins_->configure(index);
        else plugins_->toggle(index);
        refresh(RefreshMenus);
    } else if (command < Command::FavoriteBase + 1) {
        playHistoryEntry(command - Command::HistoryBase);
    } else if (command < Command::PresetBase + 1) {
        playFavorite(command - Command::FavoriteBase);
    } else {
        playPreset(command - Command::PresetBase);
    }
}

void MainWindow::play() {
    if (!core_.sources().isEmpty()) {
        lastMessage_.clear();
        core_.player().play();
    } else if (!popupsDisabled()) {
        dialogs_.message(this, DesktopDialogs::Icon::Error, text(u"Main/Message/RavluneError"),
                         text(u"Main/Message/NoSources"));
    }
}

void MainWindow::playText(const QString& address) {
    if (!address.isEmpty()) playDropped({address});
}

void MainWindow::playDropped(const QStringList& sources) {
    meta_.newStation({}, {}, {});
    playlistUrl_.clear();
    lastMessage_.clear();
    if (sources.size() == 1) {
        core_.player().playUrl(fromQt(sources.front()));
        return;
    }
    std::vector<fennet::EString> list;
    for (const QString& source : sources) list.push_back(fromQt(source));
    core_.player().playList(list);
}

void MainWindow::switchRecording() {
    RecorderManager& recorder = core_.recorderManager();
    recorder.setRecording(!recorder.isRecording());
    statusUpdate();
    refresh(RefreshMenus);
    refresh(RefreshButtons);
}

void MainWindow::toggleAlwaysOnTop() {
    settings_.setBool(u"General/AlwaysOnTop", !settings_.getBool(u"General/AlwaysOnTop"));
    applyAlwaysOnTop();
    refresh(RefreshMenus);
}

void MainWindow::addFavorite() {
    auto entry = std::make_unique<StationNode>();
    entry->title = meta_.stationTitle();
    entry->url = meta_.stationUrl();
    entry->sources = {meta_.source()};
    addFavoriteEntry(std::move(entry), this);
}

void MainWindow::addFavoriteEntry(std::unique_ptr<StationNode> entry, QWidget* parent) {
    if (dialogs_.editFavorite(parent, *entry) != 1) return;
    StationList& favorites = core_.favorites();
    favorites.addEntry(std::move(entry));
    favorites.save();
    refresh(RefreshMenus);
}

void MainWindow::playHistoryEntry(int index) {
    const auto entries = core_.history().entries();
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) return;
    const StationHistory::Entry& entry = entries[static_cast<size_t>(index)];
    playlistUrl_.clear();
    lastMessage_.clear();
    meta_.newStation(entry.source, entry.title, entry.url);
    meta_.setStationId(entry.stationId);
    core_.player().playUrl(entry.source);
}

void MainWindow::playFavorite(int number) {
    playlistUrl_.clear();
    lastMessage_.clear();
    const StationNode* node = core_.favorites().findByNumber(number);
    if (!node || node->sources.empty()) return;
    meta_.newStation(node->sources.front(), node->title, node->url);
    core_.player().playList(node->sources);
}

void MainWindow::playPreset(int number) {
    StationList& presets = core_.presets();
    const StationNode* node = presets.findByNumber(number);
    if (!node) return;
    lastMessage_.clear();
    if (const StationNode* category = presets.findParent(number)) {
        std::lock_guard guard(sessionLock_);
        session_.lastPresetCategory = category->title;
    }
    if (node->sources.empty()) return;
    meta_.newStation(node->sources.front(), node->title, node->url);
    meta_.setStationId(node->stationId);
    core_.player().playList(node->sources);
}

void MainWindow::findStation() {
    if (!findDialog_) {
        findDialog_ = std::make_unique<FindStationDialog>(
            core_.language(), std::make_unique<StationDirectory>(settings_, ::core::kUserAgent), this);
        connect(findDialog_.get(), &FindStationDialog::playRequested, this, &MainWindow::playDirectoryStation);
        connect(findDialog_.get(), &FindStationDialog::addRequested, this, [this](const DirectoryStation& station) {
            addFavoriteEntry(presetOf(station), findDialog_.get()); // the favourites keep no station id
        });
    }
    findDialog_->show();
    findDialog_->raise();
    findDialog_->activateWindow();
}

void MainWindow::playDirectoryStation(const DirectoryStation& station) {
    lastMessage_.clear();
    meta_.newStation(station.stream, station.name, station.homepage);
    meta_.setStationId(station.id);
    core_.player().playList({station.stream});
}

void MainWindow::selectLanguage(int index) {
    const bool known = index >= 0 && static_cast<size_t>(index) < languages_.size();
    core_.selectLanguage(known ? languages_[static_cast<size_t>(index)] : LanguageListEntry{});
}

void MainWindow::editFile(const char16_t* name) {
    const QString path = toQt(fennet::resolveProgramPath(name));
    launcher_.startCommand(toQt(settings_.getString(u"General/Editor")) + QStringLiteral(" \"") + path + u'"');
}

QString MainWindow::messengerString() const {
    const std::pair<QString, QString> fields[] = {
        {QStringLiteral("%title%"), stationName()},
        {QStringLiteral("%url%"), webSite()},
        {QStringLiteral("%track%"), trackTitle()},
        {QStringLiteral("%source%"), toQt(meta_.source())},
        {QStringLiteral("%version%"), programTitle()},
        {QStringLiteral("%time%"), secondValue()},
        {QStringLiteral("%tracktime%"), trackTime()},
    };
    // One field after the other, each scanning the text left to right and going on after what it
    // inserted, so an inserted text is never scanned by the same field again.
    QString result = toQt(settings_.getString(u"General/IRCString"));
    for (const auto& [field, value] : fields) {
        for (qsizetype at = result.indexOf(field); at >= 0; at = result.indexOf(field, at + value.size()))
            result.replace(at, field.size(), value);
    }
    return result;
}

} // namespace UI
