/*
 * Builds office 5's status grid. StatusStore::yearStatus supplies each office's twelve MonthStatus
 * values, and loadYear turns them into rows of a QStandardItemModel whose month cells carry a
 * mark, a colour, a tooltip, the cycle word under CycleRole and CSV text under
 * SqlQuery::RawTextRole. markOf and colourOf judge a cell by its cycle first, and only for open
 * months by what was entered; the legend is drawn with the same two functions. The current cell's
 * CycleRole decides which of Accept, Return and Reopen are enabled; each acts through CycleStore
 * and then reloads the whole year.
 */
#include "encoding/Status_Frame.h"
#include "encoding/EntryMonths.h"

#include "appearance/Scaling.h"
#include "data/AmountFormat.h"
#include "data/DataConn.h"
#include "data/SqlQuery.h"
#include "encoding/CycleStore.h"
#include "encoding/MonthDecision_form.h"
#include "encoding/OfficeMonthView.h"
#include "widgets/DataGrid.h"
#include "widgets/GridSort.h"
#include "widgets/Notifier.h"
#include "widgets/Shell.h"

#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>

namespace {

// what the grid sorts by: a lower-case name, a mark, a share
constexpr int SortRole = Qt::UserRole + 9;

using StatusStore::Cycle;
using StatusStore::MonthState;
using StatusStore::MonthStatus;

// Indexed by int(Cycle) in monthItem, so the order must stay that of the Cycle enum, from Future
// to Accepted; updateButtons compares against these same words.
const char* const CycleNames[] = {"future",  "open",     "late",     "submitted",
                                  "nothing", "returned", "reopened", "accepted"};

// Formats a yyyy-mm-dd text as the full English month name, day and year, whatever the user's
// locale.
QString longDate(const QString& isoDate) {
    return QLocale(QLocale::English)
        .toString(QDate::fromString(isoDate, Qt::ISODate), QStringLiteral("MMMM d, yyyy"));
}

// An empty figure means the month has no such rows, so the tooltip shows "none" rather than a
// zero.
QString amount(const QString& serverText) {
    return serverText.isEmpty() ? QStringLiteral("none") : AmountFormat::format(serverText);
}

// Gives one or two lines on where the month stands, then the three figures, then the submitted
// figures only if the month changed after submission; a future month gets no tooltip.
QString tooltipOf(const MonthStatus& m, const QString& monthName) {
    QStringList lines;
    switch (m.cycle) {
    case Cycle::Future:
        return {};
    case Cycle::Open:
        lines << QStringLiteral("%1: open, due %2").arg(monthName, longDate(m.due));
        break;
    case Cycle::Late:
        lines << QStringLiteral("%1: not submitted, due since %2").arg(monthName, longDate(m.due));
        break;
    case Cycle::Submitted:
        lines << QStringLiteral("%1: submitted, waiting for acceptance").arg(monthName);
        break;
    case Cycle::Nothing:
        lines << QStringLiteral("%1: submitted as nothing to report").arg(monthName);
        break;
    case Cycle::Returned:
        lines << QStringLiteral("%1: returned to the office: %2").arg(monthName, m.reason);
        // A returned month is called overdue only once its due day is behind the local machine's
        // date.
        if (QDate::fromString(m.due, Qt::ISODate) < QDate::currentDate())
            lines << QStringLiteral("Due since %1").arg(longDate(m.due));
        break;
    case Cycle::Reopened:
        lines << QStringLiteral("%1: reopened: %2").arg(monthName, m.reason);
        lines << (m.reopenUntil.isEmpty()
                      ? QStringLiteral("Open until office 5 accepts it again")
                      : QStringLiteral("Closes again after %1").arg(longDate(m.reopenUntil)));
        break;
    case Cycle::Accepted:
        lines << QStringLiteral("%1: accepted and closed").arg(monthName);
        break;
    }
    // For example, expenseRows 3 makes the expense line end in "(3 items)".
    lines << QStringLiteral("Collections (entries): %1").arg(amount(m.entries))
          << QStringLiteral("Total Collection (roll-up): %1").arg(amount(m.collections))
          << QStringLiteral("Expenses: %1 (%2 items)").arg(amount(m.expenses)).arg(m.expenseRows);
    if (m.changed)
        lines << QStringLiteral("Changed since submitted: collections %1, expenses %2 then")
                     .arg(amount(m.submittedCollections), amount(m.submittedExpenses));
    return lines.join(QLatin1Char('\n'));
}

// Every cell gets its mark and, under CycleRole, its cycle word. A future month stops early with
// an empty RawTextRole, and sDBGrid1DblClick reads that empty text to ignore months still to come.
QStandardItem* monthItem(const MonthStatus& m, const QString& monthName) {
    auto* item = new QStandardItem(TStatus_Frames::markOf(m));
    item->setTextAlignment(Qt::AlignCenter);
    item->setData(QString::fromLatin1(CycleNames[int(m.cycle)]), TStatus_Frames::CycleRole);
    if (m.cycle == Cycle::Future) {
        item->setData(QString(), SqlQuery::RawTextRole);
        return item;
    }
    // The backgrounds are fixed pastel colours, so the text is fixed to black instead of following
    // the palette.
    item->setBackground(TStatus_Frames::colourOf(m));
    item->setForeground(QColor(Qt::black));
    item->setToolTip(tooltipOf(m, monthName));
    // the CSV keeps the mark and the server's figures
    item->setData(QStringLiteral("%1 %2 / %3")
                      .arg(item->text(), m.entries.isEmpty() ? QStringLiteral("0") : m.entries,
                           m.expenses.isEmpty() ? QStringLiteral("0") : m.expenses),
                  SqlQuery::RawTextRole);
    return item;
}

struct LegendEntry {
    MonthStatus sample;
    const char* meaning;
};

// Only cycle and state matter to markOf and colourOf. changed stays false, so the Submitted sample
// shows plain "Sent".
MonthStatus sample(Cycle c, MonthState s = MonthState::Nothing) {
    MonthStatus m;
    m.cycle = c;
    m.state = s;
    return m;
}

QString legendText() {
    const LegendEntry entries[] = {
        {sample(Cycle::Accepted), "accepted, closed"},
        {sample(Cycle::Submitted), "submitted (* changed since)"},
        {sample(Cycle::Nothing), "nothing to report"},
        {sample(Cycle::Returned), "returned"},
        {sample(Cycle::Reopened), "reopened"},
        {sample(Cycle::Late), "past its due day"},
        {sample(Cycle::Open, MonthState::Complete), "open: collections and expenses"},
        {sample(Cycle::Open, MonthState::CollectionsOnly), "open: collections only"},
        {sample(Cycle::Open, MonthState::Nothing), "open: nothing entered"},
    };
    QString html = QStringLiteral("<table cellspacing=\"3\"><tr>");
    int n = 0;
    for (const LegendEntry& e : entries) {
        // n is tested before it grows, so the row breaks before the sixth entry: five swatches on
        // the first row and four on the second.
        if (n++ == 5)
            html += QStringLiteral("</tr><tr>");
        // The mark is HTML-escaped because it goes into rich text. For Accepted,
        // colourOf(...).name() gives "#96cd96".
        html += QStringLiteral("<td style=\"background-color:%1; color:black; padding:1px 6px;\">"
                               "<b>%2</b></td><td style=\"padding-right:10px;\">%3</td>")
                    .arg(TStatus_Frames::colourOf(e.sample).name(),
                         TStatus_Frames::markOf(e.sample).toHtmlEscaped(),
                         QString::fromLatin1(e.meaning));
    }
    html += QStringLiteral("</tr></table>A cell's tooltip gives its figures: <b>Collections</b> "
                           "is the sum of the month's collection entries, <b>Total Collection"
                           "</b> its roll-up row, <b>Expenses</b> the sum of its expense items. "
                           "<b>On time</b>: the share of the year's due months submitted by "
                           "their due day.");
    return html;
}

} // namespace

// Each cycle except Open has a fixed mark. An open month falls through to the second switch, where
// what was entered decides: "C+E", "C", or a dash for anything else.
QString TStatus_Frames::markOf(const MonthStatus& m) {
    switch (m.cycle) {
    case Cycle::Future:
        return {};
    case Cycle::Accepted:
        return QStringLiteral("Closed");
    case Cycle::Submitted:
        return m.changed ? QStringLiteral("Sent*") : QStringLiteral("Sent");
    case Cycle::Nothing:
        return QStringLiteral("Nil");
    case Cycle::Returned:
        return QStringLiteral("Back");
    case Cycle::Reopened:
        return QStringLiteral("Reopen");
    case Cycle::Late:
        return QStringLiteral("Late");
    case Cycle::Open:
        break;
    }
    switch (m.state) {
    case MonthState::Complete:
        return QStringLiteral("C+E");
    case MonthState::CollectionsOnly:
        return QStringLiteral("C");
    default:
        return QStringLiteral("\u2014");
    }
}

// Matches markOf case by case, so each mark keeps one colour. A future month gets a default
// QColor, which monthItem never applies.
QColor TStatus_Frames::colourOf(const MonthStatus& m) {
    switch (m.cycle) {
    case Cycle::Future:
        return {};
    case Cycle::Accepted:
        return QColor(150, 205, 150);
    case Cycle::Submitted:
        return QColor(180, 210, 240);
    case Cycle::Nothing:
        return QColor(215, 205, 235);
    case Cycle::Returned:
        return QColor(250, 200, 150);
    case Cycle::Reopened:
        return QColor(255, 240, 160);
    case Cycle::Late:
        return QColor(245, 150, 150);
    case Cycle::Open:
        break;
    }
    switch (m.state) {
    case MonthState::Complete:
        return QColor(225, 242, 215);
    case MonthState::CollectionsOnly:
        return QColor(255, 235, 190);
    default:
        return QColor(240, 240, 240);
    }
}

// Fills the combo in the order StatusStore::years returns the years and loads the first one. With
// no years the grid stays empty.
TStatus_Frames::TStatus_Frames(TDataCon& data, QWidget* owner)
    : TCustomInfoFrame(owner), data_(data) {
    setObjectName(QStringLiteral("Status_Frames"));
    resize(923, 545);
    buildControls();
    const QList<int> years = StatusStore::years(data_);
    for (int y : years)
        sComboBox1->addItem(QString::number(y));
    if (!years.isEmpty()) {
        sComboBox1->setCurrentIndex(0);
        loadYear(years.first());
    }
}

TStatus_Frames::~TStatus_Frames() = default;

void TStatus_Frames::AfterCreation() {}

// Places the picker, caption and buttons in one row, with the legend under them and the grid
// taking the rest. The action buttons start disabled; only updateButtons enables them.
void TStatus_Frames::buildControls() {
    auto* yearLabel = new QLabel(QStringLiteral("<b>Year : </b>"), this);
    sComboBox1 = new QComboBox(this);
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    sComboBox1->setFixedWidth(90);
    yearLabel->setBuddy(sComboBox1);

    sLabel2 = new QLabel(this);
    sLabel2->setObjectName(QStringLiteral("sLabel2"));
    QFont captionFont = TahomaFont(16);
    captionFont.setBold(true);
    sLabel2->setFont(captionFont);
    sLabel2->setAlignment(Qt::AlignCenter);

    const auto button = [this](const char* name, const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setCursor(Qt::PointingHandCursor);
        b->setToolTip(tip);
        b->setEnabled(false);
        return b;
    };
    sButtonAccept = button("sButtonAccept", tr("Accept"),
                           tr("Accept the chosen month: it is closed for changes"));
    sButtonReturn = button("sButtonReturn", tr("Return..."),
                           tr("Send the chosen month back to its office with a reason"));
    sButtonReopen = button("sButtonReopen", tr("Reopen..."),
                           tr("Reopen the chosen closed month with a reason"));
    sButtonCsv = new QPushButton(QStringLiteral("CSV"), this);
    sButtonCsv->setObjectName(QStringLiteral("sButtonCsv"));
    sButtonCsv->setFixedSize(48, 22);
    sButtonCsv->setCursor(Qt::PointingHandCursor);
    sButtonCsv->setToolTip(tr("Save the status table as a CSV file"));

    auto* top = new QHBoxLayout;
    top->addWidget(yearLabel);
    top->addWidget(sComboBox1);
    top->addWidget(sLabel2, 1);
    top->addWidget(sButtonAccept);
    top->addWidget(sButtonReturn);
    top->addWidget(sButtonReopen);
    top->addSpacing(12);
    top->addWidget(sButtonCsv);

    model_ = new QStandardItemModel(this);
    // The model sorts by SortRole rather than by the text, so loadYear decides what each column
    // sorts by.
    model_->setSortRole(SortRole);
    sDBGrid1 = new TDBGrid(QStringLiteral("sDBGrid1"), this);
    sDBGrid1->setModel(model_);
    // a click on a title sorts: offices by name, months by their mark, On time by its share
    SortByTitles(sDBGrid1);
    sDBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    sDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    sDBGrid1->setMinimumSize(300, 200);
    sDBGrid1->setToolTip(QString());

    sLabelLegend = new QLabel(legendText(), this);
    sLabelLegend->setObjectName(QStringLiteral("sLabelLegend"));
    sLabelLegend->setWordWrap(true);
    sLabelLegend->setTextFormat(Qt::RichText);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 8);
    grid->setVerticalSpacing(6);
    // the legend above the grid: the space under the grid's rows is where the window's logo
    // floats
    grid->addLayout(top, 0, 0);
    grid->addWidget(sLabelLegend, 1, 0);
    grid->addWidget(sDBGrid1, 2, 0);
    grid->setRowStretch(2, 1);

    // activated fires only on a user's choice, not on loadYear's setCurrentIndex, so a reload
    // never triggers another one.
    connect(sComboBox1, &QComboBox::activated, this, &TStatus_Frames::sComboBox1Click);
    connect(sDBGrid1, &QTableView::doubleClicked, this, &TStatus_Frames::sDBGrid1DblClick);
    // The selection model exists only once a model is set, hence after setModel; model_->clear()
    // keeps the same model, so this connection lasts across reloads.
    connect(sDBGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TStatus_Frames::updateButtons);
    connect(sButtonCsv, &QPushButton::clicked, sDBGrid1, &TDBGrid::saveCsvAs);
    connect(sButtonAccept, &QPushButton::clicked, this, &TStatus_Frames::sButtonAcceptClick);
    connect(sButtonReturn, &QPushButton::clicked, this, &TStatus_Frames::sButtonReturnClick);
    connect(sButtonReopen, &QPushButton::clicked, this, &TStatus_Frames::sButtonReopenClick);
}

void TStatus_Frames::sComboBox1Click() {
    bool ok = false;
    const int y = sComboBox1->currentText().toInt(&ok);
    if (ok)
        loadYear(y);
}

// Remembers the current cell and the header's sort, then rebuilds all 14 columns: office, twelve
// months, On time. It then restores the sort, sizes the columns, puts the cursor back at the same
// row and column numbers and refreshes the buttons. Each action calls this again for the year
// already shown.
void TStatus_Frames::loadYear(int year) {
    const QModelIndex was = sDBGrid1->currentIndex();
    // (emptying the model takes the header's sort indicator with it)
    const int sortedBy = sDBGrid1->horizontalHeader()->sortIndicatorSection();
    const Qt::SortOrder sortOrder = sDBGrid1->horizontalHeader()->sortIndicatorOrder();
    year_ = year;
    // Keeps the combo in step when the year comes from code.
    sComboBox1->setCurrentIndex(sComboBox1->findText(QString::number(year)));
    const QList<StatusStore::OfficeYear> offices = StatusStore::yearStatus(data_, year);
    model_->clear();
    model_->setColumnCount(14);
    model_->setHorizontalHeaderLabels(QStringList{QStringLiteral("Office")} + EntryMonths::names() +
                                      QStringList{QStringLiteral("On time")});
    const QLocale english(QLocale::English);
    for (const StatusStore::OfficeYear& office : offices) {
        QList<QStandardItem*> row;
        auto* name = new QStandardItem(office.name);
        // The office id is stored on the name cell; chosenMonth reads it from column 0 of the
        // current row.
        name->setData(office.officeid, Qt::UserRole + 2);
        name->setData(office.name.toLower(), SortRole);
        name->setToolTip(office.name);
        row << name;
        // Column m + 1 holds month m + 1, so a cell's column number is its month number;
        // chosenMonth and sDBGrid1DblClick rely on this.
        for (int m = 0; m < 12; ++m) {
            row << monthItem(office.months[m],
                             english.monthName(m + 1) + QLatin1Char(' ') + QString::number(year));
            row.last()->setData(row.last()->text(), SortRole);
        }
        auto* onTime = new QStandardItem;
        // Sorts on the exact share. An office with no month due gets -1, so it sorts below a real
        // 0%.
        onTime->setData(office.monthsDue > 0 ? 100.0 * office.submittedOnTime / office.monthsDue
                                             : -1.0,
                        SortRole);
        onTime->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // For example, 7 of 9 months on time gives 77.78 for sorting and "78%" after qRound. With
        // no month due the cell stays blank.
        if (office.monthsDue > 0) {
            onTime->setText(QStringLiteral("%1%").arg(
                qRound(100.0 * office.submittedOnTime / office.monthsDue)));
            onTime->setToolTip(QStringLiteral("%1 of %2 months due were submitted on time")
                                   .arg(office.submittedOnTime)
                                   .arg(office.monthsDue));
        }
        row << onTime;
        model_->appendRow(row);
    }
    // the clerk's sort holds across a reload
    if (sortedBy >= 0)
        sDBGrid1->sortByColumn(sortedBy, sortOrder);
    sLabel2->setText(QStringLiteral("OFFICE STATUS %1").arg(year));
    sDBGrid1->setExportName(QStringLiteral("Office status %1").arg(year));
    sDBGrid1->resizeColumnsToContents();
    // The office column is clamped between 120 and 230 scaled pixels; the other columns get at
    // least 52.
    sDBGrid1->setColumnWidth(
        0, qBound(Scaling::scaled(120), sDBGrid1->columnWidth(0), Scaling::scaled(230)));
    for (int c = 1; c < 14; ++c)
        sDBGrid1->setColumnWidth(c, qMax(sDBGrid1->columnWidth(c), Scaling::scaled(52)));
    if (was.isValid())
        sDBGrid1->setCurrentIndex(model_->index(was.row(), was.column()));
    updateButtons();
}

bool TStatus_Frames::chosenMonth(QString* office, QString* name, QString* monthStart) const {
    const QModelIndex index = sDBGrid1->currentIndex();
    // Column 0 is the office and column 13 is On time, so neither names a month. Column 3 gives
    // "year_-03-01", zero-padded.
    if (!index.isValid() || index.column() < 1 || index.column() > 12)
        return false;
    *office = model_->index(index.row(), 0).data(Qt::UserRole + 2).toString();
    *name = model_->index(index.row(), 0).data().toString();
    *monthStart =
        QStringLiteral("%1-%2-01").arg(year_).arg(index.column(), 2, 10, QLatin1Char('0'));
    return true;
}

// Accept is for submitted, nothing or reopened months. Return is for those and for returned or
// accepted ones. Reopen is for accepted ones only. Open, late and future cells, and the non-month
// columns, enable none.
void TStatus_Frames::updateButtons() {
    const QModelIndex index = sDBGrid1->currentIndex();
    const QString state = index.isValid() && index.column() >= 1 && index.column() <= 12
                              ? index.data(CycleRole).toString()
                              : QString();
    const bool decided = state == QLatin1String("accepted");
    const bool submitted = state == QLatin1String("submitted") ||
                           state == QLatin1String("nothing") ||
                           state == QLatin1String("returned") || state == QLatin1String("reopened");
    sButtonAccept->setEnabled(submitted && state != QLatin1String("returned"));
    sButtonReturn->setEnabled(submitted || decided);
    sButtonReopen->setEnabled(decided);
}

// Confirms with a text such as "March <year> of <office>", closes the month through CycleStore,
// then reloads so the cell and buttons show the new state.
void TStatus_Frames::sButtonAcceptClick() {
    QString office, name, month;
    if (!chosenMonth(&office, &name, &month))
        return;
    const QString what =
        QLocale(QLocale::English)
            .toString(QDate::fromString(month, Qt::ISODate), QStringLiteral("MMMM yyyy")) +
        QStringLiteral(" of ") + name;
    if (!Notifier::ask(QStringLiteral("Accept %1? It is then closed for changes.").arg(what)))
        return;
    CycleStore::acceptMonth(data_, office, month);
    loadYear(year_);
}

// Passes false where Reopen passes true, and takes today's date from the server through
// CycleStore. A cancelled dialog changes nothing.
void TStatus_Frames::sButtonReturnClick() {
    QString office, name, month;
    if (!chosenMonth(&office, &name, &month))
        return;
    const QDate first = QDate::fromString(month, Qt::ISODate);
    TMonthDecision_forms::Answer answer;
    if (!TMonthDecision_forms::ask(
            tr("Return a month"),
            QStringLiteral("Return %1 of %2 to the office? Say why; the office sees it.")
                .arg(QLocale(QLocale::English).toString(first, QStringLiteral("MMMM yyyy")), name),
            false, QDate::fromString(CycleStore::today(data_), Qt::ISODate), &answer))
        return;
    CycleStore::returnMonth(data_, office, month, answer.reason);
    loadYear(year_);
}

void TStatus_Frames::sButtonReopenClick() {
    QString office, name, month;
    if (!chosenMonth(&office, &name, &month))
        return;
    const QDate first = QDate::fromString(month, Qt::ISODate);
    TMonthDecision_forms::Answer answer;
    if (!TMonthDecision_forms::ask(
            tr("Reopen a month"),
            QStringLiteral("Reopen %1 of %2 for changes? Say why, and until when if it should "
                           "close again by itself.")
                .arg(QLocale(QLocale::English).toString(first, QStringLiteral("MMMM yyyy")), name),
            true, QDate::fromString(CycleStore::today(data_), Qt::ISODate), &answer))
        return;
    CycleStore::reopenMonth(data_, office, month, answer.reason, answer.until);
    loadYear(year_);
}

void TStatus_Frames::sDBGrid1DblClick(const QModelIndex& index) {
    if (!index.isValid() || index.column() < 1 || index.column() > 12)
        return;
    const QModelIndex cell = model_->index(index.row(), index.column());
    if (model_->data(cell, SqlQuery::RawTextRole).toString().isEmpty())
        return; // a month still to come
    // This is the office's display name from column 0, not the id stored under UserRole + 2.
    const QString office = model_->index(index.row(), 0).data().toString();
    const int year = year_;
    const int month = index.column();
    // The collections frame replaces this one, through the main window's "Collections" button;
    // it is made once this handler has returned.
    if (!MainForm)
        return;
    // The lambda copies office, year and month instead of capturing this, because the button click
    // replaces this frame. MainForm is checked again when the timer fires.
    QTimer::singleShot(0, MainForm->mainWindow(), [office, year, month] {
        if (!MainForm)
            return;
        MainForm->clickButton(QStringLiteral("sSpeedButton3"));
        // If the current frame is not an OfficeMonthView, nothing more happens.
        if (auto* view = dynamic_cast<OfficeMonthView*>(MainForm->currentFrame()))
            view->showOfficeMonth(office, year, month);
    });
}
