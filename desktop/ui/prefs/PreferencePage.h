#pragma once
// Builds one page of the preferences into its tab and binds every control to its setting in the
// working copy. Each control is named after its setting (object name = the key, browse buttons
// "browse:" + the key), so tests and the tab order can find them. Lives only while a page is built:
// the bindings hold the dialog and the copy, which own and outlive the controls.

#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

#include "fennet/EConfig.h"

class QBoxLayout;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace UI {

class DesktopLauncher;
class PreferencesDialog;

class PreferencePage {
public:
    PreferencePage(PreferencesDialog& dialog, fennet::EConfig& copy, QWidget* page);

    void buildGeneral();
    void buildMore();
    void buildRecording(DesktopLauncher& launcher);
    void buildEncoding();
    void buildAdvanced(const QStringList& devices);

private:
    QGroupBox* group(QBoxLayout* into, const QString& title);
    QCheckBox* check(const char16_t* key, const QString& caption);
    QLineEdit* textEdit(const char16_t* key);
    // An int setting shown in `unit`s of its stored value (kilobytes of a byte count: 1024);
    // `snap`, when given, turns what was typed (times the unit) into the value stored.
    QLineEdit* numberEdit(const char16_t* key, int32_t unit = 1, int32_t (*snap)(int64_t) = nullptr);
    QPushButton* colourButton(const char16_t* key, const QString& caption);
    // A group with the text edit of a pattern and a table of its tokens and what each stands for.
    QVBoxLayout* patternGroup(QBoxLayout* into, const QString& title, const char16_t* key,
                              std::initializer_list<std::pair<const char*, const char*>> tokens);
    // A text edit with a "..." button after it in a row of grid; the button runs browse with the
    // edit's text and stores what it returns.
    QLineEdit* browsedEdit(QGridLayout* grid, int row, const QString& label, const char16_t* key,
                           const std::function<std::optional<QString>(const QString& current)>& browse);
    // Stores text in the copy, shows it in edit and marks the change.
    void chosen(QLineEdit* edit, const char16_t* key, const QString& text);

    PreferencesDialog& dialog_;
    fennet::EConfig& copy_;
    QWidget* page_;
};

// The bit rate the encoder is set to for a typed number (invalid and negative numbers read as 0).
int32_t encodingBitrate(int64_t typed);
// "(1,3)": the 1-based positions of the selected rows, ascending; "()" when none is selected.
QString deviceListText(const std::vector<int>& selectedRows);
// The rows Sound/PlayOnDevices selects: each number n of the text selects row n - 1.
std::vector<int> selectedDeviceRows(const QString& text, int rowCount);

} // namespace UI
