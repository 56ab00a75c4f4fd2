#include "ui/TrayTexts.h"

#include "player/PlayerTypes.h"
#include "ui/ProgramTitle.h"

namespace UI {

QString cutText(const QString& text, int length) {
    if (text.size() <= length) return text;
    if (length > 0 && text.at(length - 1).isHighSurrogate()) --length;
    return text.left(length);
}

TrayTexts trayTexts(int playerState, const QString& track, const QString& station) {
    TrayTexts texts{programTitle(), {}, {}};
    if (playerState == Player::Buffering || playerState == Player::Playing) {
        if (!track.isEmpty()) texts = {track, station.isEmpty() ? programTitle() : station, track};
        else if (!station.isEmpty()) texts = {station, programTitle(), station};
    }
    return {cutText(texts.tooltip, kTooltipLength), cutText(texts.balloonTitle, kBalloonTitleLength),
            cutText(texts.balloonText, kBalloonTextLength)};
}

} // namespace UI
