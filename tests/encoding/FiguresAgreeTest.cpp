/*
 * Fills the database with reproducible collections for two offices over three years, rolls each
 * office-month into a Total Collection row and gives every other expense item an amount for each
 * roll-up month. truth() asks the tables directly for an office-month's sums as server text. The
 * tests compare those strings with the year tables, their CSV, the chart figures, the submission,
 * the status grid's tooltips, the on-screen report and the report tool's PDF. Where a screen shows
 * formatted amounts, the expected text is passed through AmountFormat::format first.
 */
#include "ExpenseFixture.h"

#include "data/AmountFormat.h"
#include "data/SqlQuery.h"
#include "encoding/CycleStore.h"
#include "encoding/StatusStore.h"
#include "encoding/Status_Frame.h"
#include "encoding/Transaction_Frame.h"
#include "reports/ReportLayouts.h"
#include "widgets/TableExport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <map>

// Every output of an office-month's figures against the rows themselves: the year tables and
// their CSV files, the charts' figures, the status grid, the submission, and the monthly report
// on the screen and as the PDF of vestrel-report. Two offices, three years of daily collections,
// a "Monthly" amount, the roll-up rows and every expense item's amount.
namespace enctest {
namespace {

const QStringList Months{"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

struct OfficeMonth {
    int office;
    int year;
    int month;
    // The first day of the month as yyyy-MM-dd with a zero-padded month: month 6 gives the year
    // followed by -06-01.
    std::string start() const {
        return QStringLiteral("%1-%2-01")
            .arg(year)
            .arg(month, 2, 10, QLatin1Char('0'))
            .toStdString();
    }
};

// The figures as the rows give them: collections, daily collections (no "Monthly" amount),
// expenses, the roll-up row.
struct Truth {
    // Each field is the server's text of a numeric value, so it carries two decimals, such as
    // 1234.56.
    std::string collections, daily, expenses, total;
};

// The column of a model whose title is `title`.
int columnOf(const QAbstractItemModel& m, const QString& title) {
    // Returns -1 when no header matches; callers use the result as a column index without checking
    // it.
    for (int c = 0; c < m.columnCount(); ++c)
        if (m.headerData(c, Qt::Horizontal).toString() == title)
            return c;
    return -1;
}

// A CSV file's lines split into fields (the year tables' fields hold no comma or quote).
std::vector<QStringList> csvLines(const QString& csv) {
    std::vector<QStringList> out;
    // Splits records on CR LF, skipping empty ones, and fields on every comma, with no quote
    // handling.
    for (const QString& line : csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out.push_back(line.split(QLatin1Char(',')));
    return out;
}

// The field of the CSV row that holds `key`, in the column titled `title`.
QString csvValue(const QString& csv, const QString& key, const QString& title) {
    const auto rows = csvLines(csv);
    if (rows.empty())
        return QStringLiteral("no CSV");
    // The header row fixes the column. The first data row that holds key as a whole field wins, so
    // key must name one row only.
    const qsizetype c = rows[0].indexOf(title);
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (rows[i].contains(key) && c >= 0 && c < rows[i].size())
            return rows[i][c];
    // A failure returns descriptive text instead of an empty string, so a failed EXPECT_EQ shows
    // which lookup missed.
    return QStringLiteral("no row %1").arg(key);
}

QList<int> allColumns(const QAbstractItemModel& m) {
    QList<int> out;
    for (int c = 0; c < m.columnCount(); ++c)
        out << c;
    return out;
}

class FiguresAgree : public ExpenseTest {
protected:
    void SetUp() override {
        ExpenseTest::SetUp();
        y = QDate::currentDate().year();
        const std::string first = std::to_string(y - 2) + "-01-01";
        // Run as admin: it empties both tables and writes a collection on every second day from
        // January 1 two years back up to yesterday. The hash of name and day gives each amount
        // between 1.00 and 900.99 and drops about a third of the days. One Monthly 1234.56 goes to
        // office 2 in July of last year. GROUP BY 3, 5 makes one roll-up per office and month,
        // summing every collection including Monthly. Each roll-up row then gets one hashed amount
        // from 0.00 to 4999.99 for every other expense item, dated like the roll-up.
        db().admin().exec(
            "DELETE FROM op_transation; DELETE FROM op_collection;"
            "INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
            "SELECT c.name, round((abs(hashtext(c.name || d::text)) % 90000) / 100.0 + 1, 2), "
            "c.office, c.clerk, d::date FROM (VALUES ('TABLES', 4, 41), ('LIGHT', 4, 41), "
            "('C.R', 4, 41), ('Vendor''s Fee', 4, 41), ('Parking', 2, 21)) AS c(name, office, "
            "clerk), generate_series('" +
            first +
            "'::date, current_date - 1, interval '2 days') "
            "AS d WHERE abs(hashtext(c.name || d::text)) % 3 <> 0;"
            "INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
            "VALUES ('Monthly', 1234.56, 2, 51, make_date(" +
            std::to_string(y - 1) +
            ", 7, 1));"
            "INSERT INTO op_transation (trans_descrip, amounts, officeid, end_userid, dates, "
            "op_expensesid) SELECT 'Total Collection', sum(amounts), officeid, 41, "
            "date_trunc('month', dates)::date, 1 FROM op_collection GROUP BY 3, 5;"
            "INSERT INTO op_transation (trans_descrip, amounts, officeid, end_userid, dates, "
            "op_expensesid) SELECT e.descriptions, round((abs(hashtext(e.descriptions || "
            "t.dates::text || t.officeid)) % 500000) / 100.0, 2), t.officeid, 41, t.dates, "
            "e.op_expensesid FROM op_transation t CROSS JOIN op_expenses e WHERE "
            "t.op_expensesid = 1 AND e.op_expensesid <> 1;");
    }

    Truth truth(const OfficeMonth& m) {
        // One row of four scalar subqueries. Collections match the month through date_trunc
        // because they are daily rows, while op_transation rows match the first day exactly
        // because they are all dated at the month's start. Expenses are every op_expensesid except
        // 1, the roll-up.
        const auto r = db().admin().rows(
            "SELECT (SELECT sum(amounts) FROM op_collection WHERE officeid = $1::int AND "
            "date_trunc('month', dates) = $2::date)::text, (SELECT sum(amounts) FROM op_collection "
            "WHERE officeid = $1::int AND date_trunc('month', dates) = $2::date AND coll_descrip "
            "<> 'Monthly')::text, (SELECT sum(amounts) FROM op_transation WHERE officeid = "
            "$1::int AND dates = $2::date AND op_expensesid <> 1)::text, (SELECT amounts FROM "
            "op_transation WHERE officeid = $1::int AND dates = $2::date AND op_expensesid = "
            "1)::text",
            {std::to_string(m.office), m.start()});
        return {r[0][0], r[0][1], r[0][2], r[0][3]};
    }

    // Set to the current year in SetUp; the months below and the fixture's data are relative to
    // it.
    int y = 0;
};

TEST_F(FiguresAgree, EveryOutputShowsTheFiguresTheRowsGive) {
    const int now = QDate::currentDate().month();
    // The months cover the year before last, last year, this January and the last finished month,
    // which is January again when the current month is January.
    const OfficeMonth months[] = {
        {4, y - 2, 12}, {4, y - 1, 6}, {4, y, 1}, {4, y, now > 1 ? now - 1 : 1},
        {2, y - 1, 7}, // with its "Monthly" amount beside the daily rows
        {2, y, 1},
    };
    // as each office and office 5 read them
    std::map<int, std::vector<OfficeMonth>> byOffice;
    for (const OfficeMonth& m : months)
        byOffice[m.office].push_back(m);

    for (const auto& [office, list] : byOffice) {
        // Each office logs in with its own clerk. The office's two year tables and their CSV text
        // are read once, then every month of that office is checked against them.
        logIn(office == 4 ? Clerk4 : Clerk2, std::to_string(office).c_str());
        TCollections_Frames collections(*DataCon);
        const QAbstractItemModel& table = *collections.sDBGrid2->model();
        const QString csv = TableExport::toCsv(table, allColumns(table));
        TTransaction_Frames expenses(*DataCon);
        const QAbstractItemModel& expenseTable = *expenses.sDBGrid2->model();
        const QString expenseCsv = TableExport::toCsv(expenseTable, allColumns(expenseTable));

        for (const OfficeMonth& m : list) {
            SCOPED_TRACE(m.start() + " office " + std::to_string(m.office));
            const Truth t = truth(m);
            ASSERT_FALSE(t.collections.empty()) << "the fixture has no rows for the month";
            const QString monthTitle = Months[m.month - 1];
            const QString year = QString::number(m.year);

            // the collections year table and its CSV file
            QString shown = QStringLiteral("no row");
            const int yearColumn = columnOf(table, QStringLiteral("YEAR"));
            // RawTextRole gives the unformatted text, which compares directly with the server's
            // sums; the last row whose YEAR matches wins.
            for (int r = 0; r < table.rowCount(); ++r)
                if (table.index(r, yearColumn).data(SqlQuery::RawTextRole).toString() == year)
                    shown = table.index(r, columnOf(table, monthTitle))
                                .data(SqlQuery::RawTextRole)
                                .toString();
            EXPECT_EQ(shown.toStdString(), t.collections) << "year table";
            EXPECT_EQ(csvValue(csv, year, monthTitle).toStdString(), t.collections) << "CSV";

            // the charts' figures
            const auto entries = StatusStore::officeYearFigures(
                *DataCon, QString::number(m.office), m.year, StatusStore::CollectionsFrom::Entries);
            // Entries sums the daily collection rows, while RollUp reads the Total Collection row,
            // so the two are checked against different truth fields.
            const auto rollUp = StatusStore::officeYearFigures(
                *DataCon, QString::number(m.office), m.year, StatusStore::CollectionsFrom::RollUp);
            EXPECT_EQ(entries[m.month - 1].collections.toStdString(), t.collections) << "chart";
            EXPECT_EQ(rollUp[m.month - 1].collections.toStdString(), t.total) << "chart";
            EXPECT_EQ(entries[m.month - 1].expenses.toStdString(), t.expenses) << "chart";
            // The fixture's roll-up sums every collection of the month, Monthly included, so it
            // must equal the collections figure.
            EXPECT_EQ(t.total, t.collections) << "the roll-up row is the month's sum";

            // the expense year table (the current year) and its CSV file
            if (m.year == y) {
                EXPECT_EQ(csvValue(expenseCsv, QStringLiteral("Total Collection"), monthTitle)
                              .toStdString(),
                          t.total)
                    << "expense CSV";
                const int month = columnOf(expenseTable, monthTitle);
                // The descriptions column is found as the column that holds the text Total
                // Collection; the outer condition stops the search at the first such column.
                int described = -1; // the column of the descriptions
                for (int c = 0; c < expenseTable.columnCount() && described < 0; ++c)
                    for (int r = 0; r < expenseTable.rowCount(); ++r)
                        if (expenseTable.index(r, c).data().toString() == "Total Collection")
                            described = c;
                ASSERT_GE(described, 0);
                double sum = 0;
                for (int r = 0; r < expenseTable.rowCount(); ++r)
                    if (expenseTable.index(r, described).data().toString() != "Total Collection")
                        sum += expenseTable.index(r, month)
                                   .data(SqlQuery::RawTextRole)
                                   .toString()
                                   .toDouble();
                // Every other row is an expense item. Their raw month amounts are summed and
                // printed with two decimals, so the result is in the server's form.
                EXPECT_EQ(QString::number(sum, 'f', 2).toStdString(), t.expenses)
                    << "expense year table";
            }

            // the monthly report on the screen (the Public Market's layout)
            if (m.office == 4) {
                const Reports::GeneratedReport report =
                    GenerateMonthlyReport(*DataCon, QDate(m.year, m.month, 1), iniName());
                bool found = false;
                for (const auto& page : report.pages)
                    for (const auto& text : page.texts)
                        found = found ||
                                text.text == AmountFormat::format(QString::fromStdString(t.daily));
                EXPECT_TRUE(found) << "report total " << t.daily;
            }

            // the submission keeps the figures it was given
            CycleStore::submitMonth(*DataCon, QString::fromStdString(m.start()), false);
            // month_state must hold the same collections and expenses text as truth() after
            // submitMonth.
            EXPECT_EQ(db().admin().rows("SELECT collections::text, expenses::text FROM "
                                        "month_state WHERE officeid = $1::int AND month = "
                                        "$2::date",
                                        {std::to_string(m.office), m.start()}),
                      (pgtest::Rows{{t.collections, t.expenses}}))
                << "submission";
        }
    }

    // office 5's status grid
    logIn(Central5, "5");
    TStatus_Frames status(*DataCon);
    for (const OfficeMonth& m : months) {
        SCOPED_TRACE(m.start() + " office " + std::to_string(m.office));
        const Truth t = truth(m);
        status.loadYear(m.year);
        const QAbstractItemModel* grid = status.sDBGrid1->model();
        QString tip;
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->index(r, 0).data(Qt::UserRole + 2).toString() == QString::number(m.office))
                tip = grid->index(r, m.month).data(Qt::ToolTipRole).toString();
        const auto shown = [](const std::string& amount) {
            return AmountFormat::format(QString::fromStdString(amount));
        };
        // The tooltip shows formatted amounts, so each expected figure goes through
        // AmountFormat::format before the contains check.
        EXPECT_TRUE(tip.contains("Collections (entries): " + shown(t.collections)))
            << tip.toStdString();
        EXPECT_TRUE(tip.contains("Total Collection (roll-up): " + shown(t.total)))
            << tip.toStdString();
        EXPECT_TRUE(tip.contains("Expenses: " + shown(t.expenses))) << tip.toStdString();
    }
}

TEST_F(FiguresAgree, TheReportToolPrintsTheMonthsTotal) {
    const OfficeMonth m{4, y - 1, 6};
    const Truth t = truth(m);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("june.pdf"));
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tool reads the account password from the environment; the rest of the environment is
    // inherited.
    env.insert(QStringLiteral("VESTREL_ACCOUNT_PASSWORD"),
               QString::fromStdString(pgtest::server().accountPassword));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(VESTREL_BINARY_DIR "/bin/vestrel-report"),
               {QStringLiteral("--ini"), iniName(), QStringLiteral("--monthly"),
                QStringLiteral("%1-06").arg(m.year), QStringLiteral("--pdf"), pdf,
                QStringLiteral("--account"), QString::fromLatin1(pgtest::Clerk4Account.login)});
    // Up to a minute for the tool; a non-zero exit prints its standard error in the failure
    // message.
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    QProcess text;
    // pdftotext with -layout writes the PDF's text to standard output, where the formatted daily
    // total must appear.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString pages = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(pages.contains(AmountFormat::format(QString::fromStdString(t.daily))))
        << t.daily << "\n"
        << pages.toStdString();
}

} // namespace
} // namespace enctest
