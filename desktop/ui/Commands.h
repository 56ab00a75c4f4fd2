#pragma once
// The main window's command numbers (every button, menu item and dialog action ends in one of them,
// handled by MainWindow::onCommand) and the messages it queues to itself.

namespace UI {

namespace Command {
enum : int {
    Close = 2,
    Play = 1002,
    Stop = 1003,
    Mute = 1008,
    Previous = 1022,
    Record = 1047,
    Next = 1054,
    RestoreAndCentre = 5130,
    OpenUrl = 5131,
    UpdatePresets = 5132,
    EditConfig = 5133,
    EditFavorites = 5134,
    ReloadConfig = 5136,
    ReloadFavorites = 5137,
    Exit = 5141,
    AlwaysOnTop = 5142,
    Preferences = 5143,
    Compressor = 5144,
    Separation100 = 5145,
    Separation25 = 5146,
    Separation50 = 5147,
    Separation75 = 5148,
    Separation0 = 5149,
    ReverseStereo = 5150,
    AddFavorite = 5151,
    Directory = 5153,
    SingleTrack = 5154,
    OpenRecordingFolder = 5155,
    LogWindow = 5156,
    About = 5157,
    RestoreTrayIcon = 5158,
    ToggleShown = 5159,
    PlayText = 5160,
    PlayClipboard = 5161,
    CopySourceUrl = 5162,
    CopyStationUrl = 5163,
    CopyStationTitle = 5164,
    CopyTrackTitle = 5165,
    CopyMessenger = 5166,
    CopyPlaylistUrl = 5167,
    FindStation = 5168,
    StaticFirst = 5130,
    LanguageBase = 5376, // + index in the language list
    PluginBase = 5632,   // + 2 i toggles plug-in i, + 2 i + 1 configures it
    HistoryBase = 5888,  // + index in the station history
    FavoriteBase = 9216, // + favourite number
    PresetBase = 13312,  // + preset number
    Loading = 0x400,     // the placeholder menu item before the first menu build
};
} // namespace Command

// Messages the window queues to itself, handled in order on its thread.
enum WindowMessage : int {
    UM_TRAY_NOTIFY = 0x1400,
    UM_SETTINGS_CHANGED = 0x1401,
    UM_REFRESH = 0x1403,
    UM_STATE = 0x1404,
    UM_STREAM_TYPE = 0x1405,
    UM_TITLE_CHANGED = 0x1406,
    UM_PEAK_TICK = 0x1407,
    UM_STATUS_TICK = 0x1408,
    UM_LOG_SNAPPED = 0x1434,
    UM_LOG_UNSNAPPED = 0x1435,
};

// What UM_REFRESH renews: everything, the buttons, the titles, the icon and tray, the menus.
enum RefreshPart : int { RefreshAll = 0, RefreshButtons = 1, RefreshTitles = 2, RefreshIcon = 3, RefreshMenus = 4 };

} // namespace UI
