#pragma once
// Text exchange with other programs through the clipboard: Unicode text in, Unicode text out.
// Window thread only.

#include <QString>

namespace UI {

// The clipboard's text, or an empty text when it holds none.
QString clipboardText();
// Puts the text on the clipboard (an empty text too).
void copyToClipboard(const QString& text);
// The text without " \t\n\r" at either end (other white space stays).
QString trimmedText(const QString& text);

} // namespace UI
