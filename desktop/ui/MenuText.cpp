#include "ui/MenuText.h"

#include <QAction>
#include <QMenu>

namespace UI {

QString menuEscaped(const QString& name) {
    QString escaped = name;
    escaped.replace(u'&', QStringLiteral("&&"));
    return escaped;
}

QString historyLabel(int index, const QString& name) {
    QString shown = name.size() > kHistoryNameLength ? name.left(kHistoryNameLength) + QStringLiteral("...") : name;
    return QStringLiteral("&%1. %2").arg(QChar(u'a' + index % 26), menuEscaped(shown));
}

QString categoryTitle(const QString& name, int first, int last, int count) {
    const QString escaped = menuEscaped(name);
    if (count <= kCategoryChunk) return escaped;
    return QStringLiteral("%1 [%2-%3]").arg(escaped).arg(first).arg(last);
}

QAction* addCommand(QMenu* menu, const QString& label, int command, std::optional<bool> checked) {
    QAction* action = menu->addAction(label);
    action->setData(command);
    if (checked) {
        action->setCheckable(true);
        action->setChecked(*checked);
    }
    return action;
}

} // namespace UI
