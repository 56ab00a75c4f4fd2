#include "ui/ClipboardText.h"

#include <QClipboard>
#include <QGuiApplication>

#include "bridge/QtText.h"

namespace UI {

QString clipboardText() { return QGuiApplication::clipboard()->text(); }

void copyToClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

QString trimmedText(const QString& text) { return toQt(fromQt(text).trimmed()); }

} // namespace UI
