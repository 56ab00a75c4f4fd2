#include "ui/TrayIcon.h"

#include <QFileInfo>
#include <QPixmap>

#include "bridge/CoreBridge.h"
#include "bridge/QtText.h"
#include "core/RavluneCore.h"
#include "meta/MetaManager.h"
#include "player/ControlInterface.h"
#include "recorder/RecorderManager.h"
#include "recorder/RecorderObserver.h"
#include "ui/AppIcons.h"
#include "ui/Commands.h"
#include "ui/MainWindow.h"
#include "ui/MenuText.h"
#include "ui/ProgramTitle.h"
#include "ui/TrayTexts.h"

namespace UI {
namespace {

constexpr int kBalloonMs = 10000;

} // namespace

TrayIcon::TrayIcon(RavluneCore& core, MetaManager& meta, CoreBridge& bridge, MainWindow& window)
    : core_(core), meta_(meta), window_(window), tooltip_(programTitle()) {
    // The icon is set by the first refreshIcon(), which its owner calls at once.
    tray_.setToolTip(tooltip_);
    tray_.setContextMenu(&menu_);
    connect(&menu_, &QMenu::aboutToShow, this, &TrayIcon::rebuildMenu);
    connect(&menu_, &QMenu::triggered, this, [this](QAction* action) {
        const int command = action->data().toInt();
        // The command may rebuild this menu: it runs once the menu has let go of the action.
        if (command) QMetaObject::invokeMethod(&window_, [this, command] { window_.onCommand(command); }, Qt::QueuedConnection);
    });
    connect(&tray_, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
    connect(&bridge, &CoreBridge::recorderEvent, this, &TrayIcon::onRecorder);
    rebuildMenu();
}

TrayIcon::~TrayIcon() { removeIcon(); }

QString TrayIcon::text(const char16_t* key) const { return toQt(core_.language().getString(key)); }

void TrayIcon::addIcon() {
    if (!shown_) {
        tray_.setToolTip(tooltip_);
        tray_.show();
    }
    shown_ = true;
}

void TrayIcon::removeIcon() {
    if (shown_) tray_.hide();
    shown_ = false;
}

void TrayIcon::restoreIcon() {
    removeIcon();
    addIcon();
}

void TrayIcon::refreshIcon() {
    QString path = toQt(core_.settings().getString(u"General/IconPath"));
    // A path that names no readable image falls back to our own icon, quietly.
    if (!path.isEmpty() && (!QFileInfo(path).isFile() || QPixmap(path).isNull())) path.clear();
    if (!iconChosen_ || path != iconPath_) {
        iconChosen_ = true;
        iconPath_ = path;
        recording_ = false;
        const QIcon icon = path.isEmpty() ? applicationIcon() : QIcon(path);
        tray_.setIcon(icon);
        window_.setWindowIcon(icon);
    }
    if (core_.settings().getBool(u"General/PersistentTrayIcon") || window_.visibility() == MainWindow::HiddenToTray)
        addIcon();
    else removeIcon();
}

void TrayIcon::onRecorder(int event) {
    // A custom icon stays whatever the recorder does.
    if (!iconPath_.isEmpty()) return;
    const bool recording = event == RecorderObserver::FileOpened;
    if (recording == recording_) return;
    recording_ = recording;
    tray_.setIcon(recording ? recordingIcon() : applicationIcon());
}

void TrayIcon::updateNotices() {
    const bool balloons = core_.settings().getBool(u"General/BalloonTooltip");
    const TrayTexts texts = trayTexts(core_.player().getState(), toQt(meta_.trackTitle()), toQt(meta_.stationTitle()));
    tooltip_ = texts.tooltip;
    if (!shown_) return;
    tray_.setToolTip(tooltip_);
    if (!balloons) return;
    balloonTitle_ = texts.balloonTitle;
    balloonText_ = texts.balloonText;
    // The notification service shows it; an empty text has nothing to show.
    if (!balloonText_.isEmpty()) {
        tray_.showMessage(balloonTitle_, balloonText_, QSystemTrayIcon::Information, kBalloonMs);
        ++balloons_;
    }
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) window_.toggleShown();
}

void TrayIcon::rebuildMenu() {
    menu_.clear();
    qDeleteAll(menu_.findChildren<QMenu*>(Qt::FindDirectChildrenOnly));

    const bool visible = window_.visibility() == MainWindow::Visible;
    menu_.setDefaultAction(addCommand(&menu_, text(visible ? u"Main/Text/HideWindow" : u"Main/Text/ShowWindow"),
                                      Command::ToggleShown));
    addCommand(&menu_, text(u"Main/Text/RecoverWindow"), Command::RestoreAndCentre);
    menu_.addSeparator();

    // The menu bar's menus, with the context menu's Clipboard menu before Help.
    QMenu* context = window_.buildContextMenu();
    QMenu* clipboard = nullptr;
    for (QAction* action : context->actions())
        if (action->menu() && action->text() == text(u"Main/TopMenu/Clipboard")) clipboard = action->menu();
    if (clipboard) clipboard->setParent(&menu_, clipboard->windowFlags());
    delete context;
    const QString help = text(u"Main/TopMenu/Help");
    window_.addTopMenus([this, &clipboard, &help](const QString& title) {
        if (title == help && clipboard) {
            menu_.addMenu(clipboard);
            clipboard = nullptr;
        }
        return menu_.addMenu(title);
    });
    if (clipboard) menu_.addMenu(clipboard);
    menu_.addSeparator();

    const bool stopped = core_.player().getState() == Player::Stopped;
    addCommand(&menu_, text(stopped ? u"Main/Buttons/Play" : u"Main/Buttons/Stop"),
               stopped ? Command::Play : Command::Stop);
    addCommand(&menu_, text(core_.player().isMuted() ? u"Main/Buttons/MuteOn" : u"Main/Buttons/MuteOff"), Command::Mute);
    addCommand(&menu_,
               text(core_.recorderManager().isRecording() ? u"Main/RecordingMenu/StopRecording"
                                                          : u"Main/RecordingMenu/BeginRecording"),
               Command::Record);
    menu_.addSeparator();
    addCommand(&menu_, text(u"Main/FileMenu/Exit"), Command::Exit);
}

} // namespace UI
