#pragma once
// Texts of generated menu items. Menus read "&" as a mnemonic marker, so names shown in them have it
// doubled.

#include <QString>

#include <optional>

class QAction;
class QMenu;

namespace UI {

inline constexpr int kHistoryNameLength = 35;
inline constexpr int kCategoryChunk = 50;

QString menuEscaped(const QString& name);
// "&a. Name" for entry 0, "&b. ..." for 1, and from the 27th on the letters start again; names
// longer than 35 characters are cut to 35 and "..." follows.
QString historyLabel(int index, const QString& name);
// The sub-menu of children first..last (1-based) of a category with `count` children.
QString categoryTitle(const QString& name, int first, int last, int count);
// Adds an item that carries its command number as its data; checkable when `checked` is given.
QAction* addCommand(QMenu* menu, const QString& label, int command, std::optional<bool> checked = {});

} // namespace UI
