#include "ui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QVBoxLayout>
#include <QWindow>
#include <QContextMenuEvent>

#include "bridge/CoreBridge.h"
#include "bridge/QtText.h"
#include "meta/MetaManager.h"
#include "recorder/RecorderManager.h"
#include "stations/UpdateSchedule.h"
#include "ui/DesktopDialogs.h"
#include "ui/DesktopLauncher.h"
#include "ui/DropTarget.h"
#include "ui/ProgramTitle.h"
#include "ui/ElidedLabel.h"
#include "ui/FindStationDialog.h"
#include "ui/LinkLabel.h"
#include "ui/StatusParts.h"

namespace UI {
namespace {

constexpr int kWidth = 380;
constexpr int kMinHeight = 218;
constexpr int kPeakInterval = 15;
constexpr int kStatusInterval = 500;
// Buttons in the order they stand in the window.
constexpr std::array<int, 6> kButtonCommands = {Command::Previous, Command::Play, Command::Stop,
                                                Command::Next,     Command::Record, Command::Mute};

} // namespace

MainWindow::MainWindow(RavluneCore& core, MetaManager& meta, CoreBridge& bridge, DesktopDialogs& dialogs,
                       DesktopLauncher& launcher, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      core_(core), settings_(core.settings()), meta_(meta), bridge_(bridge), dialogs_(dialogs),
      launcher_(launcher), languages_(RavluneCore::languageList()) {
    setWindowTitle(programTitle());
    buildWidgets();
    new DropTarget(this, [this](const QStringList& sources) { playDropped(sources); });

    connect(&bridge_, &CoreBridge::stateChanged, this, [this](int state) { handleMessage(UM_STATE, state); });
    connect(&bridge_, &CoreBridge::actionArrived, this, &MainWindow::onAction);
    connect(&bridge_, &CoreBridge::metaEvent, this, &MainWindow::onMeta);
    connect(&bridge_, &CoreBridge::recorderEvent, this, &MainWindow::onRecorder);
    peakTimer_.setInterval(kPeakInterval);
    statusTimer_.setInterval(kStatusInterval);
    connect(&peakTimer_, &QTimer::timeout, this, [this] { handleMessage(UM_PEAK_TICK, 0); });
    connect(&statusTimer_, &QTimer::timeout, this, [this] { handleMessage(UM_STATUS_TICK, 0); });

    settings_.registerConfigurable(this);
    readSession(settings_);
    placeWindow();
    streamTypeUpdate();
    applySettings(); // builds the menus too
}

MainWindow::~MainWindow() {
    findDialog_.reset(); // its search ends before the window goes
    peakTimer_.stop();
    statusTimer_.stop();
    disconnect(&bridge_, nullptr, this, nullptr);
    setNowPlaying({});
    settings_.unregisterConfigurable(this);
    writeConfig(settings_);
}

void MainWindow::buildWidgets() {
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    // The meter's corner sits at (6, 8) of the client area.
    row->setContentsMargins(6, 8, 6, 4);
    row->setSpacing(6);

    meter_ = new PeakMeter(central);
    meter_->setLevelSource([this](double& left, double& right) { return readLevels(left, right); });
    row->addWidget(meter_, 0, Qt::AlignTop);

    volume_ = new QSlider(Qt::Vertical, central);
    volume_->setRange(0, 20);
    volume_->setInvertedAppearance(true); // 0 at the top is the loudest
    volume_->setInvertedControls(true);
    volume_->setPageStep(2);
    volume_->setTickPosition(QSlider::TicksRight);
    volume_->setTickInterval(5);
    volume_->setFixedHeight(PeakMeter::kHeight);
    connect(volume_, &QSlider::valueChanged, this, &MainWindow::volumeMoved);
    row->addWidget(volume_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    infoBox_ = new QGroupBox(central);
    auto* info = new QVBoxLayout(infoBox_);
    info->setContentsMargins(8, 4, 8, 6);
    info->setSpacing(2);
    stationLine_ = new ElidedLabel(infoBox_);
    QFont bold = stationLine_->font();
    bold.setBold(true);
    stationLine_->setFont(bold);
    linkLine_ = new LinkLabel(infoBox_);
    linkLine_->setOpener([this](const QString& address) { launcher_.openAddress(address); });
    titleLine_ = new ElidedLabel(infoBox_);
    typeLine_ = new ElidedLabel(infoBox_);
    info->addWidget(stationLine_);
    info->addWidget(linkLine_, 0, Qt::AlignLeft);
    info->addWidget(titleLine_);
    info->addWidget(typeLine_);
    column->addWidget(infoBox_);

    playBox_ = new QGroupBox(central);
    auto* buttons = new QHBoxLayout(playBox_);
    buttons->setContentsMargins(8, 4, 8, 6);
    buttons->setSpacing(4);
    for (size_t i = 0; i < kButtonCommands.size(); ++i) {
        const int command = kButtonCommands[i];
        auto* b = new QPushButton(playBox_);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
        const bool arrow = command == Command::Previous || command == Command::Next;
        b->setSizePolicy(arrow ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (arrow) b->setFixedWidth(28);
        connect(b, &QPushButton::clicked, this, [this, command] { onCommand(command); });
        buttons->addWidget(b);
        buttons_[i] = b;
    }
    column->addWidget(playBox_);
    column->addStretch(1);
    row->addLayout(column, 1);
    setCentralWidget(central);

    status_ = new StatusParts(this);
    setStatusBar(status_);
    setStatus(0, u' ' + text(u"Main/Status/Idling"));

    // Until the first menu build.
    auto* loading = new QMenuBar(this);
    loading->setNativeMenuBar(false);
    QAction* placeholder = loading->addAction(QStringLiteral("Loading.."));
    placeholder->setData(static_cast<int>(Command::Loading));
    placeholder->setEnabled(false);
    setMenuBar(loading);

    const double volume = settings_.getInt(u"Session/Volume") / 100.0 * 20;
    {
        const QSignalBlocker quiet(volume_);
        volume_->setValue(static_cast<int>(20 - volume));
    }
    button(Command::Play)->setEnabled(true);
    button(Command::Stop)->setEnabled(false);
    button(Command::Mute)->setEnabled(true);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { onCommand(Command::Close); });

    setFixedWidth(kWidth);
    setMinimumHeight(kMinHeight);
    resize(kWidth, std::max(kMinHeight, sizeHint().height()));
}

QPushButton* MainWindow::button(int command) const {
    for (size_t i = 0; i < kButtonCommands.size(); ++i)
        if (kButtonCommands[i] == command) return buttons_[i];
    return nullptr;
}

void MainWindow::post(WindowMessage message, int parameter) {
    QMetaObject::invokeMethod(this, [this, message, parameter] { handleMessage(message, parameter); },
                              Qt::QueuedConnection);
}

void MainWindow::handleMessage(int message, int parameter) {
    switch (message) {
    case UM_SETTINGS_CHANGED:
        settings_.readConfigurables();
        core_.saveSettings();
        break;
    case UM_REFRESH: refresh(parameter); break;
    case UM_STATE: onState(parameter); break;
    case UM_STREAM_TYPE: streamTypeUpdate(); break;
    case UM_TITLE_CHANGED: titleChanged(); break;
    case UM_PEAK_TICK: meter_->update(); break;
    case UM_STATUS_TICK: statusUpdate(); break;
    case UM_LOG_SNAPPED:
    case UM_LOG_UNSNAPPED: {
        std::lock_guard guard(sessionLock_);
        session_.logSnapped = message == UM_LOG_SNAPPED;
        break;
    }
    default: break;
    }
}

void MainWindow::readSession(fennet::EConfig& config) {
    // Read before taking sessionLock_: the store's lock is never taken while holding it.
    const auto [x, y] = config.getPoint(u"Session/Position");
    fennet::EString category = config.getString(u"Session/History/LastPresetCategory");
    const bool snapped = config.getBool(u"Session/LogSnapped");
    std::lock_guard guard(sessionLock_);
    session_.position = {x, y};
    session_.lastPresetCategory = std::move(category);
    session_.logSnapped = snapped;
}

void MainWindow::readConfig(fennet::EConfig& config) {
    readSession(config);
    // Called with the store's lock held: the refresh reads the history, the metadata and the
    // player, whose locks may be held by threads that wait for the store, so it runs afterwards,
    // on the window thread.
    QMetaObject::invokeMethod(this, &MainWindow::applySettings, Qt::QueuedConnection);
}

void MainWindow::writeConfig(fennet::EConfig& config) {
    SessionValues values;
    {
        std::lock_guard guard(sessionLock_);
        values = session_;
    }
    config.setBool(u"Session/LogSnapped", values.logSnapped);
    config.setPoint(u"Session/Position", values.position.x(), values.position.y());
    config.setString(u"Session/History/LastPresetCategory", values.lastPresetCategory);
}

void MainWindow::applySettings() {
    meter_->setColours({settings_.getColor(u"PeakMeter/ColorA"), settings_.getColor(u"PeakMeter/ColorB"),
                        settings_.getColor(u"PeakMeter/ColorC")});
    meterFollowsVolume_ = settings_.getBool(u"PeakMeter/AdjustByVolume");
    applyAlwaysOnTop();
    if (playlistUrl_.isEmpty()) playlistUrl_ = toQt(meta_.source());
    refresh(RefreshAll);
    meterTimerSetup();
    statusUpdate();
}

void MainWindow::applyAlwaysOnTop() {
    const bool onTop = settings_.getBool(u"General/AlwaysOnTop");
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown) show(); // changing the flags hides the window
}

void MainWindow::placeWindow() {
    QPoint at;
    {
        std::lock_guard guard(sessionLock_);
        at = session_.position;
    }
    if (at.x() < -100 || at.y() < -100) {
        const QRect desktop = (screen() ? screen() : QGuiApplication::primaryScreen())->geometry();
        at = {desktop.width() / 2 - width() / 2, desktop.height() / 2 - height() / 2};
    }
    move(at);
}

void MainWindow::askFirstStartQuestions() {
    if (!settings_.getBool(u"General/LanguageSelected")) {
        settings_.setBool(u"General/LanguageSelected", true);
        QStringList names;
        for (const LanguageListEntry& entry : languages_) names << toQt(entry.name);
        const int chosen = dialogs_.chooseLanguage(this, names);
        if (chosen != -1) selectLanguage(chosen);
    }
    askAboutUpdatesOnce(settings_, [this] {
        return dialogs_.askYesNo(this, QStringLiteral("Auto Updates"), text(u"AutoUpdate/StartupQuestion"));
    });
}

bool MainWindow::logSnapped() const {
    std::lock_guard guard(sessionLock_);
    return session_.logSnapped;
}

void MainWindow::setLogWindowShown(bool shown) {
    if (shown == logShown_) return;
    logShown_ = shown;
    post(UM_REFRESH, RefreshMenus);
}

void MainWindow::showWindow() {
    visibility_ = Visible;
    emit windowShown();
    showNormal();
    raise();
    activateWindow();
    meterTimerSetup();
    refresh(RefreshIcon);
}

void MainWindow::hideToTray() {
    visibility_ = HiddenToTray;
    emit hidingToTray();
    showMinimized();
    hide();
    meterTimerSetup();
    refresh(RefreshIcon);
}

void MainWindow::toggleShown() {
    if (visibility_ != Visible) showWindow();
    else hideToTray();
}

void MainWindow::restoreAndCentre() {
    showNormal();
    raise();
    activateWindow();
    {
        std::lock_guard guard(sessionLock_);
        session_.position = {-32000, -32000};
    }
    placeWindow();
    refresh(RefreshAll);
    meterTimerSetup();
}

void MainWindow::exitProgram() {
    if (core_.player().getState() != Player::Stopped && core_.recorderManager().isRecording() &&
        !dialogs_.askYesNo(this, QStringLiteral("Warning"), text(u"Main/Text/ExitWhileRecording")))
        return;
    emit exitRequested();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing is a command: it hides to the tray or exits, and the exit quits the application.
    event->ignore();
    onCommand(Command::Close);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    if (isMinimized()) {
        if (visibility_ != Visible) return;
        if (settings_.getBool(u"General/TrayOnMinimize")) {
            // Hiding from inside the state change would be undone by the minimise still running.
            QMetaObject::invokeMethod(this, &MainWindow::hideToTray, Qt::QueuedConnection);
            return;
        }
        visibility_ = Minimised;
        meterTimerSetup();
    } else if (visibility_ != Visible && isVisible()) {
        visibility_ = Visible;
        meterTimerSetup();
    }
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (visibility_ != Visible || !isVisible()) return;
    const QPoint at = pos();
    if (at.x() <= -100 || at.y() <= -100) return;
    QPoint from;
    {
        std::lock_guard guard(sessionLock_);
        from = session_.position;
        session_.position = at;
    }
    if (from.x() > -100 && from.y() > -100 && from != at) emit movedBy(at - from);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    // Any point of the window's background drags it (the window system moves it, Wayland too).
    if (event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QMainWindow::mousePressEvent(event);
}

} // namespace UI
