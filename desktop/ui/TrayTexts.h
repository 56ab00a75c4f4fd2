#pragma once
// What the tray icon's tooltip and balloon say for the player's state and the current titles.

#include <QString>

namespace UI {

inline constexpr int kTooltipLength = 63;
inline constexpr int kBalloonTitleLength = 63;
inline constexpr int kBalloonTextLength = 255;

struct TrayTexts {
    QString tooltip;
    QString balloonTitle;
    QString balloonText; // empty: no balloon
    bool operator==(const TrayTexts&) const = default;
};

// While buffering or playing: the track title (else the station name) as tooltip and balloon
// text, the station name as balloon title when both are known; otherwise the program's title
// and no balloon. Cut to the tray's lengths, never inside a character.
TrayTexts trayTexts(int playerState, const QString& trackTitle, const QString& stationName);

// The first `length` UTF-16 units, one fewer when that would split a surrogate pair.
QString cutText(const QString& text, int length);

} // namespace UI
