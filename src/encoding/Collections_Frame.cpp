/*
 * Builds and drives the collections frame in one of two modes, chosen once from the user's office.
 * Office 5 picks another office, a year and a month, opens the Monthly amount window for that
 * office, and can close or reopen months. Every other office picks Daily or Monthly for itself: a
 * typed day opens its category list, a row click opens the amount popup, and the popup's saved or
 * removed signal reopens the list and the year table together. The box handlers store the choices
 * in s1, s2 and day_, and GO and the grid click read them, so the boxes must be chosen before GO.
 * The year panel on the right shows the office's collections from the Collections_office dataset,
 * as a table or a chart.
 */
#include "encoding/Collections_Frame.h"

#include "appearance/IconFont.h"
#include "data/DataConn.h"
#include "data/OfficeStore.h"
#include "encoding/ChoiceBox.h"
#include "encoding/CollectionStore.h"
#include "encoding/Daily_opForm.h"
#include "encoding/EntryMonths.h"
#include "encoding/HistoryStore.h"
#include "encoding/MonthClose_form.h"
#include "encoding/MonthCycleBar.h"
#include "encoding/MonthlyColl_form.h"
#include "encoding/StatusStore.h"
#include "encoding/YearPanel.h"
#include "widgets/DataGrid.h"
#include "widgets/GridSort.h"
#include "widgets/KeyboardSteps.h"
#include "widgets/Notifier.h"
#include "widgets/SaveFolder.h"
#include "widgets/Shell.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCursor>
#include <QDate>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr char16_t GlyphCalendar = 0xF073;

QComboBox* makeBox(const QString& name, QWidget* parent, const QRect& geometry) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    return box;
}

QLabel* makeLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

TCollections_Frames::TCollections_Frames(TDataCon& data, QWidget* owner)
    : TCustomInfoFrame(owner), data_(data) {
    setObjectName(QStringLiteral("Collections_Frames"));
    resize(923, 545);
    // Office 5 works for every office, and most handlers below branch on this flag.
    allOffices_ = officeid == QLatin1String("5");
    buildControls();

    // DoCreate opens the user's own office in the year table before the boxes are filled.
    DoCreate();

    sComboBox1->clear();
    sComboBox3->clear();
    if (!allOffices_) {
        sComboBox3->hide();
        sComboBox3Label->hide();
        sComboBox1->addItems({QStringLiteral("Daily"), QStringLiteral("Monthly")});
        // With no item current, choosing either Daily or Monthly is a real choice and runs
        // sComboBox1Click.
        sComboBox1->setCurrentIndex(-1);
        // the office submits its months here or in the transaction frame
        static_cast<QGridLayout*>(layout())->addWidget(new MonthCycleBar(data_, this), 3, 0);
        return;
    }
    sComboBox3->addItems(CollectionStore::otherOfficeNames(data_));
    sComboBox3->setCurrentIndex(-1);
    sComboBox3->show();
    sComboBox3Label->show();
    // Here the second box is the year: from the server's current year down to 2019.
    sComboBox1Label->setText(QStringLiteral("<b>Year : </b>"));
    sComboBox1->addItems(CollectionStore::pastYears(data_));
    sComboBox1->setCurrentIndex(-1);
    // No year and no office are chosen yet, so this lists the twelve months of today's year with
    // no closed marks.
    fillOfficeMonths();

    // Office 5 enters whole months only: the day list gives way to what to do here.
    sDBGrid1->hide();
    auto* hint = new QLabel(
        tr("Choose an office, a year and a month, then GO to enter that office's Monthly amount "
           "for the month.\n\nThe table on the right shows the chosen office's collections by "
           "month. Months marked (closed) take no change until they are reopened."),
        this);
    hint->setObjectName(QStringLiteral("sHint"));
    hint->setWordWrap(true);
    hint->setFixedWidth(337);
    static_cast<QGridLayout*>(layout())->addWidget(hint, 1, 0, Qt::AlignTop);

    // Office 5 closes and reopens the offices' months.
    sButton2 = new QPushButton(QStringLiteral("Close / reopen a month..."), this);
    sButton2->setObjectName(QStringLiteral("sButton2"));
    sButton2->setCursor(Qt::PointingHandCursor);
    static_cast<QGridLayout*>(layout())->addWidget(sButton2, 2, 0);
    // It starts from the office, year and month chosen here.
    connect(sButton2, &QPushButton::clicked, this, [this] {
        // A year or month not yet chosen is passed as 0.
        const QDate month = EntryMonths::chosen(sComboBox2);
        ShowMonthClose_forms(data_, this, in_officeid,
                             sComboBox1->currentIndex() >= 0 ? sComboBox1->currentText().toInt()
                                                             : 0,
                             month.isValid() ? month.month() : 0);
        // The month list is filled again so its closed marks follow what the dialog changed.
        fillOfficeMonths();
    });
}

TCollections_Frames::~TCollections_Frames() {
    // The datasets outlive the frame; let go of them before the views go.
    sDBGrid1->setModel(nullptr);
}

void TCollections_Frames::buildControls() {
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("sPanelTop"));
    top->setFixedSize(337, 72);

    sComboBox3Label =
        makeLabel(QStringLiteral("sComboBox3Label"), QStringLiteral("<b>Office : </b>"), top);
    sComboBox3Label->setGeometry(0, 6, 49, 22);
    sComboBox3 = makeBox(QStringLiteral("sComboBox3"), top, QRect(49, 6, 288, 22));
    sComboBox3Label->setBuddy(sComboBox3);

    sComboBox1Label =
        makeLabel(QStringLiteral("sComboBox1Label"), QStringLiteral("<b>Type : </b>"), top);
    sComboBox1Label->setGeometry(0, 46, 49, 22);
    sComboBox1 = makeBox(QStringLiteral("sComboBox1"), top, QRect(49, 46, 104, 22));
    sComboBox1Label->setBuddy(sComboBox1);

    // The month box, the date box and the "SELECT" label share this one slot; showDateBox and
    // showMonthBox show the label only when neither box is visible, so exactly one of the three
    // fills the slot.
    const QRect slot(159, 46, 112, 22);
    sComboBox2 = makeBox(QStringLiteral("sComboBox2"), top, slot);
    sComboBox2->hide();

    sDateEdit1 = new QLineEdit(top);
    sDateEdit1->setObjectName(QStringLiteral("sDateEdit1"));
    sDateEdit1->setGeometry(slot);
    sDateEdit1->setInputMask(QStringLiteral("99/99/9999"));
    sDateEdit1->setMaxLength(10);
    auto* calendar = sDateEdit1->addAction(IconFont::icon(GlyphCalendar, 14, QColor(60, 60, 60)),
                                           QLineEdit::TrailingPosition);
    calendar->setObjectName(QStringLiteral("sDateEdit1Calendar"));
    connect(calendar, &QAction::triggered, this, &TCollections_Frames::openCalendar);
    sDateEdit1->hide();
    sDateEdit1Label =
        makeLabel(QStringLiteral("sDateEdit1Label"), QStringLiteral(" mm/dd/yyyy"), top);
    // The red "mm/dd/yyyy" hint sits just above the slot and is shown and hidden together with the
    // date box.
    sDateEdit1Label->setGeometry(slot.x(), 30, slot.width(), 16);
    sDateEdit1Label->setAlignment(Qt::AlignCenter);
    sDateEdit1Label->setStyleSheet(QStringLiteral("color: red;"));
    sDateEdit1Label->hide();

    sLabel1 = makeLabel(QStringLiteral("sLabel1"), QStringLiteral("< < SELECT < <"), top);
    sLabel1->setGeometry(slot);
    sLabel1->setAlignment(Qt::AlignCenter);

    sButton1 = new QPushButton(QStringLiteral("GO"), top);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setGeometry(277, 45, 60, 24);
    sButton1->setCursor(Qt::PointingHandCursor);

    sDBGrid1 = new TDBGrid(QStringLiteral("sDBGrid1"), this);
    yearPanel_ = new YearPanel(this);
    yearPanel_->placeIn(this, top, sButton1, sDBGrid1);
    sLabel2 = yearPanel_->title();
    QFont captionFont = TahomaFont(16);
    captionFont.setBold(true);
    sLabel2->setFont(captionFont);
    sDBGrid2 = yearPanel_->table();
    sButtonCsv = yearPanel_->csvButton();
    sButtonChart = yearPanel_->chartButton();
    sButtonTable = yearPanel_->tableButton();
    sChart1 = yearPanel_->chart();

    for (QComboBox* box : {sComboBox1, sComboBox2, sComboBox3}) {
        MakeChoiceOnly(box);
        box->setFocusPolicy(Qt::StrongFocus);
    }
    // activated is emitted only on a user's choice, not on setCurrentIndex, so code that sets a
    // box itself must call the handler, as showOfficeMonth does.
    connect(sComboBox3, &QComboBox::activated, this, &TCollections_Frames::sComboBox3Click);
    connect(sComboBox1, &QComboBox::activated, this, &TCollections_Frames::sComboBox1Click);
    connect(sComboBox2, &QComboBox::activated, this, &TCollections_Frames::sComboBox2Click);
    connect(sButton1, &QPushButton::clicked, this, &TCollections_Frames::sButton1Click);
    connect(sDBGrid1, &QTableView::clicked, this, &TCollections_Frames::sDBGrid1CellClick);
    // Enter in the date box is GO; Enter or F2 on the day's list opens the current category.
    connect(sDateEdit1, &QLineEdit::returnPressed, this, &TCollections_Frames::sButton1Click);
    OpenRowOnEnter(sDBGrid1, [this](const QModelIndex& index) { sDBGrid1CellClick(index); });

    sClosedNote = makeLabel(QStringLiteral("sClosedNote"), QString(), this);
    sClosedNote->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    sClosedNote->setWordWrap(true);
    sClosedNote->hide();
    static_cast<QGridLayout*>(layout())->addWidget(sClosedNote, 2, 0);

    // The day's list goes Add_opList, then column titles, then the sort proxy, then the grid; the
    // grid's row numbers are rows of the sort proxy, not of the dataset.
    categoryTitles_ =
        new ColumnTitles({{QStringLiteral("descriptions"), QStringLiteral("Category")},
                          {QStringLiteral("amounts"), QStringLiteral("Amount")}},
                         this);
    categoryTitles_->setSourceModel(data_.Add_opList);
    // a click on a title sorts the day's list (the rows are read through the sort)
    categorySort_ = new GridSort(this);
    categorySort_->setSourceModel(categoryTitles_);
    SortByTitles(sDBGrid1);
    // A refresh resets the grids' columns; they get their widths back after the views' own reset.
    connect(data_.Add_opList, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The category under the cursor is saved before the reset, so applyCategoryColumns can put
        // the cursor back on it after the reset.
        const QModelIndex current = sDBGrid1->currentIndex();
        currentCategory_ =
            current.isValid() ? current.siblingAtColumn(0).data().toString() : QString();
    });
    connect(data_.Add_opList, &QAbstractItemModel::modelReset, this,
            &TCollections_Frames::applyCategoryColumns);
    yearPanel_->setDataset(data_.Collections_office, {}, {{QStringLiteral("YEAR"), 50}});
    // office 5 charts the office and year it picked; every other office its own current year
    yearPanel_->setFigureSource([this] {
        // in_officeid is set only when office 5 has picked an office; otherwise the chart shows
        // the user's own office.
        const QString office = in_officeid.isEmpty() ? officeid : in_officeid;
        const int year = allOffices_ && sComboBox1->currentIndex() >= 0
                             ? sComboBox1->currentText().toInt()
                             : QDate::currentDate().year();
        return YearPanel::Figures{QStringLiteral("%1 %2").arg(sLabel2->text()).arg(year),
                                  StatusStore::officeYearFigures(
                                      data_, office, year, StatusStore::CollectionsFrom::Entries)};
    });
}

void TCollections_Frames::AfterCreation() {
    // Placed by the host: the keyboard starts in the frame's first box.
    (allOffices_ ? sComboBox3 : sComboBox1)->setFocus(Qt::OtherFocusReason);
}

void TCollections_Frames::DoCreate() {
    // The grid stays empty until GO binds the list for a chosen day.
    unbindCategoryList();
    sLabel2->setText(CollectionStore::officeCaption(data_, officeid));
    sDBGrid2->setExportName(SaveFolder::exportName(OfficeStore::nameById(data_, officeid),
                                                   QStringLiteral("collections"),
                                                   QDate::currentDate().year(), {}));
    data_.Collections_office->setParam(QStringLiteral("value"), officeid);
    data_.Collections_office->open();
    yearPanel_->fitColumns();
    if (FOnCreate)
        FOnCreate();
}

void TCollections_Frames::DoDestroy() {
    if (FOnDestroy)
        FOnDestroy();
}

// Turns the month names of the months without daily rows into month-start dates: a name's position
// in EntryMonths::names() plus one is taken as its month number, with the day fixed at 1.
void TCollections_Frames::check_collect(const QString& officeids, const QString& years) {
    const int year = years.toInt();
    QList<QDate> months;
    for (const QString& name : CollectionStore::monthsWithoutDailyRows(data_, officeids, years))
        months.append(QDate(year, EntryMonths::names().indexOf(name) + 1, 1));
    EntryMonths::fill(sComboBox2, months, false, closedMonthsOfYear(officeids, year));
}

// Asks for the closed months from the first of January to the first of December of the year, as
// month-start texts.
QSet<QString> TCollections_Frames::closedMonthsOfYear(const QString& office, int year) {
    return HistoryStore::closedMonths(data_, office, QStringLiteral("%1-01-01").arg(year),
                                      QStringLiteral("%1-12-01").arg(year));
}

void TCollections_Frames::fillOfficeMonths() {
    // office 5: the twelve months of the chosen year, the picked office's closed ones marked
    const int year = sComboBox1->currentIndex() >= 0 ? sComboBox1->currentText().toInt()
                                                     : EntryMonths::today().year();
    // The chosen position is kept across the refill; the list always holds January to December, so
    // position n points to the same month number in the new year.
    const int chosen = sComboBox2->currentIndex();
    QList<QDate> months;
    for (int m = 1; m <= 12; ++m)
        months.append(QDate(year, m, 1));
    const QSet<QString> closed =
        in_officeid.isEmpty() ? QSet<QString>() : closedMonthsOfYear(in_officeid, year);
    EntryMonths::fill(sComboBox2, months, false, closed);
    sComboBox2->setCurrentIndex(chosen);
}

// Sets the boxes as a user would and runs their handlers. It returns false when the user is not
// office 5, the office name is not listed, the year is not in the box or the month is outside 1 to
// 12; if the year fails, the office has already been switched.
bool TCollections_Frames::showOfficeMonth(const QString& officeName, int year, int month) {
    if (!allOffices_)
        return false;
    const int office = sComboBox3->findText(officeName, Qt::MatchFixedString);
    if (office < 0)
        return false;
    sComboBox3->setCurrentIndex(office);
    // Setting the index does not emit activated, so each handler is called directly.
    sComboBox3Click();
    const int y = sComboBox1->findText(QString::number(year));
    if (y < 0 || month < 1 || month > 12)
        return false;
    sComboBox1->setCurrentIndex(y);
    sComboBox1Click();
    // The month box was just filled with January to December, so month m sits at index m - 1.
    sComboBox2->setCurrentIndex(month - 1);
    sComboBox2Click();
    return true;
}

void TCollections_Frames::sComboBox3Click() {
    const QString name = sComboBox3->currentText();
    // The office is found by its name as shown in the box, and the year table is reopened for it.
    in_officeid = OfficeStore::idByName(data_, name);
    sLabel2->setText(name.toUpper());
    sDBGrid2->setExportName(SaveFolder::exportName(name, QStringLiteral("collections"),
                                                   QDate::currentDate().year(), {}));
    data_.Collections_office->setParam(QStringLiteral("value"), in_officeid);
    data_.Collections_office->open();
    fillOfficeMonths();
}

void TCollections_Frames::sComboBox1Click() {
    // s2 is always today's year here, so a non-5 office's Monthly list covers only the current
    // year.
    s2 = QString::number(EntryMonths::today().year());
    showClosedNote(QString());
    if (allOffices_) {
        sComboBox2->setCurrentIndex(-1);
        fillOfficeMonths();
        showMonthBox(true);
    } else if (sComboBox1->currentIndex() == 0) {
        sDateEdit1->clear();
        showMonthBox(false);
        showDateBox(true);
        data_.Add_opList->setParam(QStringLiteral("dates"), QVariant());
        data_.Add_opList->open();
    } else {
        showDateBox(false);
        check_collect(officeid, s2);
        showMonthBox(true);
    }
    // A change of type or year hides any day's list until GO is pressed again.
    unbindCategoryList();
    // office 5's chart shows the year just chosen
    if (chartShown())
        refreshChart();
}

void TCollections_Frames::sComboBox2Click() {
    const QDate month = EntryMonths::chosen(sComboBox2);
    // Without a valid month, the earlier s and s1 stay as they were.
    if (!month.isValid())
        return;
    s = QString::number(month.year());
    // s1 is the month's ISO text, which the closed check and the Monthly lookup read.
    s1 = EntryMonths::isoMonth(month);
}

void TCollections_Frames::sButton1Click() {
    if (allOffices_) {
        // Office 5 needs an office, a year and a month chosen before the window opens.
        if (sComboBox3->currentText().isEmpty() || sComboBox1->currentIndex() < 0 ||
            sComboBox2->currentIndex() < 0)
            return;
        openMonthlyWindow(in_officeid);
        return;
    }
    if (sComboBox1->currentIndex() == 1) {
        if (sComboBox2->currentIndex() >= 0)
            openMonthlyWindow(officeid);
        return;
    }
    // emptyDateText is what the masked box shows when nothing is typed, so an untouched box does
    // nothing.
    if (sComboBox1->currentIndex() != 0 || sDateEdit1->displayText() == emptyDateText())
        return;
    // A partly typed day is no day either.
    const QDate day = QDate::fromString(sDateEdit1->text(), QStringLiteral("MM/dd/yyyy"));
    if (!day.isValid())
        return;
    // day_ keeps the day as "yyyy-MM-dd", the form the popup's entry and the closed check use.
    day_ = day.toString(QStringLiteral("yyyy-MM-dd"));
    data_.Add_opList->setParam(QStringLiteral("office"), officeid);
    data_.Add_opList->setParam(QStringLiteral("dates"), day);
    sDBGrid1->setExportName(QStringLiteral("Collections ") + day.toString(Qt::ISODate));
    data_.Add_opList->open();
    bindCategoryList();
    // A closed month is said before anything is typed.
    showClosedNote(
        HistoryStore::isMonthClosed(data_, officeid, day_)
            ? tr("%1 is closed for changes.")
                  .arg(EntryMonthText(EntryMonths::isoMonth(EntryMonths::monthStart(day))))
            : QString());
    // On to the list with the keyboard; the date box takes another day at any time.
    if (sDBGrid1->model()->rowCount() > 0 && !sDBGrid1->currentIndex().isValid())
        sDBGrid1->setCurrentIndex(sDBGrid1->model()->index(0, 0));
    sDBGrid1->setFocus();
}

void TCollections_Frames::showClosedNote(const QString& text) {
    sClosedNote->setText(text);
    sClosedNote->setVisible(!text.isEmpty());
}

// A closed month is refused before the database is read; otherwise the stored amount decides the
// window's mode, update with that amount or save when there is none.
void TCollections_Frames::openMonthlyWindow(const QString& lookupOffice) {
    if (HistoryStore::isMonthClosed(data_, lookupOffice, s1)) {
        Notifier::warning(HistoryStore::ClosedMonthText);
        return;
    }
    const std::optional<QString> stored = CollectionStore::monthlyAmount(data_, lookupOffice, s1);
    auto* window = new TMonthlyColl_forms(data_, this);
    MonthlyColl_forms = window;
    window->months = s1;
    window->inofficeid = in_officeid;
    if (stored) {
        window->op_stat = QStringLiteral("update");
        window->op_amount = *stored;
    } else {
        window->op_stat = QStringLiteral("save");
    }
    window->ShowModal();
}

void TCollections_Frames::sDBGrid1CellClick(const QModelIndex& index) {
    const QAbstractItemModel* list = sDBGrid1->model();
    // Nothing opens without a model, a valid cell or the popup.
    if (!list || !index.isValid() || !Daily_opForms)
        return;
    // Both cells are read from the grid's own model at the clicked row, so the row matches the
    // sorted order on screen; the raw text role gives the server's text, and the category is
    // trimmed.
    const DailyEntry entry{
        officeid, day_,
        list->index(index.row(), 0).data(SqlQuery::RawTextRole).toString().trimmed(),
        list->index(index.row(), 1).data(SqlQuery::RawTextRole).toString()};
    // A closed month takes no change; say so before anything is typed.
    if (HistoryStore::isMonthClosed(data_, officeid, entry.day)) {
        Notifier::warning(HistoryStore::ClosedMonthText);
        return;
    }
    // UniqueConnection keeps repeated clicks from connecting refreshDay more than once.
    connect(Daily_opForms, &AmountPopup::saved, this, &TCollections_Frames::refreshDay,
            Qt::UniqueConnection);
    connect(Daily_opForms, &AmountPopup::removed, this, &TCollections_Frames::refreshDay,
            Qt::UniqueConnection);
    Daily_opForms->editDay(entry, PopupPlaceFor(sDBGrid1, index));
}

void TCollections_Frames::refreshDay() {
    // the year table and the day's list come back in one round trip
    SqlQuery::openTogether({data_.Collections_office, data_.Add_opList});
}

void TCollections_Frames::showDateBox(bool visible) {
    sDateEdit1->setVisible(visible);
    sDateEdit1Label->setVisible(visible);
    // isVisibleTo the shared parent gives the same answer before the frame itself is shown, which
    // a plain isVisible would not.
    sLabel1->setVisible(!sDateEdit1->isVisibleTo(sLabel1->parentWidget()) &&
                        !sComboBox2->isVisibleTo(sLabel1->parentWidget()));
}

void TCollections_Frames::showMonthBox(bool visible) {
    sComboBox2->setVisible(visible);
    sLabel1->setVisible(!sDateEdit1->isVisibleTo(sLabel1->parentWidget()) &&
                        !sComboBox2->isVisibleTo(sLabel1->parentWidget()));
}

void TCollections_Frames::unbindCategoryList() {
    sDBGrid1->setModel(nullptr);
}

void TCollections_Frames::bindCategoryList() {
    sDBGrid1->setModel(categorySort_);
    applyCategoryColumns();
}

void TCollections_Frames::applyCategoryColumns() {
    // The widths and cursor belong to the day's list only; while the grid is unbound this does
    // nothing.
    if (sDBGrid1->model() != categorySort_)
        return;
    sDBGrid1->setDesignColumnWidth(0, 201);
    sDBGrid1->setDesignColumnWidth(1, 101);
    // After a save the list stays on the category just entered.
    const QAbstractItemModel* list = sDBGrid1->model();
    // The cursor goes to the first row whose category matches the saved one; with no saved
    // category, no row is chosen.
    for (int r = 0; r < list->rowCount() && !currentCategory_.isEmpty(); ++r) {
        if (list->index(r, 0).data().toString() == currentCategory_) {
            sDBGrid1->setCurrentIndex(list->index(r, 0));
            break;
        }
    }
}

void TCollections_Frames::openCalendar() {
    auto* popup = new QCalendarWidget(this);
    popup->setObjectName(QStringLiteral("sDateEdit1Popup"));
    popup->setWindowFlags(Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // A fully typed valid date opens the calendar on that day; otherwise it opens on its default
    // date.
    const QDate typed = QDate::fromString(sDateEdit1->text(), QStringLiteral("MM/dd/yyyy"));
    if (typed.isValid())
        popup->setSelectedDate(typed);
    // A click and an activation both write the date in the box's MM/dd/yyyy form and close the
    // popup, which then deletes itself.
    auto take = [this, popup](const QDate& date) {
        sDateEdit1->setText(date.toString(QStringLiteral("MM/dd/yyyy")));
        popup->close();
    };
    connect(popup, &QCalendarWidget::clicked, this, take);
    connect(popup, &QCalendarWidget::activated, this, take);
    popup->move(sDateEdit1->mapToGlobal(QPoint(0, sDateEdit1->height())));
    popup->show();
}

// The chart calls pass through to the year panel, which keeps the chart state.
bool TCollections_Frames::chartShown() const {
    return yearPanel_->chartShown();
}

void TCollections_Frames::showChart(bool on) {
    yearPanel_->showChart(on);
}

void TCollections_Frames::refreshChart() {
    yearPanel_->refreshChart();
}
