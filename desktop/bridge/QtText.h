#pragma once
// Text between the core's UTF-16 strings and Qt's; both are UTF-16, so nothing is lost either way.

#include <QString>

#include "fennet/EString.h"

inline QString toQt(const fennet::EString& text) {
    return QString::fromUtf16(text.str().data(), static_cast<qsizetype>(text.str().size()));
}

inline fennet::EString fromQt(const QString& text) {
    return fennet::EString(std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                                          static_cast<size_t>(text.size())));
}
