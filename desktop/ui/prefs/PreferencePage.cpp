#include "ui/prefs/PreferencePage.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

#include "bridge/QtText.h"
#include "fennet/ProgramPath.h"
#include "recorder/LameWriter.h"
#include "ui/DesktopLauncher.h"
#include "ui/LinkLabel.h"
#include "ui/prefs/PreferenceChoosers.h"
#include "ui/prefs/PreferencesDialog.h"

namespace UI {
namespace {

constexpr int kMaxText = 4095;
constexpr const char16_t* kStrftimeLink = u"https://man7.org/linux/man-pages/man3/strftime.3.html";

// Settings keep colours with red in the low byte.
QColor toColour(uint32_t stored) { return QColor(stored & 0xff, (stored >> 8) & 0xff, (stored >> 16) & 0xff); }
uint32_t fromColour(const QColor& colour) {
    return static_cast<uint32_t>(colour.red()) | static_cast<uint32_t>(colour.green()) << 8 |
           static_cast<uint32_t>(colour.blue()) << 16;
}

QIcon swatch(const QColor& colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    QPainter(&pixmap).drawRect(0, 0, 15, 15);
    return QIcon(pixmap);
}

// Help texts keep the line breaks they are written with, so every page knows its height.
QLabel* note(const QString& text) { return new QLabel(text); }

// The folder of a stored path, resolved against the program's folder; empty for an empty path.
QString folderOf(const QString& stored) {
    if (stored.isEmpty()) return {};
    return QFileInfo(toQt(fennet::resolveProgramPath(fromQt(stored)))).absolutePath();
}

} // namespace

int32_t encodingBitrate(int64_t typed) {
    return LameWriter::snapBitrate(static_cast<uint32_t>(std::clamp<int64_t>(typed, 0, UINT32_MAX)));
}

QString deviceListText(const std::vector<int>& selectedRows) {
    std::vector<int> rows = selectedRows;
    std::sort(rows.begin(), rows.end());
    QStringList numbers;
    for (int row : rows) numbers << QString::number(row + 1);
    return u'(' + numbers.join(u',') + u')';
}

std::vector<int> selectedDeviceRows(const QString& text, int rowCount) {
    std::vector<int> rows;
    static const QRegularExpression separators(QStringLiteral("[ (,)]+"));
    for (const QString& token : text.split(separators, Qt::SkipEmptyParts)) {
        const int n = fennet::EConfig::parseInt(fromQt(token));
        if (n >= 1 && n <= rowCount) rows.push_back(n - 1);
    }
    return rows;
}

PreferencePage::PreferencePage(PreferencesDialog& dialog, fennet::EConfig& copy, QWidget* page)
    : dialog_(dialog), copy_(copy), page_(page) {}

QVBoxLayout* PreferencePage::patternGroup(QBoxLayout* into, const QString& title, const char16_t* key,
                                          std::initializer_list<std::pair<const char*, const char*>> tokens) {
    auto* column = new QVBoxLayout(group(into, title));
    column->addWidget(textEdit(key));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(1);
    int row = 0;
    for (const auto& [token, meaning] : tokens) {
        grid->addWidget(new QLabel(QString::fromLatin1(token)), row, 0);
        grid->addWidget(new QLabel(QString::fromLatin1(meaning)), row++, 1);
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    return column;
}

QGroupBox* PreferencePage::group(QBoxLayout* into, const QString& title) {
    auto* box = new QGroupBox(title, page_);
    into->addWidget(box);
    return box;
}

QCheckBox* PreferencePage::check(const char16_t* key, const QString& caption) {
    auto* box = new QCheckBox(caption, page_);
    box->setObjectName(toQt(key));
    dialog_.bind(key, fennet::EConfig::Bool);
    box->setChecked(copy_.getBool(key));
    PreferencesDialog* dialog = &dialog_;
    fennet::EConfig* copy = &copy_;
    QObject::connect(box, &QCheckBox::toggled, box, [dialog, copy, key](bool on) {
        copy->setBool(key, on);
        dialog->markChanged();
    });
    return box;
}

QLineEdit* PreferencePage::textEdit(const char16_t* key) {
    auto* edit = new QLineEdit(page_);
    edit->setObjectName(toQt(key));
    PreferencesDialog* dialog = &dialog_;
    fennet::EConfig* copy = &copy_;
    QObject::connect(edit, &QLineEdit::textChanged, edit, [dialog, copy, key](const QString& text) {
        copy->setString(key, fromQt(text.left(kMaxText)));
        dialog->markChanged();
    });
    dialog_.bind(key, fennet::EConfig::String);
    edit->setText(toQt(copy_.getString(key)));
    return edit;
}

QLineEdit* PreferencePage::numberEdit(const char16_t* key, int32_t unit, int32_t (*snap)(int64_t)) {
    auto* edit = new QLineEdit(page_);
    edit->setObjectName(toQt(key));
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,10}")), edit));
    edit->setMaximumWidth(90);
    PreferencesDialog* dialog = &dialog_;
    fennet::EConfig* copy = &copy_;
    QObject::connect(edit, &QLineEdit::textChanged, edit, [dialog, copy, key, unit, snap](const QString& text) {
        const int64_t typed = int64_t{fennet::EConfig::parseInt(fromQt(text))} * unit;
        copy->setInt(key, snap ? snap(typed) : static_cast<int32_t>(std::clamp<int64_t>(typed, INT32_MIN, INT32_MAX)));
        dialog->markChanged();
    });
    dialog_.bind(key, fennet::EConfig::Int);
    edit->setText(QString::number(copy_.getInt(key) / unit));
    return edit;
}

QPushButton* PreferencePage::colourButton(const char16_t* key, const QString& caption) {
    dialog_.bind(key, fennet::EConfig::Color);
    auto* button = new QPushButton(swatch(toColour(copy_.getColor(key))), caption, page_);
    button->setObjectName(toQt(key));
    PreferencesDialog* dialog = &dialog_;
    fennet::EConfig* copy = &copy_;
    QObject::connect(button, &QPushButton::clicked, button, [dialog, copy, key, button] {
        const auto chosen = dialog->choosers_.colour(dialog, toColour(copy->getColor(key)));
        if (!chosen) return;
        copy->setColor(key, fromColour(*chosen));
        button->setIcon(swatch(*chosen));
        dialog->markChanged();
    });
    return button;
}

void PreferencePage::chosen(QLineEdit* edit, const char16_t* key, const QString& text) {
    copy_.setString(key, fromQt(text));
    const QSignalBlocker quiet(edit); // the setting is stored already
    edit->setText(text);
    dialog_.markChanged();
}

QLineEdit* PreferencePage::browsedEdit(QGridLayout* grid, int row, const QString& label, const char16_t* key,
                                       const std::function<std::optional<QString>(const QString&)>& browse) {
    QLineEdit* edit = textEdit(key);
    auto* button = new QPushButton(QStringLiteral("..."), page_);
    button->setObjectName(QStringLiteral("browse:") + toQt(key));
    button->setFixedWidth(32);
    if (!label.isEmpty()) grid->addWidget(new QLabel(label, page_), row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(button, row, 2);
    // The builder is gone by the time the button is clicked; copy what the click needs.
    PreferencePage page = *this;
    QObject::connect(button, &QPushButton::clicked, button, [page, edit, key, browse]() mutable {
        if (const auto text = browse(edit->text())) page.chosen(edit, key, *text);
    });
    return edit;
}

void PreferencePage::buildGeneral() {
    auto* layout = new QVBoxLayout(page_);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);

    QGroupBox* window = group(row, QStringLiteral("Main Window"));
    auto* windowColumn = new QVBoxLayout(window);
    const std::pair<const char16_t*, const char*> windowChecks[] = {
        {u"General/AlwaysOnTop", "Always on top"},          {u"General/DisablePopups", "Disable popups"},
        {u"General/PersistentTrayIcon", "Always show tray icon"}, {u"General/TrayOnMinimize", "Minimize to tray"},
        {u"General/TrayOnClose", "Minimize to tray on close"},    {u"General/BalloonTooltip", "Balloon tooltips"}};
    for (const auto& [key, caption] : windowChecks) windowColumn->addWidget(check(key, QString::fromLatin1(caption)));
    windowColumn->addStretch(1);

    QGroupBox* meter = group(row, QStringLiteral("Peakmeter"));
    auto* meterColumn = new QVBoxLayout(meter);
    meterColumn->addWidget(check(u"PeakMeter/Enabled", QStringLiteral("Enabled")));
    meterColumn->addWidget(check(u"PeakMeter/AdjustByVolume", QStringLiteral("Adjust by volume")));
    const std::pair<const char16_t*, const char*> colours[] = {
        {u"PeakMeter/ColorC", "Background color"}, {u"PeakMeter/ColorA", "Top gradient"}, {u"PeakMeter/ColorB", "Bottom gradient"}};
    for (const auto& [key, caption] : colours) meterColumn->addWidget(colourButton(key, QString::fromLatin1(caption)));
    meterColumn->addStretch(1);

    QGroupBox* startup = group(layout, QStringLiteral("Startup"));
    auto* grid = new QGridLayout(startup);
    grid->addWidget(check(u"General/StartHidden", QStringLiteral("Start hidden")), 0, 0);
    grid->addWidget(check(u"General/AutoPlayOnStart", QStringLiteral("Automatically start playback")), 1, 0);
    grid->addWidget(check(u"AutoUpdate/Presets", QStringLiteral("Check for new presets at startup")), 0, 1);
    grid->addWidget(check(u"AutoUpdate/RavluneVersion", QStringLiteral("Check for a new program version")), 1, 1);
    layout->addStretch(1);
}

void PreferencePage::buildMore() {
    auto* layout = new QVBoxLayout(page_);
    QGroupBox* advanced = group(layout, QStringLiteral("Advanced"));
    auto* grid = new QGridLayout(advanced);
    grid->addWidget(new QLabel(QStringLiteral("Max history length"), page_), 0, 0);
    grid->addWidget(numberEdit(u"Session/MaxHistoryLength"), 0, 1, Qt::AlignLeft);
    PreferenceChoosers* choosers = &dialog_.choosers_;
    QWidget* owner = &dialog_;
    browsedEdit(grid, 1, QStringLiteral("File editor"), u"General/Editor", [choosers, owner](const QString&) {
        return choosers->file(owner, PreferenceChoosers::FileKind::Executable, {});
    });
    browsedEdit(grid, 2, QStringLiteral("Application icon"), u"General/IconPath", [choosers, owner](const QString&) {
        return choosers->file(owner, PreferenceChoosers::FileKind::Icon, {});
    });
    // The language chooser starts in the folder of the file set now.
    browsedEdit(grid, 3, QStringLiteral("Language file"), u"General/LanguageFile", [choosers, owner](const QString& current) {
        return choosers->file(owner, PreferenceChoosers::FileKind::Language, folderOf(current));
    });
    grid->addWidget(new QLabel(QStringLiteral("Title character set"), page_), 4, 0);
    auto* charset = new QHBoxLayout;
    charset->addWidget(textEdit(u"Meta/TitleCharset"));
    charset->addWidget(new QLabel(QStringLiteral("\"auto\" or an iconv name (CP1251, ISO-8859-2, ...)"), page_), 1);
    grid->addLayout(charset, 4, 1, 1, 2);

    patternGroup(layout, QStringLiteral("Messenger String"), u"General/IRCString",
                 {{"%title%", "title of the radio station"},
                  {"%url%", "radio station URL"},
                  {"%track%", "formatted track name"},
                  {"%source%", "current playback source"},
                  {"%version%", "the program's name and version"},
                  {"%time%", "time connected"},
                  {"%tracktime%", "time playing the current track"}});
    layout->addStretch(1);
}

void PreferencePage::buildRecording(DesktopLauncher& launcher) {
    auto* layout = new QVBoxLayout(page_);
    QGroupBox* path = group(layout, QStringLiteral("Path to recording folder"));
    auto* pathGrid = new QGridLayout(path);
    PreferenceChoosers* choosers = &dialog_.choosers_;
    QWidget* owner = page_;
    browsedEdit(pathGrid, 0, {}, u"Recording/Path", [choosers, owner](const QString& current) {
        return choosers->folder(owner, QStringLiteral("Please select a folder to store recorded streams in."),
                                toQt(fennet::resolveProgramPath(fromQt(current))));
    });

    QVBoxLayout* patternColumn = patternGroup(layout, QStringLiteral("File pattern"), u"Recording/FilePattern",
                                              {{"%title%", "title of the radio station"},
                                               {"%track%", "formatted track name"},
                                               {"%date%, %time%", "formatted date and time"},
                                               {"%unix%", "Unix time stamp"}});
    patternColumn->addWidget(new QLabel(QStringLiteral("%title%\\%track% creates a folder for each station."), page_));
    patternColumn->addWidget(check(u"Recording/SplitTracks", QStringLiteral("A new file for each track")));
    patternColumn->addWidget(check(u"Recording/WriteTags", QStringLiteral("Write tags into MP3 and AAC files")));

    QGroupBox* formatting = group(layout, QStringLiteral("String formatting"));
    auto* formatGrid = new QGridLayout(formatting);
    formatGrid->addWidget(new QLabel(QStringLiteral("Date"), page_), 0, 0);
    formatGrid->addWidget(textEdit(u"Recording/DateFormat"), 0, 1);
    formatGrid->addWidget(new QLabel(QStringLiteral("Time"), page_), 0, 2);
    formatGrid->addWidget(textEdit(u"Recording/TimeFormat"), 0, 3);
    formatGrid->addWidget(new QLabel(QStringLiteral("Date and time formats are those of strftime:"), page_), 1, 0, 1, 4);
    auto* link = new LinkLabel(page_);
    link->setObjectName(QStringLiteral("strftime"));
    link->setMaximumWidth(QWIDGETSIZE_MAX);
    link->setText(toQt(kStrftimeLink));
    link->setOpener([&launcher](const QString& address) { launcher.openAddress(address); });
    formatGrid->addWidget(link, 2, 0, 1, 4);

    QGroupBox* buffer = group(layout, QStringLiteral("Maximum buffer size"));
    auto* bufferRow = new QHBoxLayout(buffer);
    bufferRow->addWidget(numberEdit(u"Recording/MaxBuffer", 1024)); // stored in bytes
    bufferRow->addWidget(new QLabel(QStringLiteral("Size in kilobytes, 0 to disable recording buffer."), page_), 1);
    layout->addStretch(1);
}

void PreferencePage::buildEncoding() {
    auto* layout = new QVBoxLayout(page_);
    QGroupBox* lame = group(layout, QStringLiteral("Lame options"));
    auto* grid = new QGridLayout(lame);
    grid->addWidget(check(u"Recording/LameEncodeOgg", QStringLiteral("Encode Ogg Vorbis as MP3 (*)")), 0, 0, 1, 2);
    grid->addWidget(check(u"Recording/LameEncodeAac", QStringLiteral("Encode AAC as MP3 (*)")), 1, 0, 1, 2);
    grid->addWidget(check(u"Recording/LameContinuous", QStringLiteral("Continuous Encoding (**)")), 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Encoding Bitrate (***)"), page_), 3, 0);
    grid->addWidget(numberEdit(u"Recording/LameBitrate", 1, &encodingBitrate), 3, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    layout->addWidget(note(QStringLiteral("* Bypass direct stream save")));
    layout->addWidget(note(QStringLiteral("** This will use CPU even when not recording")));
    layout->addWidget(note(QStringLiteral("*** Valid bitrates: 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192,\n"
                                          "224, 256 and 320 kbit/s; 128 is recommended")));
    layout->addStretch(1);
}

void PreferencePage::buildAdvanced(const QStringList& devices) {
    auto* layout = new QVBoxLayout(page_);
    QGroupBox* cards = group(layout, QStringLiteral("Soundcards (requires restart of playback)"));
    auto* cardColumn = new QVBoxLayout(cards);
    auto* list = new QListWidget(page_);
    list->setObjectName(QStringLiteral("Sound/PlayOnDevices"));
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    list->addItems(devices);
    list->setMaximumHeight(90);
    dialog_.bind(u"Sound/PlayOnDevices", fennet::EConfig::String);
    for (int row : selectedDeviceRows(toQt(copy_.getString(u"Sound/PlayOnDevices")), list->count()))
        list->item(row)->setSelected(true);
    PreferencesDialog* dialog = &dialog_;
    fennet::EConfig* copy = &copy_;
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [dialog, copy, list] {
        std::vector<int> rows;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected()) rows.push_back(i);
        copy->setString(u"Sound/PlayOnDevices", fromQt(deviceListText(rows)));
        dialog->markChanged();
    });
    cardColumn->addWidget(list);

    QGroupBox* sound = group(layout, QStringLiteral("Advanced Settings (requires restart of playback)"));
    auto* soundRow = new QHBoxLayout(sound);
    soundRow->addWidget(new QLabel(QStringLiteral("Buffer size (in milliseconds)"), page_));
    soundRow->addWidget(numberEdit(u"Sound/BufferSize"));
    soundRow->addStretch(1);

    QGroupBox* proxy = group(layout, QStringLiteral("Proxy support (address and port, may require restart)"));
    auto* proxyGrid = new QGridLayout(proxy);
    proxyGrid->addWidget(check(u"General/UseSystemProxy",
                               QStringLiteral("Use the system proxy (http_proxy of the environment, overrides values below)")),
                         0, 0, 1, 3);
    proxyGrid->addWidget(textEdit(u"General/Proxy"), 1, 0);
    proxyGrid->addWidget(new QLabel(QStringLiteral(":"), page_), 1, 1);
    proxyGrid->addWidget(numberEdit(u"General/ProxyPort"), 1, 2);
    proxyGrid->setColumnStretch(0, 1);

    QGroupBox* reconnect = group(layout, QStringLiteral("Reconnection settings"));
    auto* retryGrid = new QGridLayout(reconnect);
    retryGrid->addWidget(new QLabel(QStringLiteral("Retries per source"), page_), 0, 0);
    retryGrid->addWidget(numberEdit(u"General/ReconnectRetries"), 0, 1);
    retryGrid->addWidget(new QLabel(QStringLiteral("Retries from scratch"), page_), 1, 0);
    retryGrid->addWidget(numberEdit(u"General/RestartRetries"), 1, 1);
    retryGrid->addWidget(new QLabel(QStringLiteral("(redownload any playlists)"), page_), 1, 2);
    retryGrid->addWidget(check(u"General/KeepReconnecting",
                               QStringLiteral("Keep trying after the retries (waits of up to 5 minutes)")),
                         2, 0, 1, 3);
    retryGrid->setColumnStretch(2, 1);
    layout->addStretch(1);
}

} // namespace UI
