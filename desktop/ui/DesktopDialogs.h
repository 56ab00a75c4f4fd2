#pragma once
// The modal questions, message boxes and small dialogs the main window asks for, behind one seam:
// the program shows real dialogs (QtDialogs), tests answer them without a modal loop.
//
// Threads: window thread only. Each call returns once the user has answered.

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;
struct StationNode;

namespace UI {

class DesktopDialogs {
public:
    enum class Icon { Information, Warning, Error };

    virtual ~DesktopDialogs() = default;

    // A box with an OK button; a null parent gives a box without owner.
    virtual void message(QWidget* parent, Icon icon, const QString& caption, const QString& text) = 0;
    // Yes/No; true only for Yes.
    virtual bool askYesNo(QWidget* parent, const QString& caption, const QString& text) = 0;
    // An information box with OK and Cancel; true only for OK.
    virtual bool askOkCancel(QWidget* parent, const QString& caption, const QString& text) = 0;
    // The chosen position in names, or -1 when cancelled or closed.
    virtual int chooseLanguage(QWidget* parent, const QStringList& names) = 0;
    // Edits the entry in place: 1 when accepted (name, web site and one source set), 2 when
    // cancelled, 0 when the window was closed; the entry is unchanged unless 1.
    virtual int editFavorite(QWidget* parent, StationNode& entry) = 0;
    // The address the user confirmed, or nothing when cancelled.
    virtual std::optional<QString> openUrl(QWidget* parent) = 0;
    virtual void about(QWidget* parent) = 0;
};

} // namespace UI
