/*
 * Builds the report frame's top row of boxes over an embedded TReportPreview and turns the user's
 * choices into a monthly income report. AfterCreation fills the offices and the report choice,
 * then fillYears fills the year box for reportOffice(); the year and month boxes stay hidden until
 * "Monthly" is chosen. Choosing a month, a year or an office leads through sComboBox2Change, which
 * builds the month's first day and hands it to monthly(). monthly() generates the report into the
 * preview while the preview shows busy.
 */
#include "reports/Report_Frame.h"

#include "reports/ReportActions.h"

#include "data/DataConn.h"
#include "reports/ReportLayouts.h"
#include "reports/ReportPreview.h"
#include "reports/ReportStore.h"
#include "widgets/Shell.h"

#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <stdexcept>

namespace {

// Index i names month i + 1: sComboBox2Change turns the chosen name back into a month number
// through this list, so the month box's items and this order must match.
const QStringList MonthNames{
    QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
    QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
    QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
    QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};

// StrongFocus lets the box take focus both by Tab and by click.
QComboBox* makeBox(const QString& name, QWidget* parent, int width) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setFixedWidth(width);
    box->setFocusPolicy(Qt::StrongFocus);
    return box;
}

QLabel* makeLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// Busy while it lives: the preview's boxes are disabled and the hourglass shows.
class BusyPreview {
public:
    // Marks the preview busy on construction and idle on destruction, so a report generation that
    // throws still leaves the boxes enabled again; copying is forbidden so the idle call happens
    // once.
    explicit BusyPreview(TReportPreview* p) : p_(p) { p_->ppViewer1PrintStateChange(true); }
    ~BusyPreview() { p_->ppViewer1PrintStateChange(false); }
    BusyPreview(const BusyPreview&) = delete;
    BusyPreview& operator=(const BusyPreview&) = delete;

private:
    TReportPreview* p_;
};

} // namespace

TReport_Frames::TReport_Frames(TDataCon& data, QWidget* owner)
    : TCustomInfoFrame(owner), data_(data) {
    setObjectName(QStringLiteral("Report_Frames"));
    resize(1046, 542);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("sPanelTop"));
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    sComboBox1Label =
        makeLabel(QStringLiteral("sComboBox1Label"), QStringLiteral("<b>Report : </b>"), top);
    sComboBox1 = makeBox(QStringLiteral("sComboBox1"), top, 140);
    sComboBox1Label->setBuddy(sComboBox1);
    sComboBox3Label =
        makeLabel(QStringLiteral("sComboBox3Label"), QStringLiteral("<b>Year : </b>"), top);
    sComboBox3 = makeBox(QStringLiteral("sComboBox3"), top, 90);
    sComboBox3Label->setBuddy(sComboBox3);
    sComboBox2Label =
        makeLabel(QStringLiteral("sComboBox2Label"), QStringLiteral("<b>Month : </b>"), top);
    sComboBox2 = makeBox(QStringLiteral("sComboBox2"), top, 120);
    sComboBox2->addItems(MonthNames);
    // No month is chosen at first: with index -1 currentText() is empty, and sComboBox2Change
    // finds no month until the user picks one.
    sComboBox2->setCurrentIndex(-1);
    sComboBox2Label->setBuddy(sComboBox2);
    sComboBox4Label =
        makeLabel(QStringLiteral("sComboBox4Label"), QStringLiteral("<b>Office : </b>"), top);
    sComboBox4 = makeBox(QStringLiteral("sComboBox4"), top, 260);
    sComboBox4Label->setBuddy(sComboBox4);
    // The office box stays hidden until AfterCreation finds the account is office 5.
    sComboBox4Label->hide();
    sComboBox4->hide();
    sButtonDoc = new QPushButton(QStringLiteral("DOC"), top);
    sButtonDoc->setObjectName(QStringLiteral("sButtonDoc"));
    sButtonDoc->setCursor(Qt::PointingHandCursor);
    sButtonDoc->setToolTip(tr("Preview the expenditure classification document"));
    sLabelInfo = new QLabel(top);
    sLabelInfo->setObjectName(QStringLiteral("sLabelInfo"));
    for (QWidget* w : std::initializer_list<QWidget*>{
             sComboBox1Label, sComboBox1, sComboBox4Label, sComboBox4, sComboBox3Label, sComboBox3,
             sComboBox2Label, sComboBox2, sButtonDoc, sLabelInfo})
        row->addWidget(w);
    row->addStretch(1);
    // The year and month boxes appear only once "Monthly" is chosen in the report box.
    for (QWidget* w :
         std::initializer_list<QWidget*>{sComboBox3Label, sComboBox3, sComboBox2Label, sComboBox2})
        w->hide();

    preview = new TReportPreview(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(preview, 1);

    sComboBox3->installEventFilter(this);
    sComboBox2->installEventFilter(this);
    // activated fires only on a user's choice, not on the setCurrentIndex calls in AfterCreation,
    // fillYears and sComboBox4Change, so refilling a box generates no report by itself.
    connect(sComboBox1, &QComboBox::activated, this, &TReport_Frames::sComboBox1Change);
    connect(sComboBox2, &QComboBox::activated, this, &TReport_Frames::sComboBox2Change);
    connect(sComboBox3, &QComboBox::activated, this, &TReport_Frames::sComboBox3Change);
    connect(sComboBox4, &QComboBox::activated, this, &TReport_Frames::sComboBox4Change);
    connect(sButtonDoc, &QPushButton::clicked, this, &TReport_Frames::sButtonDocClick);

    DoCreate();
}

void TReport_Frames::DoCreate() {
    if (FOnCreate)
        FOnCreate();
}

void TReport_Frames::DoDestroy() {
    if (FOnDestroy)
        FOnDestroy();
}

void TReport_Frames::AfterCreation() {
    sComboBox1->clear();
    sComboBox3->clear();
    sComboBox4->clear();
    for (const ReportStore::Office& o : ReportStore::reportOffices(data_))
        sComboBox4->addItem(QStringLiteral("%1 %2").arg(o.id, o.name), o.id);
    // Office 5 picks any listed office from the visible box; every other account keeps the box
    // hidden and reports on its own officeid.
    const bool central = officeid == QLatin1String("5");
    sComboBox4Label->setVisible(central);
    sComboBox4->setVisible(central);
    // With no readable office the report choice stays empty, so no report can be started and the
    // label says why; fillYears keeps that text because it clears the label only when offices
    // exist.
    if (sComboBox4->count() > 0)
        sComboBox1->addItem(QStringLiteral("Monthly"));
    else
        sLabelInfo->setText(tr("No office's collections can be read by this account."));
    sComboBox1->setCurrentIndex(-1);
    // office 5 starts with the first office; every other office reports on its own
    sComboBox4->setCurrentIndex(central ? 0 : sComboBox4->findData(officeid));
    fillYears();
}

// With office 5 and no current item, currentData() is an invalid QVariant whose text is empty;
// callers treat an empty office as nothing to report on.
QString TReport_Frames::reportOffice() const {
    if (officeid == QLatin1String("5"))
        return sComboBox4->currentData().toString();
    return officeid;
}

void TReport_Frames::fillYears() {
    sComboBox3->clear();
    const QString office = reportOffice();
    if (!office.isEmpty())
        sComboBox3->addItems(ReportStore::collectionYears(data_, office));
    // No year is chosen after a refill, so a report needs a fresh year choice unless
    // sComboBox4Change restores the previous one.
    sComboBox3->setCurrentIndex(-1);
    // The message uses the office box's "id name" text, which for other accounts comes from the
    // hidden box's own-office item.
    if (!office.isEmpty() && sComboBox3->count() == 0)
        sLabelInfo->setText(
            tr("%1 has no collections to report on.").arg(sComboBox4->currentText()));
    else if (sComboBox4->count() > 0)
        sLabelInfo->clear();
}

void TReport_Frames::sComboBox1Change() {
    // Any other report text leaves the boxes as they are; nothing here hides them again.
    if (sComboBox1->currentText() != QLatin1String("Monthly"))
        return;
    for (QWidget* w :
         std::initializer_list<QWidget*>{sComboBox3Label, sComboBox3, sComboBox2Label, sComboBox2})
        w->show();
}

void TReport_Frames::sComboBox2Change() {
    // Without a year there is no month to report on.
    if (sComboBox3->currentText().isEmpty())
        return;
    // E.g. "March" gives index 2, and the padded month number 3 turns year "2026" into
    // "2026-03-01"; an empty month text gives -1 and nothing happens.
    const int month = int(MonthNames.indexOf(sComboBox2->currentText()));
    if (month < 0)
        return;
    dates = sComboBox3->currentText() + QStringLiteral("-%1-01").arg(month + 1, 2, 10, QChar(u'0'));
    monthly(dates);
}

// With no month chosen yet, sComboBox2Change finds no month index and returns, so a year alone
// generates nothing.
void TReport_Frames::sComboBox3Change() {
    // a year chosen after the month shows that month of the new year
    sComboBox2Change();
}

void TReport_Frames::sComboBox4Change() {
    // another office: its years; the month shown stays chosen when the office has that year
    const QString year = sComboBox3->currentText();
    // The shown report belongs to the previous office, so it goes first; if the new office lacks
    // the remembered year, the preview stays empty until a year is chosen.
    preview->clearReport();
    fillYears();
    const int again = sComboBox3->findText(year);
    if (again >= 0) {
        sComboBox3->setCurrentIndex(again);
        // With no month chosen this returns without a report.
        sComboBox2Change();
    }
}

void TReport_Frames::sButtonDocClick() {
    ShowClassificationDocument(data_, window());
}

void TReport_Frames::monthly(const QString& day) {
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    // Text that does not parse as yyyy-MM-dd, e.g. "2026-13-01", throws instead of reporting.
    if (!date.isValid())
        throw std::runtime_error("'" + day.toStdString() + "' is not a valid date");
    const QString office = reportOffice();
    // No office (office 5 with none chosen) means no report, and the preview is left as it is.
    if (office.isEmpty())
        return;
    // The busy state covers both generation and setReport, and ends when monthly returns or
    // throws.
    BusyPreview busy(preview);
    Reports::GeneratedReport report = GenerateMonthlyReport(data_, office, date, IniName);
    // The proposed PDF name follows the report title, e.g. a title T proposes "T.pdf".
    preview->setPdfFileName(report.title + QStringLiteral(".pdf"));
    preview->setReport(std::move(report));
}

bool TReport_Frames::eventFilter(QObject* watched, QEvent* event) {
    // sComboBox2KeyPress: typing in the year and month boxes does nothing (arrow keys still move
    // through the items, as in any list box).
    if (event->type() == QEvent::KeyPress && (watched == sComboBox2 || watched == sComboBox3)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Printable keys carry text and are swallowed; arrows and other navigation keys carry none
        // and pass on; Tab and Backtab carry text but are let through so focus can still leave the
        // box.
        if (!key->text().isEmpty() && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
            return true;
    }
    return TCustomInfoFrame::eventFilter(watched, event);
}
