#pragma once
// The colour, file and folder choosers the preferences open, behind one seam: the program shows
// Qt's dialogs (QtPreferenceChoosers), tests answer without a modal loop.
//
// Threads: window thread only. Each call returns once the user has chosen; nothing means cancelled.

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

namespace UI {

class PreferenceChoosers {
public:
    // What a file chooser offers: images Qt can read (the application icon), executable files
    // (the file editor) or language files "lang.*.xml".
    enum class FileKind { Icon, Executable, Language };

    virtual ~PreferenceChoosers() = default;
    virtual std::optional<QColor> colour(QWidget* parent, const QColor& current) = 0;
    // startFolder may be empty (the chooser's own default).
    virtual std::optional<QString> file(QWidget* parent, FileKind kind, const QString& startFolder) = 0;
    virtual std::optional<QString> folder(QWidget* parent, const QString& title, const QString& startFolder) = 0;
};

class QtPreferenceChoosers : public PreferenceChoosers {
public:
    std::optional<QColor> colour(QWidget* parent, const QColor& current) override;
    std::optional<QString> file(QWidget* parent, FileKind kind, const QString& startFolder) override;
    std::optional<QString> folder(QWidget* parent, const QString& title, const QString& startFolder) override;
};

} // namespace UI
