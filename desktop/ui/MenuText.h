#pragma once
// Texts of generated menu items. Menus read "&" as a mnemonic marker, so names shown in them have it
// doubled.

#include <QString>

namespace UI {

inline constexpr int kHistoryNameLength = 35;
inline constexpr int kCategoryChunk = 50;

QString menuEscaped(const QString& name);
// "&a. Name" for entry 0, "&b. ..." for 1, and from the 27th on the letters start again; names
// longer than 35 characters are cut to 35 and "..." follows.
QString historyLabel(int index, const QString& name);
// The sub-menu of children first..last (1-based) of a category with `count` children.
QString categoryTitle(const QString& name, int first, int last, int count);

} // namespace UI
