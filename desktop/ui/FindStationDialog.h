#pragma once
// The Find Station dialog: searches the station directory by name, tag or country as the user
// types, lists the stations found (name, country, codec, bit rate), and plays one or adds it to
// the favourites through the window that opened it.
//
// Threads: window thread. The searches run on the StationSearch worker, whose results are posted
// to this dialog's thread; only the result of the newest text is shown.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <vector>

#include "bridge/QueuedCalls.h"
#include "stations/StationSearch.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace fennet {
class EConfig;
}

namespace UI {

class FindStationDialog : public QDialog, private StationSearchObserver {
    Q_OBJECT
public:
    // language: the texts; directory: the client the searches use (on their own thread).
    FindStationDialog(fennet::EConfig& language, std::unique_ptr<StationDirectory> directory, QWidget* parent = nullptr,
                      int debounceMs = StationSearch::kDefaultDebounceMs);
    ~FindStationDialog() override;

    QLineEdit* searchEdit() const { return edit_; }
    QComboBox* fieldChooser() const { return field_; }
    QTreeWidget* resultList() const { return list_; }
    QLabel* statusLine() const { return status_; }
    QPushButton* playButton() const { return play_; }
    QPushButton* addButton() const { return add_; }
    // The chosen result, or null.
    const DirectoryStation* selectedStation() const;

signals:
    void playRequested(const DirectoryStation& station);
    void addRequested(const DirectoryStation& station);

private:
    void search();
    void searchFinished(uint64_t serial, const std::vector<DirectoryStation>& stations,
                        const fennet::EString& error) override;
    void showResults(uint64_t serial, const std::vector<DirectoryStation>& stations, const QString& error);
    void selectionChanged();
    QString text(const char16_t* key) const;

    fennet::EConfig& language_;
    QLineEdit* edit_ = nullptr;
    QComboBox* field_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* add_ = nullptr;
    std::vector<DirectoryStation> stations_; // as listed
    uint64_t latest_ = 0;                    // the newest request's number
    QueuedCalls calls_;                      // results on their way from the worker
    std::unique_ptr<StationSearch> search_;  // last: its worker ends before the rest goes
};

} // namespace UI
