#include "ui/FindStationDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "bridge/QtText.h"
#include "fennet/EConfig.h"

namespace UI {

namespace {
// Field chooser entries, in order.
constexpr StationDirectory::SearchField kFields[] = {StationDirectory::SearchField::Name,
                                                     StationDirectory::SearchField::Tag,
                                                     StationDirectory::SearchField::Country};

} // namespace

FindStationDialog::FindStationDialog(fennet::EConfig& language, std::unique_ptr<StationDirectory> directory,
                                     QWidget* parent, int debounceMs)
    : QDialog(parent), language_(language) {
    setWindowTitle(text(u"FindStation/Text/Title"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    edit_ = new QLineEdit(this);
    edit_->setClearButtonEnabled(true);
    field_ = new QComboBox(this);
    for (const char16_t* key : {u"FindStation/Text/Name", u"FindStation/Text/Tag", u"FindStation/Text/Country"})
        field_->addItem(text(key));
    row->addWidget(edit_, 1);
    row->addWidget(field_);
    layout->addLayout(row);

    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHeaderLabels({text(u"FindStation/Text/Name"), text(u"FindStation/Text/Country"),
                            text(u"FindStation/Text/Codec"), text(u"FindStation/Text/Bitrate")});
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(list_, 1);
    status_ = new QLabel(this);
    layout->addWidget(status_);

    auto* buttons = new QDialogButtonBox(this);
    play_ = buttons->addButton(text(u"FindStation/Buttons/Play"), QDialogButtonBox::ActionRole);
    add_ = buttons->addButton(text(u"FindStation/Buttons/Add"), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(text(u"FindStation/Buttons/Close"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    play_->setEnabled(false);
    add_->setEnabled(false);
    resize(560, 420);

    connect(edit_, &QLineEdit::textChanged, this, &FindStationDialog::search);
    connect(field_, &QComboBox::currentIndexChanged, this, &FindStationDialog::search);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &FindStationDialog::selectionChanged);
    connect(list_, &QTreeWidget::itemActivated, this, [this] { play_->click(); });
    connect(play_, &QPushButton::clicked, this, [this] {
        if (const DirectoryStation* s = selectedStation()) emit playRequested(*s);
    });
    connect(add_, &QPushButton::clicked, this, [this] {
        if (const DirectoryStation* s = selectedStation()) emit addRequested(*s);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    search_ = std::make_unique<StationSearch>(std::move(directory), static_cast<StationSearchObserver&>(*this), debounceMs);
}

FindStationDialog::~FindStationDialog() { search_.reset(); }

QString FindStationDialog::text(const char16_t* key) const { return toQt(language_.getString(key)); }

const DirectoryStation* FindStationDialog::selectedStation() const {
    const QList<QTreeWidgetItem*> chosen = list_->selectedItems();
    if (chosen.isEmpty()) return nullptr;
    const int row = list_->indexOfTopLevelItem(chosen.front());
    return row >= 0 && static_cast<size_t>(row) < stations_.size() ? &stations_[static_cast<size_t>(row)] : nullptr;
}

void FindStationDialog::search() {
    const int index = std::max(0, field_->currentIndex());
    latest_ = search_->request(kFields[index], fromQt(edit_->text()));
    if (!edit_->text().trimmed().isEmpty()) status_->setText(text(u"FindStation/Text/Searching"));
}

// On the search's worker: handed to the window thread, where the newest number decides.
void FindStationDialog::searchFinished(uint64_t serial, const std::vector<DirectoryStation>& stations,
                                       const fennet::EString& error) {
    calls_.post([this, serial, stations, e = toQt(error)] { showResults(serial, stations, e); });
}

void FindStationDialog::showResults(uint64_t serial, const std::vector<DirectoryStation>& stations,
                                    const QString& error) {
    if (serial != latest_) return;
    stations_ = stations;
    list_->clear();
    for (const DirectoryStation& s : stations_) {
        const QString bitrate = s.bitrate > 0 ? QString::number(s.bitrate) + QStringLiteral(" kbit/s") : QString();
        auto* item = new QTreeWidgetItem({toQt(s.name), toQt(s.country), toQt(s.codec), bitrate});
        item->setToolTip(0, toQt(s.stream));
        list_->addTopLevelItem(item);
    }
    if (!error.isEmpty())
        status_->setText(toQt(fennet::EString::format(language_.getString(u"FindStation/Text/Failed"), fromQt(error))));
    else if (stations_.empty() && !edit_->text().trimmed().isEmpty())
        status_->setText(text(u"FindStation/Text/NoResults"));
    else
        status_->clear();
    if (!stations_.empty()) list_->setCurrentItem(list_->topLevelItem(0));
    selectionChanged();
}

void FindStationDialog::selectionChanged() {
    const bool chosen = selectedStation() != nullptr;
    play_->setEnabled(chosen);
    add_->setEnabled(chosen);
}

} // namespace UI
