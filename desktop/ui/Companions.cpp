#include "ui/Companions.h"

#include "core/ProgramInfo.h"
#include "core/RavluneCore.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/ProgramTitle.h"
#include "ui/TrayIcon.h"

namespace UI {

Companions::Companions(RavluneCore& core, MetaManager& meta, CoreBridge& bridge)
    : core_(core), meta_(meta), bridge_(bridge), log_(std::make_unique<LogWindow>(core, meta, bridge)) {
    log_->setColour(LogWindow::Neutral);
    log_->log(core.language().getString(u"Log/Message/Started"), fromQt(programTitle()));
    const auto [width, height] = core.settings().getPoint(u"Session/LogSize");
    const auto [x, y] = core.settings().getPoint(u"Session/LogPosition");
    log_->setPositionAndSize(x, y, width, height);
    log_->setOnTop(core.settings().getBool(u"Session/LogOnTop"));
}

Companions::~Companions() {
    tray_.reset();
    log_->writeConfig(core_.settings());
    log_->hide();
}

void Companions::attach(MainWindow& window) {
    window_ = &window;
    log_->setMainWindow(&window);
    log_->setSnapped(window.logSnapped());
    connect(log_.get(), &LogWindow::snappedChanged, &window,
            [&window](bool snapped) { window.post(snapped ? UM_LOG_SNAPPED : UM_LOG_UNSNAPPED); });
    connect(log_.get(), &LogWindow::shownChanged, &window, &MainWindow::setLogWindowShown);
    connect(&window, &MainWindow::logWindowToggleRequested, log_.get(), [this] {
        if (log_->isShown()) log_->hideWindow();
        else log_->showWindow();
    });
    connect(&window, &MainWindow::movedBy, log_.get(), [this](const QPoint& offset) {
        if (window_->logSnapped()) log_->moveAlong(offset);
    });
    connect(&window, &MainWindow::hidingToTray, log_.get(), [this] {
        logShownWhenHidden_ = log_->isShown();
        if (window_->logSnapped()) log_->hideWindow();
    });
    connect(&window, &MainWindow::windowShown, log_.get(), [this] {
        if (window_->logSnapped() && logShownWhenHidden_) log_->showWindow();
    });
    attachTray(window);
}

void Companions::attachTray(MainWindow& window) {
    tray_ = std::make_unique<TrayIcon>(core_, meta_, bridge_, window);
    connect(&window, &MainWindow::iconRefreshDue, tray_.get(), &TrayIcon::refreshIcon);
    connect(&window, &MainWindow::noticesDue, tray_.get(), &TrayIcon::updateNotices);
    connect(&window, &MainWindow::trayIconRestoreRequested, tray_.get(), &TrayIcon::restoreIcon);
    // The window's first refresh ran before the tray existed.
    tray_->refreshIcon();
    tray_->updateNotices();
}

void Companions::start() {
    if (core_.settings().getBool(u"Session/LogWindow")) log_->showWindow();
}

} // namespace UI
