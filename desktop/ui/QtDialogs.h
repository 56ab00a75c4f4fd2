#pragma once
// The program's dialogs: Qt message boxes, the first start's language chooser, the favourite editor,
// the Open URL dialog and the About box. Window thread only.

#include "ui/DesktopDialogs.h"

namespace UI {

class DesktopLauncher;

class QtDialogs : public DesktopDialogs {
public:
    // The About box's links open through launcher, which must outlive this object.
    explicit QtDialogs(DesktopLauncher& launcher) : launcher_(launcher) {}
    void message(QWidget* parent, Icon icon, const QString& caption, const QString& text) override;
    bool askYesNo(QWidget* parent, const QString& caption, const QString& text) override;
    bool askOkCancel(QWidget* parent, const QString& caption, const QString& text) override;
    int chooseLanguage(QWidget* parent, const QStringList& names) override;
    int editFavorite(QWidget* parent, StationNode& entry) override;
    std::optional<QString> openUrl(QWidget* parent) override;
    void about(QWidget* parent) override;

private:
    DesktopLauncher& launcher_;
};

// Message texts keep their line ends as the language files give them ("\r\n", also "\n\r");
// a Qt box wants one "\n" per line.
QString boxText(const QString& text);

} // namespace UI
