#include "ui/dialogs/AboutDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <ctime>
#include <random>

#include "bridge/QtText.h"
#include "core/ProgramInfo.h"
#include "ui/DesktopLauncher.h"
#include "ui/Endpoints.h"
#include "ui/LinkLabel.h"
#include "ui/ProgramTitle.h"

namespace UI {

const std::array<const char*, AboutDialog::kQuotationCount>& AboutDialog::quotations() {
    static const std::array<const char*, kQuotationCount> kQuotations = {
        "\"The best station is the one that is playing.\"",
        "\"Silence is golden, but a stream is silver.\"",
        "\"Every song was somebody's first broadcast.\"",
        "\"Turn it up, the neighbours are listening anyway.\"",
        "\"A buffer a day keeps the dropouts away.\"",
        "\"Radio: pictures you make yourself.\"",
        "\"Somewhere, right now, your favourite song is on air.\"",
        "\"Press record before the chorus, not after.\"",
        "\"The dial is round so the music never ends.\"",
        "\"Good tunes travel at the speed of bits.\"",
        "\"One more song, then bed. Probably.\"",
        "\"Static is just the universe humming along.\"",
        "\"Keep calm and reconnect.\"",
    };
    return kQuotations;
}

size_t AboutDialog::pickQuotation(uint32_t seed) {
    std::mt19937 engine(seed);
    return std::uniform_int_distribution<size_t>(0, kQuotationCount - 1)(engine);
}

AboutDialog::AboutDialog(QWidget* parent, DesktopLauncher& launcher) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About ") + toQt(::core::kProgramName));
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(frame);
    if (const QIcon icon = QApplication::windowIcon(); !icon.isNull()) {
        auto* logo = new QLabel(frame);
        logo->setPixmap(icon.pixmap(46, 46));
        row->addWidget(logo, 0, Qt::AlignTop);
    }
    auto* column = new QVBoxLayout;
    row->addLayout(column, 1);
    auto* version = new QLabel(programTitle() + QStringLiteral("\nAn internet radio player and recorder, made with FFmpeg, SDL and Qt."), frame);
    column->addWidget(version);
    const auto seconds = static_cast<uint32_t>(std::time(nullptr));
    quotation_ = new QLabel(QString::fromUtf8(quotations()[pickQuotation(seconds)]), frame);
    quotation_->setWordWrap(true);
    QFont italic = quotation_->font();
    italic.setItalic(true);
    quotation_->setFont(italic);
    column->addWidget(quotation_);
    for (const char16_t* address : {kProgramWebSite, kProgramHelpPage}) {
        auto* link = new LinkLabel(frame);
        link->setText(toQt(address));
        link->setOpener([&launcher](const QString& target) { launcher.openAddress(target); });
        column->addWidget(link, 0, Qt::AlignLeft);
    }
    layout->addWidget(frame);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    setMinimumWidth(380);
}

QString AboutDialog::quotation() const { return quotation_->text(); }

} // namespace UI
