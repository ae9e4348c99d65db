/*
 * The History dialog: the office, year, month and account combos are turned by filter() into a
 * HistoryStore::Filter, and changesPage reads the matching changes, newest first, a page at a time
 * into a ten-column table. rows_ keeps the changes in the order they were read, and more_ tells
 * whether older ones remain. loadMore continues after the oldest change read, while loadAll reads
 * the whole remainder before a clerk's sort, a text filter or a CSV export, since each of those
 * needs every change. Any filter change calls refresh, which starts again from the newest change;
 * a change of office refills the account list first.
 */
#include "encoding/History_form.h"

#include "data/AmountFormat.h"
#include "data/DataConn.h"
#include "widgets/Notifier.h"
#include "widgets/SaveFolder.h"
#include "widgets/Shell.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// "collection added", "month closed", "category renamed": what changed and how. Kinds and
// actions this window does not know read as their own words.
QString actionText(const HistoryStore::Change& c) {
    // Actions become past-tense verbs, and unknown ones read as their own words, so kind "expense"
    // with action "update" gives "expense changed", and kind "total" with action "insert" gives
    // "Total Collection added".
    static const QHash<QString, QString> verbs{
        {QStringLiteral("insert"), QStringLiteral("added")},
        {QStringLiteral("update"), QStringLiteral("changed")},
        {QStringLiteral("delete"), QStringLiteral("deleted")},
        {QStringLiteral("relabel"), QStringLiteral("renamed")},
        {QStringLiteral("rename"), QStringLiteral("renamed")},
        {QStringLiteral("close"), QStringLiteral("closed")},
        {QStringLiteral("reopen"), QStringLiteral("reopened")},
        // the month cycle's steps; the key column holds a return's or reopening's reason
        {QStringLiteral("submit"), QStringLiteral("submitted")},
        {QStringLiteral("accept"), QStringLiteral("accepted")},
        {QStringLiteral("return"), QStringLiteral("returned")},
        {QStringLiteral("merge"), QStringLiteral("merged")},
        {QStringLiteral("round"), QStringLiteral("rounded")},
        {QStringLiteral("move"), QStringLiteral("moved")}};
    // Only these two kinds are renamed; every other kind is shown through words(), so "upgrade"
    // with "update" reads "row mended by an upgrade: changed".
    static const QHash<QString, QString> nouns{
        {QStringLiteral("total"), QStringLiteral("Total Collection")},
        {QStringLiteral("upgrade"), QStringLiteral("row mended by an upgrade:")}};
    // Underscores become spaces, so an unknown action such as "split_up" reads "split up".
    const auto words = [](QString text) { return text.replace(u'_', u' ').trimmed(); };
    const QString noun = nouns.value(c.kind, words(c.kind));
    const QString verb = verbs.value(c.action, words(c.action));
    // The trim drops the joining space when the kind or the action is empty, so kind "month" with
    // no action reads just "month".
    return (noun + u' ' + verb).trimmed();
}

// A cell that sorts by a key of its own: amounts as numbers, times as they happened.
class SortItem : public QTableWidgetItem {
public:
    // The sort key is kept under Qt::UserRole, apart from the shown text, so a formatted amount
    // still sorts by its value.
    SortItem(const QString& text, QVariant key) : QTableWidgetItem(text) {
        setData(Qt::UserRole, std::move(key));
    }
    // When both cells carry a key, the keys decide; otherwise the shown texts are compared.
    // Columns 1 to 7 hold plain items without keys, so they sort as text.
    bool operator<(const QTableWidgetItem& other) const override {
        const QVariant a = data(Qt::UserRole);
        const QVariant b = other.data(Qt::UserRole);
        if (a.isValid() && b.isValid())
            return QVariant::compare(a, b) == QPartialOrdering::Less;
        return QTableWidgetItem::operator<(other);
    }
};

// Text that does not read as a number, the empty text of a missing amount included, gets -1e300,
// which is below every real amount. So "" sorts before "12.50" when ascending.
QVariant amountKey(const QString& serverText) {
    bool ok = false;
    const double v = serverText.toDouble(&ok);
    return ok ? QVariant(v) : QVariant(-1e300); // no amount sorts first
}

// One date format in the window: "yyyy-MM-dd", and "yyyy-MM-dd HH:mm:ss" for a moment.
QString isoMoment(const QString& when) {
    // Month/day/year text becomes year-month-day, which sorts in time order even as plain text;
    // text that does not parse is returned unchanged.
    const QDateTime t = QDateTime::fromString(when, QStringLiteral("MM/dd/yyyy HH:mm:ss"));
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : when;
}

} // namespace

THistory_forms::THistory_forms(TDataCon& data, const QString& office, QWidget* owner)
    : QDialog(owner), data_(data) {
    setObjectName(QStringLiteral("History_forms"));
    setWindowTitle(QStringLiteral("History"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(980, 520);

    sComboBox3 = new QComboBox(this);
    sComboBox3->setObjectName(QStringLiteral("sComboBox3"));
    // Office 5 gets an "All offices" entry with an empty id, which the Filter reads as every
    // office, and a usable combo. Every other office lists only itself, in a disabled combo.
    // officeNames_ is filled with every office either way, so any office number in a change can be
    // shown by name.
    const bool central = office == QLatin1String("5");
    if (central)
        sComboBox3->addItem(QStringLiteral("All offices"), QString());
    for (const HistoryStore::Office& o : HistoryStore::offices(data_)) {
        officeNames_.insert(o.id, o.name);
        if (central || o.id == office)
            sComboBox3->addItem(o.name, o.id);
    }
    sComboBox3->setEnabled(central);
    // Index 0 is "All offices" for office 5, or the user's own office, which is the only entry for
    // everyone else.
    sComboBox3->setCurrentIndex(0);

    const QDate today = QDate::currentDate();
    sComboBox1 = new QComboBox(this);
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    sComboBox1->addItem(QStringLiteral("All years"), 0);
    // The item data is the year number, or 0 for "All years". Index 1 is therefore the current
    // year.
    for (int y = today.year(); y >= 2019; --y)
        sComboBox1->addItem(QString::number(y), y);
    sComboBox1->setCurrentIndex(1);

    sComboBox2 = new QComboBox(this);
    sComboBox2->setObjectName(QStringLiteral("sComboBox2"));
    sComboBox2->addItem(QStringLiteral("All months"), 0);
    const QLocale english(QLocale::English);
    for (int m = 1; m <= 12; ++m)
        sComboBox2->addItem(english.monthName(m), m);
    // Index 0 is "All months", so month m sits at index m; the current month's number is therefore
    // its own index.
    sComboBox2->setCurrentIndex(today.month());

    sComboBox4 = new QComboBox(this);
    sComboBox4->setObjectName(QStringLiteral("sComboBox4"));

    sDBGrid1 = new QTableWidget(this);
    sDBGrid1->setObjectName(QStringLiteral("sDBGrid1"));
    sDBGrid1->setColumnCount(10);
    sDBGrid1->setHorizontalHeaderLabels({"When", "Account", "Workstation", "Change", "Kind",
                                         "Office", "Date", "Category / item", "Old amount",
                                         "New amount"});
    sDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    sDBGrid1->verticalHeader()->hide();
    sDBGrid1->setTabKeyNavigation(false);
    sDBGrid1->horizontalHeader()->setStretchLastSection(true);

    // sorted by a click on a title (a second click reverses); until then newest first
    sDBGrid1->horizontalHeader()->setSectionsClickable(true);
    sDBGrid1->horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 means no column is sorted, so rows stay in read order, newest first.
    sDBGrid1->horizontalHeader()->setSortIndicator(-1, Qt::DescendingOrder);
    connect(sDBGrid1->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) {
                // Only a click on a title gives a column of 0 or more. The flag makes refresh sort
                // again after each reload. loadAll runs before the sort and sets more_ to false,
                // so no page is appended afterwards without being sorted.
                sortIsClerks_ = column >= 0;
                if (sortIsClerks_) {
                    loadAll(); // a sort orders every change, not only the page read
                    sDBGrid1->sortItems(column, order);
                }
            });

    sButton1 = new QPushButton(QStringLiteral("Export CSV..."), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sEditFilter = new QLineEdit(this);
    sEditFilter->setObjectName(QStringLiteral("sEditFilter"));
    sEditFilter->setPlaceholderText(QStringLiteral("Filter"));
    sEditFilter->setClearButtonEnabled(true);
    sEditFilter->setToolTip(QStringLiteral("Show only the changes holding this text"));

    auto* filters = new QHBoxLayout;
    // The buddy lets each label's & shortcut move focus to its combo.
    const auto add = [&](const QString& text, QComboBox* box) {
        auto* label = new QLabel(text, this);
        label->setBuddy(box);
        filters->addWidget(label);
        filters->addWidget(box);
    };
    add(QStringLiteral("&Office :"), sComboBox3);
    add(QStringLiteral("&Year :"), sComboBox1);
    add(QStringLiteral("&Month :"), sComboBox2);
    add(QStringLiteral("&Account :"), sComboBox4);
    filters->addStretch(1);
    filters->addWidget(sEditFilter);
    filters->addWidget(sButton1);
    sLabelCount = new QLabel(this);
    sLabelCount->setObjectName(QStringLiteral("sLabelCount"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(sDBGrid1, 1);
    layout->addWidget(sLabelCount);
    // older changes are read when the list is scrolled to its end, by mouse or keyboard
    connect(sDBGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // A read happens only once the scroll bar sits at its maximum and older changes remain.
        if (more_ && value >= sDBGrid1->verticalScrollBar()->maximum())
            loadMore();
    });
    // the export button ends the filter row, above the table
    setTabOrder(sComboBox4, sEditFilter);
    setTabOrder(sEditFilter, sButton1);
    setTabOrder(sButton1, sDBGrid1);

    // The accounts are filled before the office signal is connected and before the first refresh,
    // so the first filter already has an account choice.
    fillAccounts();
    connect(sComboBox3, &QComboBox::currentIndexChanged, this, [this] {
        // The account list depends on the office, so it is refilled before the single reload.
        fillAccounts();
        refresh();
    });
    for (QComboBox* box : {sComboBox1, sComboBox2, sComboBox4})
        connect(box, &QComboBox::currentIndexChanged, this, &THistory_forms::refresh);
    connect(sButton1, &QPushButton::clicked, this, &THistory_forms::sButton1Click);
    connect(sEditFilter, &QLineEdit::textChanged, this, &THistory_forms::applyTextFilter);
    refresh();
}

void THistory_forms::fillAccounts() {
    // Blocking signals keeps clear, addItem and setCurrentIndex from each firing refresh; the
    // caller reloads once. The chosen account is kept if the new office's history still has it;
    // otherwise "All accounts" (empty id) is chosen.
    const QSignalBlocker block(sComboBox4);
    const QString kept = sComboBox4->currentData().toString();
    sComboBox4->clear();
    sComboBox4->addItem(QStringLiteral("All accounts"), QString());
    for (const HistoryStore::Account& a :
         HistoryStore::accountsInHistory(data_, sComboBox3->currentData().toString()))
        sComboBox4->addItem(a.label, a.id);
    const int i = sComboBox4->findData(kept);
    sComboBox4->setCurrentIndex(i < 0 ? 0 : i);
}

HistoryStore::Filter THistory_forms::filter() const {
    HistoryStore::Filter f;
    f.office = sComboBox3->currentData().toString();
    const int year = sComboBox1->currentData().toInt();
    const int month = sComboBox2->currentData().toInt();
    // A year and a month give monthStart, for example year Y with month 3 gives "Y-03-01". A year
    // alone gives f.year. A month without a year sets neither, so it is the same as all years and
    // all months.
    if (year > 0 && month > 0)
        f.monthStart = QDate(year, month, 1).toString(QStringLiteral("yyyy-MM-dd"));
    else if (year > 0)
        f.year = year;
    f.account = sComboBox4->currentData().toString();
    return f;
}

void THistory_forms::refresh() {
    // a sort or a text filter of the clerk's needs every change: read at once, not a page first
    const bool all = sortIsClerks_ || !sEditFilter->text().trimmed().isEmpty();
    // A row count of 0 reads every remaining change at once.
    const HistoryStore::Page page =
        HistoryStore::changesPage(data_, filter(), nullptr, all ? 0 : HistoryStore::PageRows);
    // rows_, more_ and the table are reset together so that they keep describing the same changes.
    rows_.clear();
    more_ = page.more;
    sDBGrid1->clearContents();
    sDBGrid1->setRowCount(0);
    appendRows(page.rows);
    // filled newest first, then sorted as the clerk last asked
    const QHeaderView* header = sDBGrid1->horizontalHeader();
    if (sortIsClerks_)
        sDBGrid1->sortItems(header->sortIndicatorSection(), header->sortIndicatorOrder());
    // The text filter hides rows again after they are rebuilt. Its loadAll reads nothing here when
    // everything was just read.
    applyTextFilter();
    sDBGrid1->resizeColumnsToContents();
}

void THistory_forms::loadMore() {
    // With nothing listed, there is no oldest change to continue after.
    if (!more_ || rows_.isEmpty())
        return;
    // rows_ is in read order, newest first, so its last entry is the oldest change read and the
    // next page starts after it.
    const HistoryStore::Page page = HistoryStore::changesPage(data_, filter(), &rows_.constLast());
    more_ = page.more;
    appendRows(page.rows);
}

void THistory_forms::loadAll() {
    // Returns at once when nothing remains, so repeated calls from sort, filter and export cost
    // nothing.
    if (!more_ || rows_.isEmpty())
        return;
    const HistoryStore::Page page =
        HistoryStore::changesPage(data_, filter(), &rows_.constLast(), 0);
    more_ = false;
    appendRows(page.rows);
}

void THistory_forms::appendRows(const QList<HistoryStore::Change>& rows) {
    // a page is read only while no text filter is set (applyTextFilter reads every change)
    const int first = sDBGrid1->rowCount();
    // New rows go below the existing ones. rows_ keeps read order, which loadMore and loadAll rely
    // on, but after a clerk's sort the table's order no longer matches it.
    sDBGrid1->setRowCount(first + int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const HistoryStore::Change& c = rows[i];
        const int r = first + i;
        const QString when = isoMoment(c.when);
        const QStringList cells{when,
                                c.account,
                                c.workstation,
                                actionText(c),
                                c.kind,
                                officeNames_.value(c.office, c.office),
                                c.date,
                                c.key,
                                AmountFormat::format(c.oldAmount),
                                AmountFormat::format(c.newAmount)};
        for (int col = 0; col < cells.size(); ++col) {
            QTableWidgetItem* item = nullptr;
            // The time column is keyed by its ISO text and the amount columns by the number in the
            // server text, not by the formatted cell. Amounts are right-aligned.
            if (col == 0)
                item = new SortItem(cells[col], when);
            else if (col >= 8)
                item = new SortItem(cells[col], amountKey(col == 8 ? c.oldAmount : c.newAmount));
            else
                item = new QTableWidgetItem(cells[col]);
            if (col >= 8)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            sDBGrid1->setItem(r, col, item);
        }
    }
    rows_ += rows;
    showCount();
}

void THistory_forms::showCount() {
    const QLocale english(QLocale::English);
    // While more_ is set, the number is of the changes read so far. The English locale groups
    // digits, so 1200 reads "1,200".
    if (more_)
        sLabelCount->setText(
            QStringLiteral("The newest %1 changes are listed; scroll to the end for older ones.")
                .arg(english.toString(rows_.size())));
    else if (rows_.isEmpty())
        sLabelCount->setText(QStringLiteral("No changes"));
    else if (rows_.size() == 1)
        sLabelCount->setText(QStringLiteral("1 change"));
    else
        sLabelCount->setText(QStringLiteral("%1 changes").arg(english.toString(rows_.size())));
}

// A row stays shown when any cell's shown text contains the filter text, with case ignored;
// "DELETED" matches "collection deleted". An empty filter shows every row.
void THistory_forms::applyTextFilter() {
    const QString text = sEditFilter->text().trimmed();
    if (!text.isEmpty())
        loadAll(); // the filter looks through every change, not only the page read
    for (int r = 0; r < sDBGrid1->rowCount(); ++r) {
        bool match = text.isEmpty();
        for (int c = 0; c < sDBGrid1->columnCount() && !match; ++c)
            if (const QTableWidgetItem* item = sDBGrid1->item(r, c))
                match = item->text().contains(text, Qt::CaseInsensitive);
        sDBGrid1->setRowHidden(r, !match);
    }
}

bool THistory_forms::exportCsv(const QString& path) {
    // loadAll first, so the file holds every matching change. rows_ is written whole and in read
    // order, whatever rows the text filter hides or a sort reorders.
    loadAll();
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(HistoryStore::toCsv(rows_).toUtf8()) < 0 ||
        !file.commit()) {
        Notifier::warning(QStringLiteral("The file could not be written: ") + path);
        return false;
    }
    return true;
}

void THistory_forms::sButton1Click() {
    // The proposed file name uses "All offices" for the empty office id and the current year when
    // "All years" is chosen.
    const QString office = sComboBox3->currentData().toString().isEmpty()
                               ? QStringLiteral("All offices")
                               : sComboBox3->currentText();
    const int year = sComboBox1->currentData().toInt();
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export history"),
        SaveFolder::proposed(SaveFolder::exportName(office, QStringLiteral("history"),
                                                    year > 0 ? year : QDate::currentDate().year(),
                                                    QStringLiteral(".csv"))),
        QStringLiteral("CSV files (*.csv)"));
    // An empty path means the dialog was cancelled; the folder is noted only after a successful
    // write.
    if (!path.isEmpty() && exportCsv(path))
        SaveFolder::saved(path);
}

void ShowHistory_forms(TDataCon& data, QWidget* owner) {
    // WA_DeleteOnClose deletes the window once it closes, after exec returns.
    auto* w = new THistory_forms(data, officeid, owner);
    w->exec();
}
