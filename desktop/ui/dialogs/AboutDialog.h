#pragma once
// "About Ravlune Radio": the version and credit lines, one of the program's quotations picked at
// random each time it opens, and two web links. Window thread only.

#include <QDialog>

#include <array>
#include <cstdint>

class QLabel;

namespace UI {

class DesktopLauncher;

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr size_t kQuotationCount = 13;
    static const std::array<const char*, kQuotationCount>& quotations();
    // The quotation a generator seeded with seed picks, uniformly over all of them.
    static size_t pickQuotation(uint32_t seed);

    // The links open through launcher; the quotation is picked with the clock's seconds as seed.
    AboutDialog(QWidget* parent, DesktopLauncher& launcher);
    QString quotation() const;

private:
    QLabel* quotation_ = nullptr;
};

} // namespace UI
