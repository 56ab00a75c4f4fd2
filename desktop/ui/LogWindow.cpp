#include "ui/LogWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>

#include <ctime>

#include "bridge/CoreBridge.h"
#include "bridge/QtText.h"
#include "core/ProgramInfo.h"
#include "core/RavluneCore.h"
#include "ui/AppIcons.h"
#include "ui/LogSnapping.h"
#include "ui/MenuText.h"

namespace UI {
namespace {

constexpr int kLineHeight = 16;
constexpr int kCentred = -32000;

// Text and background of each colour index.
struct LinePalette {
    QColor text;
    QColor background;
};
const LinePalette kPalette[] = {
    {QColor(0x30, 0x30, 0x30), QColor(0xff, 0xff, 0xff)},
    {QColor(0xc0, 0x30, 0x30), QColor(0xff, 0xff, 0xff)},
    {QColor(0x40, 0x20, 0x20), QColor(0xf4, 0xe6, 0xb5)},
    {QColor(0x70, 0x20, 0x20), QColor(0xef, 0xb5, 0x37)},
};

// Each line on its own background, its text 2 pixels in and vertically centred, on one line;
// a line wider than the window ends in an ellipsis and shows whole as its tool tip.
class LineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const LinePalette& palette = kPalette[index.data(Qt::UserRole).toInt() & 3];
        const QRect area = textArea(option);
        painter->fillRect(option.rect, palette.background);
        painter->setPen(palette.text);
        painter->setFont(option.font);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, area.width()));
    }
    // No width of its own: a line is as wide as the window, whatever its text.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, kLineHeight}; }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (option.fontMetrics.horizontalAdvance(text) > textArea(option).width()) QToolTip::showText(event->globalPos(), text, view);
        else QToolTip::hideText();
        return true;
    }

private:
    static QRect textArea(const QStyleOptionViewItem& option) { return option.rect.adjusted(2, 0, 0, 0); }
};

QString timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S :: ", &local);
    return QString::fromLatin1(stamp);
}

} // namespace

LogWindow::LogWindow(RavluneCore& core, MetaManager& meta, CoreBridge& bridge, QWidget* parent)
    : QWidget(parent, Qt::Window), core_(core), meta_(meta) {
    setWindowTitle(toQt(::core::kProgramName) + QStringLiteral(" Log"));
    setWindowIcon(applicationIcon());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list_ = new QListWidget(this);
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setItemDelegate(new LineDelegate(list_));
    list_->viewport()->installEventFilter(this);
    layout->addWidget(list_);
    resize(420, 240);
    setPositionAndSize(kCentred, kCentred, 0, 0);

    connect(&bridge, &CoreBridge::actionArrived, this, &LogWindow::onAction);
    connect(&bridge, &CoreBridge::stateChanged, this, &LogWindow::onState);
    connect(&bridge, &CoreBridge::metaEvent, this, &LogWindow::onMeta);
    connect(&bridge, &CoreBridge::recorderEvent, this, &LogWindow::onRecorder);
    playerState_ = core_.player().getState();
    chooseFile_ = [](QWidget* owner) {
        QFileDialog dialog(owner, QString(), QString(), QStringLiteral("Text files (*.txt)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front()
                                                                                       : QString();
    };
    core_.settings().registerConfigurable(this);
}

LogWindow::~LogWindow() { core_.settings().unregisterConfigurable(this); }

fennet::EString LogWindow::text(const char16_t* key) const { return core_.language().getString(key); }

void LogWindow::setColour(int index) {
    if (index >= Neutral && index <= Station) colour_.store(index);
}

void LogWindow::addLine(const fennet::EString& message) {
    lines_.post([this, colour = colour_.load(), text = timeStamp() + toQt(message)] {
        auto* item = new QListWidgetItem(text);
        item->setData(Qt::UserRole, colour);
        list_->addItem(item);
        if (shown_) scrollToEnd();
    });
}

void LogWindow::scrollToEnd() { list_->scrollToBottom(); }

QStringList LogWindow::lines() const {
    QStringList result;
    for (int i = 0; i < list_->count(); ++i) result << list_->item(i)->text();
    return result;
}

std::vector<int> LogWindow::lineColours() const {
    std::vector<int> result;
    for (int i = 0; i < list_->count(); ++i) result.push_back(list_->item(i)->data(Qt::UserRole).toInt());
    return result;
}

bool LogWindow::saveToFile(const QString& path) const {
    QByteArray bytes;
    for (int i = 0; i < list_->count(); ++i) bytes += list_->item(i)->text().toUtf8() + '\n';
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void LogWindow::showWindow() {
    shown_ = true;
    rememberGeometry();
    scrollToEnd();
    showNormal();
    raise();
    activateWindow();
    emit shownChanged(true);
}

void LogWindow::hideWindow() {
    shown_ = false;
    rememberGeometry();
    hide();
    emit shownChanged(false);
}

void LogWindow::setOnTop(bool onTop) {
    if (onTop == onTop_) return;
    onTop_ = onTop;
    rememberGeometry();
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible) show(); // changing the flags hides the window
}

void LogWindow::setPositionAndSize(int x, int y, int width, int height) {
    if (width != 0 && height != 0) resize(width, height);
    if (x == kCentred || y == kCentred) {
        const QRect desktop = (screen() ? screen() : QGuiApplication::primaryScreen())->geometry();
        move(desktop.width() / 2 - frameGeometry().width() / 2, desktop.height() / 2 - frameGeometry().height() / 2);
    } else {
        move(x, y);
    }
    rememberGeometry();
}

void LogWindow::rememberGeometry() {
    std::lock_guard guard(geometryLock_);
    geometry_.position = pos();
    geometry_.size = size();
    geometry_.shown = shown_;
    geometry_.onTop = onTop_;
}

void LogWindow::readConfig(fennet::EConfig& config) {
    const bool onTop = config.getBool(u"Session/LogOnTop");
    QMetaObject::invokeMethod(this, [this, onTop] { setOnTop(onTop); }, Qt::QueuedConnection);
}

void LogWindow::writeConfig(fennet::EConfig& config) {
    Geometry now;
    {
        // Copied out: the store takes its own lock, which a save holds while it calls here.
        std::lock_guard guard(geometryLock_);
        now = geometry_;
    }
    config.setPoint(u"Session/LogPosition", now.position.x(), now.position.y());
    config.setPoint(u"Session/LogSize", now.size.width(), now.size.height());
    config.setBool(u"Session/LogWindow", now.shown);
    config.setBool(u"Session/LogOnTop", now.onTop);
}

void LogWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scrollToEnd();
    rememberGeometry();
}

void LogWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (isMinimized()) return;
    rememberGeometry();
    // A move by the window system (its caption dragged) snaps like a drag by the lines.
    if (!dragging_ && isVisible() && canSnap()) {
        const QRect here = frameGeometry();
        const SnapResult snap = snapToMainWindow(here, main_->frameGeometry(), here.topLeft(), {});
        if (snap.rect.topLeft() != here.topLeft()) move(snap.rect.topLeft());
        reportSnapped(snap.snapped);
    }
}

void LogWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    hideWindow();
}

void LogWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter: hideWindow(); break;
    default: QWidget::keyPressEvent(event); break;
    }
}

bool LogWindow::canSnap() const {
    // Wayland keeps global window positions from its clients: there is nothing to snap to.
    return main_ && main_->isVisible() && !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void LogWindow::beginDrag(const QPoint& cursor) {
    dragging_ = true;
    dragStartRect_ = frameGeometry();
    dragStartCursor_ = cursor;
    grabOffset_ = cursor - dragStartRect_.topLeft();
}

void LogWindow::dragTo(const QPoint& cursor) {
    if (!dragging_) return;
    const QRect moved = dragStartRect_.translated(cursor - dragStartCursor_);
    QPoint to = moved.topLeft();
    if (canSnap()) {
        const SnapResult snap = snapToMainWindow(moved, main_->frameGeometry(), cursor, grabOffset_);
        reportSnapped(snap.snapped);
        to = snap.rect.topLeft();
    }
    move(to);
}

void LogWindow::moveAlong(const QPoint& offset) {
    move(pos() + offset);
}

void LogWindow::reportSnapped(bool snapped) {
    if (snapped == snapped_) return;
    snapped_ = snapped;
    emit snappedChanged(snapped);
}

bool LogWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != list_->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            if (windowHandle()) windowHandle()->startSystemMove();
            return true;
        }
        beginDrag(mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseMove:
        if (dragging_) {
            dragTo(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && dragging_) {
            endDrag();
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            endDrag();
            if (isMaximized()) showNormal();
            else showMaximized();
            return true;
        }
        break;
    case QEvent::ContextMenu: {
        QMenu* menu = buildContextMenu();
        raise();
        activateWindow();
        QAction* chosen = menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        const int command = chosen ? chosen->data().toInt() : 0;
        delete menu;
        if (command) onCommand(command);
        return true;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

QMenu* LogWindow::buildContextMenu() {
    auto* menu = new QMenu(this);
    addCommand(menu, QStringLiteral("Always On Top"), OnTop, onTop_);
    addCommand(menu, QStringLiteral("Clear Log"), ClearLog);
    addCommand(menu, QStringLiteral("Save to File"), SaveToFile);
    menu->addSeparator();
    addCommand(menu, QStringLiteral("Close Window"), CloseWindow);
    return menu;
}

void LogWindow::onCommand(int command) {
    switch (command) {
    case CloseWindow:
    case 2: hideWindow(); break;
    case ClearLog:
        list_->clear(); // the pending lines are not in the list yet: they stay
        if (shown_) scrollToEnd();
        break;
    case SaveToFile:
        if (const QString path = chooseFile_ ? chooseFile_(this) : QString(); !path.isEmpty()) saveToFile(path);
        break;
    case OnTop: setOnTop(!onTop_); break;
    default: break;
    }
}

} // namespace UI
