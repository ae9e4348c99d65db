/*
 * Checks the table export's CSV and tab-separated text by reading it back with a small
 * spreadsheet-style CSV reader. Single-field cases pin down the quoting rules and the apostrophe
 * put in front of cells a spreadsheet would run as formulas. Whole-model cases show that a cell is
 * written from its server text in SqlQuery::RawTextRole, a date as yyyy-MM-dd, and otherwise its
 * shown text. The GridExport fixture swaps TDBGrid::csvPathPrompt for a lambda so a save runs
 * without a file dialog, and TearDown puts the saved prompt back before the base fixture tears
 * down.
 */
#include "ExpenseFixture.h"

#include "encoding/HistoryStore.h"
#include "widgets/TableExport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>

namespace enctest {
namespace {

// A reader of RFC 4180 text as a spreadsheet reads it: quoted fields may hold commas, doubled
// quotes and line breaks; records end in CR LF.
QList<QStringList> parseCsv(const QString& text) {
    QList<QStringList> records;
    QStringList record;
    QString field;
    // quoted is true from an opening quote to its closing quote; while it holds, commas, CR and LF
    // are field text rather than separators.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote: for "a""b" the field becomes
            // a"b, and ++i skips the second quote so it is not read as a closing one.
            if (ch == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (ch == u'"') {
                // A lone quote only leaves quoted mode; any text after it, up to the next comma or
                // CR LF, still joins the same field.
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == u'"') {
            // An opening quote is taken anywhere outside quotes, even in the middle of a field,
            // and is not kept in the field.
            quoted = true;
        } else if (ch == u',') {
            record << field;
            field.clear();
        } else if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            // Only CR directly followed by LF ends a record; a lone CR or LF outside quotes stays
            // in the field. ++i then skips the LF.
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += ch;
        }
    }
    // Leftover field or record text means the input did not end in CR LF; the expectation reports
    // it, and that partial record is not added to the result.
    EXPECT_FALSE(quoted) << "unterminated quoted field";
    EXPECT_TRUE(field.isEmpty() && record.isEmpty()) << "last record without CR LF";
    return records;
}

// Text, numbers and the empty string come out unchanged. A comma, quote, CR, LF or leading space
// makes csvField wrap the field in quotes and double every quote inside it.
TEST(TableExport, FieldsAreQuotedOnlyWhereAReaderNeedsIt) {
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("TABLES"), QStringLiteral("TABLES")},
        {QStringLiteral("1234.50"), QStringLiteral("1234.50")},
        {QString(), QString()},
        {QStringLiteral("Fees, other"), QStringLiteral("\"Fees, other\"")},
        {QStringLiteral("the \"big\" hall"), QStringLiteral("\"the \"\"big\"\" hall\"")},
        {QStringLiteral("two\nlines"), QStringLiteral("\"two\nlines\"")},
        {QStringLiteral("cr\rlf"), QStringLiteral("\"cr\rlf\"")},
        {QStringLiteral(" padded"), QStringLiteral("\" padded\"")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TableExport::csvField(c.in), c.out) << c.in.toStdString();
}

// A cell a spreadsheet would run as a formula is read as text; amounts, negative ones included,
// are still read as numbers.
TEST(TableExport, FormulaCellsAreNeutralisedAndNumbersStayNumbers) {
    // The apostrophe is added first and quoting is then applied to the result: the HYPERLINK cell
    // gains ' and is quoted for its commas and quotes. A bare negative number such as -12.50 or -7
    // stays as it is, but -x, -1+2 and -12.50, -3 are prefixed, and so is +12. A leading tab or CR
    // also counts, and '\r=1 is quoted for its CR. An =, - or + after the first character changes
    // nothing.
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("=HYPERLINK(\"http://x.test\",\"pay\")"),
         QStringLiteral("\"'=HYPERLINK(\"\"http://x.test\"\",\"\"pay\"\")\"")},
        {QStringLiteral("+1+1"), QStringLiteral("'+1+1")},
        {QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)")},
        {QStringLiteral("-12.50"), QStringLiteral("-12.50")},
        {QStringLiteral("-7"), QStringLiteral("-7")},
        {QStringLiteral("-x"), QStringLiteral("'-x")},
        {QStringLiteral("-1+2"), QStringLiteral("'-1+2")},
        {QStringLiteral("-12.50, -3"), QStringLiteral("\"'-12.50, -3\"")},
        {QStringLiteral("+12"), QStringLiteral("'+12")},
        {QStringLiteral("\t=1"), QStringLiteral("'\t=1")},
        {QStringLiteral("\r=1"), QStringLiteral("\"'\r=1\"")},
        {QStringLiteral("a=b"), QStringLiteral("a=b")},
        {QStringLiteral("1-2"), QStringLiteral("1-2")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TableExport::csvField(c.in), c.out) << c.in.toStdString();

    // through a whole table: the amount's server text stays a number under a formula name
    QStandardItemModel model(1, 2);
    // The header title =MAR goes through the same rule, so the header row reads back as '=MAR.
    model.setHorizontalHeaderLabels({QStringLiteral("Category"), QStringLiteral("=MAR")});
    model.setItem(0, 0, new QStandardItem(QStringLiteral("=1+1")));
    auto* amount = new QStandardItem(QStringLiteral("-12.50"));
    // The raw role holds the server text, which toCsv writes, so -12.50 stays a plain number. The
    // category cell has no raw text, so its shown =1+1 is used and prefixed.
    amount->setData(QStringLiteral("-12.50"), SqlQuery::RawTextRole);
    model.setItem(0, 1, amount);
    // {0, 1} names the columns to write, in that order; parseCsv removes the quoting, so the
    // comparison is between cell values.
    EXPECT_EQ(parseCsv(TableExport::toCsv(model, {0, 1})),
              (QList<QStringList>{{QStringLiteral("Category"), QStringLiteral("'=MAR")},
                                  {QStringLiteral("'=1+1"), QStringLiteral("-12.50")}}));
}

// The change history's export writes its cells the same way: a category named like a formula is
// text, a lowered amount a number.
TEST(TableExport, TheHistoryExportNeutralisesItsCellsToo) {
    // Only key and the two amounts are checked; the other fields fill the ten columns so that
    // mid(7) starts at the category column, followed by old and new amount.
    HistoryStore::Change c;
    c.when = "03/02/2026 08:05:00";
    c.account = "ANA CRUZ (41)";
    c.action = "update";
    c.kind = "collection";
    c.office = "4";
    c.date = "2026-03-02";
    c.key = "@SUM(A1)";
    c.oldAmount = "-12.50";
    c.newAmount = "2.00";
    const QList<QStringList> rows = parseCsv(HistoryStore::toCsv({c}));
    // The header record plus the one change.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].mid(7), (QStringList{"'@SUM(A1)", "-12.50", "2.00"}));
}

TEST(TableExport, CellsTakeTheServerTextDatesAsIsoAndElseTheShownText) {
    QStandardItemModel model(1, 3);
    // The shown text has a thousands separator; cellText returns the plain 1234.50 from the raw
    // role instead.
    auto* amount = new QStandardItem(QStringLiteral("1,234.50"));
    amount->setData(QStringLiteral("1234.50"), SqlQuery::RawTextRole);
    model.setItem(0, 0, amount);
    auto* day = new QStandardItem;
    // A QDate in EditRole is written as 2026-03-07 rather than in a shown format.
    day->setData(QDate(2026, 3, 7), Qt::EditRole);
    model.setItem(0, 1, day);
    model.setItem(0, 2, new QStandardItem(QStringLiteral("Vendor's Fee")));

    EXPECT_EQ(TableExport::cellText(model.index(0, 0)), QStringLiteral("1234.50"));
    EXPECT_EQ(TableExport::cellText(model.index(0, 1)), QStringLiteral("2026-03-07"));
    EXPECT_EQ(TableExport::cellText(model.index(0, 2)), QStringLiteral("Vendor's Fee"));
}

// toTsv orders the cells by row and column. Each row gets one field per column that is selected in
// any row: here columns 0 and 2, so column 1 never appears, and row 1's unselected column 2 is an
// empty field after a tab. Rows end in LF, and a tab or line break inside a cell becomes a space.
TEST(TableExport, ASelectionBecomesTabSeparatedRowsWithGapsAsEmptyCells) {
    QStandardItemModel model(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            model.setItem(r, c, new QStandardItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
    model.item(2, 2)->setText(QStringLiteral("tab\there\nand break"));
    // picked out of order, row 1 only in its first column
    const QModelIndexList cells{model.index(2, 2), model.index(0, 0), model.index(0, 2),
                                model.index(1, 0), model.index(2, 0)};
    EXPECT_EQ(TableExport::toTsv(cells),
              QStringLiteral("r0c0\tr0c2\nr1c0\t\nr2c0\ttab here and break\n"));
    // An empty selection gives an empty string, not a lone line break.
    EXPECT_TRUE(TableExport::toTsv({}).isEmpty());
}

// The expense year table of office 4 with a description that needs every kind of quoting.
class GridExport : public ExpenseTest {
protected:
    // The description as SetUp stores it. It holds a comma, quotes and a line break, so the CSV
    // must quote it and double its quotes.
    static constexpr const char* Awkward = "Fees, \"special\"\nsecond line";

    void SetUp() override {
        ExpenseTest::SetUp();
        // the year table names a line as the item list names the item now
        const std::string awkward = "'Fees, \"special\"' || E'\\n' || 'second line'";
        // One exec runs both the rename of item 11 and the statement expense() builds under the
        // same name with 1234.5, so the item list and the year table name the line alike.
        db().exec(
            "UPDATE op_expenses SET descriptions = " + awkward + " WHERE op_expensesid = 11;" +
            expense("11", "Fees, \"special\"' || E'\\n' || 'second line", "4", march(), "1234.5"));
        ASSERT_TRUE(dir_.isValid());
    }
    void TearDown() override {
        TDBGrid::csvPathPrompt = savedPrompt_;
        ExpenseTest::TearDown();
    }

    // "Save as CSV…" answers the file dialog with `path`.
    void answerPrompt(const QString& path) {
        // The lambda keeps the suggested path for the tests to check and returns path. An empty
        // path counts as a cancel, as the last test shows.
        TDBGrid::csvPathPrompt = [this, path](QWidget*, const QString& suggested) {
            suggested_ = suggested;
            return path;
        };
    }

    QTemporaryDir dir_;
    QString suggested_;
    // Read when the fixture is built, before any answerPrompt, so TearDown can restore the prompt
    // that was there before.
    TDBGrid::PathPrompt savedPrompt_ = TDBGrid::csvPathPrompt;
};

TEST_F(GridExport, TheYearTableSavesAsCsvThatReadsBackWithTheSameFigures) {
    auto frame = openTransactionFrame();
    const QString path = dir_.filePath(QStringLiteral("year.csv"));
    answerPrompt(path);
    frame->sButtonCsv->click();

    // one naming pattern: the office, what the table holds, the year
    EXPECT_TRUE(suggested_.endsWith(
        QStringLiteral("/Public Market expenses %1.csv").arg(QDate::currentDate().year())))
        << suggested_.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file starts with three marker bytes; they are checked and then skipped before the text
    // is decoded.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(bytes.mid(3)));

    // the titles as shown, the hidden office number left out
    QStringList header{QStringLiteral("Expenses")};
    for (const char* m :
         {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"})
        header << QString::fromLatin1(m);
    // The header, the Total Collection roll-up row and the awkward item's row. Column 0 is the
    // description, so index 3 is MAR.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], header);
    EXPECT_EQ(rows[1][0], QStringLiteral("Total Collection"));
    EXPECT_EQ(rows[1][3], QStringLiteral("5000.00"));
    EXPECT_EQ(rows[2][0], QString::fromUtf8(Awkward));
    EXPECT_EQ(rows[2][3], QStringLiteral("1234.50")); // shown as 1,234.50
    // Index 1 is JAN, where this item has no amount, so the field is empty.
    EXPECT_EQ(rows[2][1], QString());
    // Data rows have as many fields as the header, so the hidden office column is left out of them
    // too.
    EXPECT_EQ(rows[2].size(), header.size());
}

TEST_F(GridExport, CopyPutsTheSelectedRowOnTheClipboardAsTabSeparatedText) {
    auto frame = openTransactionFrame();
    TDBGrid* table = frame->sDBGrid2;
    table->selectRow(1);
    table->copyAction()->trigger();

    // chopped(1) drops the row's closing line break. The 13 cells are the description and the
    // twelve months; the line break inside the description comes out as a space.
    const QStringList cells = QApplication::clipboard()->text().chopped(1).split(u'\t');
    ASSERT_EQ(cells.size(), 13);
    EXPECT_EQ(cells[0], QStringLiteral("Fees, \"special\" second line"));
    EXPECT_EQ(cells[3], QStringLiteral("1234.50"));

    // Ctrl+C on the grid does the same for another row
    table->selectRow(0);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("Total Collection\t")));
}

TEST_F(GridExport, AFileThatCannotBeWrittenIsReportedAndACancelWritesNothing) {
    auto frame = openTransactionFrame();
    NotifierCapture capture;
    // The folder does not exist, so the write fails and exactly one warning is raised.
    answerPrompt(dir_.filePath(QStringLiteral("no-such-folder/year.csv")));
    frame->sDBGrid2->saveCsvAction()->trigger();
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(
        capture.messages()[0].text.startsWith(QStringLiteral("The file could not be saved")));

    capture.clear();
    // An empty answer from the prompt is a cancel: no message appears and the temporary directory
    // stays empty.
    answerPrompt(QString());
    frame->sButtonCsv->click();
    EXPECT_TRUE(capture.messages().empty());
    EXPECT_TRUE(QDir(dir_.path()).isEmpty());
}

TEST_F(GridExport, TheCollectionsYearTableLeavesItsOfficeColumnOut) {
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('TABLES', 250.75, 4, 41, '" +
              march() + "')");
    TCollections_Frames frame(*DataCon);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // toCsv is called on the grid itself. Column 0 holds the year, so index 3 is March, and the
    // single March amount is also the row's TOTAL.
    const QList<QStringList> rows = parseCsv(frame.sDBGrid2->toCsv());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].first(), QStringLiteral("YEAR"));
    EXPECT_EQ(rows[0].last(), QStringLiteral("TOTAL"));
    EXPECT_EQ(rows[1][0], QString::fromStdString(currentYear()));
    EXPECT_EQ(rows[1][3], QStringLiteral("250.75"));
    EXPECT_EQ(rows[1].last(), QStringLiteral("250.75"));
}

} // namespace
} // namespace enctest
