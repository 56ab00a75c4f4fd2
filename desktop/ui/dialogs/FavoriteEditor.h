#pragma once
// "Add station to favorites": title, web site and source of one favourite; Title and Source must
// not be blank. Window thread only.

#include <QDialog>

class QLineEdit;
struct StationNode;

namespace UI {

class DesktopDialogs;

class FavoriteEditor : public QDialog {
    Q_OBJECT
public:
    // Fills the fields from entry; boxes shows the blank-field warning.
    FavoriteEditor(QWidget* parent, StationNode& entry, DesktopDialogs& boxes);
    QLineEdit* titleEdit() const { return title_; }
    QLineEdit* siteEdit() const { return site_; }
    QLineEdit* sourceEdit() const { return source_; }
    // Confirms: with Title and Source filled the entry takes the three fields (one source) and the
    // dialog ends with 1; otherwise the warning is shown and the dialog stays open.
    void confirm();
    // Runs modally: 1 accepted, 2 cancelled, 0 closed.
    int run();

private:
    StationNode& entry_;
    DesktopDialogs& boxes_;
    QLineEdit* title_;
    QLineEdit* site_;
    QLineEdit* source_;
};

} // namespace UI
