#pragma once
// "Open URL": one address edit, filled from the clipboard when that holds a web or stream address.
// Window thread only.

#include <QDialog>

#include <optional>

class QLineEdit;

namespace UI {

class OpenUrlDialog : public QDialog {
    Q_OBJECT
public:
    // What the edit starts with for the clipboard's text: the text without " \t\n\r" at its ends
    // when it then starts with a scheme the player streams (case-sensitive), else nothing.
    static QString prefill(const QString& clipboard);

    explicit OpenUrlDialog(QWidget* parent);
    QLineEdit* edit() const { return edit_; }
    // Runs modally: the edit's text when confirmed (possibly empty), nothing when cancelled.
    std::optional<QString> run();

private:
    QLineEdit* edit_ = nullptr;
};

} // namespace UI
