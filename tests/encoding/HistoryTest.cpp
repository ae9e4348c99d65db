/*
 * Tests the change history, which the database records for every collection and expense change
 * together with its amounts, account and workstation. They also cover closing and reopening a
 * month, which refuses changes of any kind, the rights around both, and the history window's
 * filtering, sorting, paging and CSV export. The History fixture empties change_history before
 * each test and reads it back in insertion order through history(). loggedIn() records this
 * client's server session on the account, which is done before a month is closed or reopened.
 * HistoryPages adds 860 synthetic changes so that paged reads can be compared with one directly
 * ordered query.
 */
#include "ExpenseFixture.h"

#include "data/ChangeAccount.h"
#include "data/DbError.h"
#include "encoding/CollectionStore.h"
#include "encoding/ExpenseStore.h"
#include "encoding/HistoryStore.h"
#include "encoding/History_form.h"
#include "encoding/MonthClose_form.h"

#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QLabel>

using namespace enctest;

namespace {

// One history row as the tests compare it.
struct Row {
    // All fields are text; coalesce in history() turns missing amounts and accounts into empty
    // strings.
    std::string action, kind, office, date, key, oldAmount, newAmount, account;
    bool operator==(const Row&) const = default;
};

// Prints a Row in gtest failure messages, so a mismatch reads as one change per line.
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.action << ' ' << r.kind << ' ' << r.office << ' ' << r.date << " '" << r.key
              << "' " << r.oldAmount << " -> " << r.newAmount << " by " << r.account;
}

class History : public ExpenseTest {
protected:
    // The history, oldest first, straight from the table.
    static std::vector<Row> history() {
        std::vector<Row> out;
        // Ordered by change_historyid, so rows come in the order the changes were written.
        for (const auto& r : db().rows(
                 "SELECT action, kind, officeid::text, dates::text, row_key, "
                 "coalesce(old_amount::text, ''), coalesce(new_amount::text, ''), "
                 "coalesce(end_userid::text, '') FROM change_history ORDER BY change_historyid"))
            out.push_back({r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]});
        return out;
    }

    // A logged-in user: the account's recorded session is this client's server session.
    static void loggedIn(const char* user, const char* office) {
        logIn(user, office);
        // Setting status_up and pid to this connection's backend pid ties the account's session to
        // this client.
        db().admin().exec("UPDATE end_user SET status_up = 1, pid = " +
                          std::to_string(DataCon->UniConnection1().backendPid()) +
                          " WHERE end_userid = " + user);
    }

    // The SQLSTATE a store call fails with, "" when it succeeds.
    template <typename F> static std::string failure(F&& f, std::string* message = nullptr) {
        // Only DbError is caught, and other exceptions propagate. A DbError without an SQLSTATE
        // gives "?", so that case is never read as success ("").
        try {
            f();
        } catch (const DbError& e) {
            if (message)
                *message = e.what();
            return e.sqlState().empty() ? "?" : e.sqlState();
        }
        return {};
    }

    void SetUp() override {
        ExpenseTest::SetUp();
        // Run as admin: a DELETE on change_history from the client's own connection is refused, as
        // a later test checks.
        db().admin().exec("TRUNCATE change_history");
    }
};

TEST_F(History, EveryKindOfChangeIsRecordedWithItsAmountsAndAccount) {
    const std::string m = march();
    const std::string day = currentYear() + "-03-02";
    CollectionStore::saveDaily(*DataCon, "4", "TABLES", QString::fromStdString(day), "100", Clerk4);
    CollectionStore::saveDaily(*DataCon, "4", "TABLES", QString::fromStdString(day), "150.5",
                               Clerk4);
    CollectionStore::deleteDaily(*DataCon, "4", "TABLES", QString::fromStdString(day), Clerk4);
    ExpenseStore::saveAmount(*DataCon, "4", "10", "Electricity", QString::fromStdString(m), "70",
                             Clerk4);
    ExpenseStore::saveAmount(*DataCon, "4", "10", "Electricity", QString::fromStdString(m), "75",
                             Clerk4);
    ExpenseStore::removeAmount(*DataCon, "4", "10", QString::fromStdString(m));

    // Each collection change is followed by an update of the month's Total Collection row, which
    // takes the day rows' sum. 5000.00 is the fixture's roll-up before the first save, then
    // 100.00, 150.50, and 0.00 after the delete. removeAmount is given no account, yet its row
    // names Clerk4, so the account comes from the session.
    const std::vector<Row> expected{
        {"insert", "collection", "4", day, "TABLES", "", "100.00", Clerk4},
        {"update", "total", "4", m, "Total Collection", "5000.00", "100.00", Clerk4},
        {"update", "collection", "4", day, "TABLES", "100.00", "150.50", Clerk4},
        {"update", "total", "4", m, "Total Collection", "100.00", "150.50", Clerk4},
        {"delete", "collection", "4", day, "TABLES", "150.50", "", Clerk4},
        {"update", "total", "4", m, "Total Collection", "150.50", "0.00", Clerk4},
        {"insert", "expense", "4", m, "Electricity", "", "70.00", Clerk4},
        {"update", "expense", "4", m, "Electricity", "70.00", "75.00", Clerk4},
        {"delete", "expense", "4", m, "Electricity", "75.00", "", Clerk4},
    };
    EXPECT_EQ(history(), expected);
    EXPECT_EQ(db().scalar("SELECT DISTINCT workstation FROM change_history"),
              ChangeAccount::workstationName().toStdString());

    // Read back for the window: newest first, filtered by month and account.
    HistoryStore::Filter f{"4", QString::fromStdString(m), Clerk4};
    const auto rows = HistoryStore::changes(*DataCon, f);
    // Newest first, so the front row is the last change made, the expense delete.
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(rows.front().action, "delete");
    EXPECT_EQ(rows.front().key, "Electricity");
    // The account is read back as text ending in the account id in parentheses.
    EXPECT_TRUE(rows.front().account.endsWith("(41)")) << rows.front().account.toStdString();
    EXPECT_TRUE(
        HistoryStore::changes(*DataCon, {"4", QString::fromStdString(m), Clerk2}).isEmpty());
    // Another office, and a month with no changes, each give an empty list.
    EXPECT_TRUE(HistoryStore::changes(*DataCon, {"2", {}, {}}).isEmpty());
    EXPECT_TRUE(HistoryStore::changes(*DataCon, {"4", "2020-03-01", {}}).isEmpty());
}

TEST_F(History, AChangeFromAnotherClientIsRecordedWithoutAnAccount) {
    // the program's role, as any hand-written statement would come
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) VALUES "
              "('LIGHT', 9, 4, '2024-05-03')");
    db().exec("UPDATE op_collection SET amounts = 12 WHERE coll_descrip = 'LIGHT'");
    const std::vector<Row> expected{
        {"insert", "collection", "4", "2024-05-03", "LIGHT", "", "9.00", ""},
        {"update", "collection", "4", "2024-05-03", "LIGHT", "9.00", "12.00", ""},
    };
    EXPECT_EQ(history(), expected);
    EXPECT_EQ(db().scalar("SELECT DISTINCT workstation FROM change_history"), "vestrel-tests");
}

TEST_F(History, AClosedMonthRefusesEveryChangeUntilReopened) {
    const QString m = QString::fromStdString(march());
    // The month's yyyy-MM- prefix plus 05, so the day lies inside the closed month.
    const QString day = m.left(8) + "05";
    CollectionStore::saveDaily(*DataCon, "4", "TABLES", day, "100", Clerk4);

    loggedIn(Central5, "5");
    HistoryStore::closeMonth(*DataCon, "4", m);
    EXPECT_TRUE(HistoryStore::isMonthClosed(*DataCon, "4", m));
    // Any day of a closed month counts as closed, not only the first.
    EXPECT_TRUE(HistoryStore::isMonthClosed(*DataCon, "4", day)); // any day of it
    EXPECT_FALSE(HistoryStore::isMonthClosed(*DataCon, "2", m));
    // Closing a closed month raises no error and adds no second close record, as the month records
    // checked at the end show.
    HistoryStore::closeMonth(*DataCon, "4", m); // closing again changes nothing

    logIn(Clerk4, "4");
    const std::string before = total("4", march());
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // Every path of change, the stores and plain SQL alike, must fail with ClosedMonthState and
    // carry the same sentence.
    const Case cases[] = {
        {"a day's save",
         [&] { CollectionStore::saveDaily(*DataCon, "4", "LIGHT", day, "5", Clerk4); }},
        {"a correction",
         [&] { CollectionStore::saveDaily(*DataCon, "4", "TABLES", day, "7", Clerk4); }},
        {"a delete", [&] { CollectionStore::deleteDaily(*DataCon, "4", "TABLES", day, Clerk4); }},
        {"a monthly amount", [&] { CollectionStore::saveMonthly(*DataCon, "4", m, "9", Clerk4); }},
        {"a roll-up", [&] { CollectionStore::rollUp(*DataCon, "4", m, Clerk4); }},
        {"an expense",
         [&] { ExpenseStore::saveAmount(*DataCon, "4", "11", "Honoraria", m, "3", Clerk4); }},
        {"plain SQL",
         [&] {
             DataCon->UniConnection1().exec(
                 QStringLiteral("DELETE FROM op_transation WHERE officeid = 4"));
         }},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(failure(c.change, &message), HistoryStore::ClosedMonthState) << c.what;
        EXPECT_NE(message.find("This month is closed for changes."), std::string::npos) << message;
    }
    EXPECT_EQ(total("4", march()), before);
    // renaming a category relabels its rows; no amount changes
    EXPECT_EQ(failure([] {
                  // Renaming a category away and back changes no amount, so a closed month allows
                  // it; the row ends under its old name with 100.00.
                  for (const char* name : {"TABLE FEES", "TABLES"})
                      DataCon->UniConnection1().exec(
                          QStringLiteral("UPDATE op_collection SET coll_descrip = :name "
                                         "WHERE officeid = 4"),
                          {{QStringLiteral("name"), QString::fromLatin1(name)}});
              }),
              "");
    EXPECT_EQ(db().scalar("SELECT amounts::text FROM op_collection WHERE coll_descrip = 'TABLES'"),
              "100.00");
    // another month of the same office is open
    EXPECT_EQ(failure([] {
                  // A day in another month of the same office is still accepted.
                  CollectionStore::saveDaily(*DataCon, "4", "LIGHT", "2024-05-03", "5", Clerk4);
              }),
              "");

    loggedIn(Central5, "5");
    HistoryStore::reopenMonth(*DataCon, "4", m);
    EXPECT_FALSE(HistoryStore::isMonthClosed(*DataCon, "4", m));
    logIn(Clerk4, "4");
    CollectionStore::deleteDaily(*DataCon, "4", "TABLES", day, Clerk4);
    // After the reopen, deleting the only day row leaves a roll-up of 0.00.
    EXPECT_EQ(total("4", march()), "0.00");

    const auto months = db().rows("SELECT action, end_userid::text FROM change_history "
                                  "WHERE kind = 'month' ORDER BY change_historyid");
    // Two closeMonth calls but one close record: repeating a close is not recorded.
    EXPECT_EQ(months, (pgtest::Rows{{"close", Central5}, {"reopen", Central5}}));
}

TEST_F(History, OnlyALoggedInOffice5AccountClosesAMonthAndNobodyWritesTheRecordsDirectly) {
    const QString m = QString::fromStdString(march());
    loggedIn(Clerk4, "4");
    // 42501 is PostgreSQL's insufficient_privilege: an office 4 clerk may not close a month even
    // when logged in.
    EXPECT_EQ(failure([&] { HistoryStore::closeMonth(*DataCon, "4", m); }), "42501");

    EXPECT_EQ(db().scalar("SELECT count(*) FROM closed_month"), "0");

    // the account is the one the session logged in as, whatever the client says
    loggedIn(Central5, "5");
    // 23503 is a foreign key violation: office 99 does not exist.
    EXPECT_EQ(failure([&] { HistoryStore::closeMonth(*DataCon, "99", m); }), "23503");
    HistoryStore::closeMonth(*DataCon, "4", m);

    const char* direct[] = {
        "DELETE FROM closed_month",
        "INSERT INTO closed_month (officeid, month) VALUES (2, '2024-05-01')",
        "DELETE FROM change_history",
        "UPDATE change_history SET new_amount = 0",
        "INSERT INTO change_history (action, kind, officeid, dates) "
        "VALUES ('insert', 'collection', 4, '2024-05-01')",
    };
    // Even a logged-in office 5 account may not write closed_month or change_history directly;
    // each statement is refused with 42501.
    for (const char* sql : direct)
        EXPECT_EQ(failure([&] { DataCon->UniConnection1().exec(QString::fromLatin1(sql)); }),
                  "42501")
            << sql;
    // The one close made through closeMonth is the only row; none of the direct statements changed
    // anything.
    EXPECT_EQ(db().scalar("SELECT count(*) FROM closed_month"), "1");
}

TEST(HistoryCsv, QuotesFieldsThatNeedIt) {
    HistoryStore::Change c;
    c.when = "03/02/2026 08:05:00";
    c.account = "ANA, CRUZ (41)";
    c.action = "update";
    c.kind = "collection";
    c.office = "4";
    c.date = "2026-03-02";
    c.key = "Vendor's \"A\" Fee";
    c.oldAmount = "1.00";
    c.newAmount = "2.00";
    // Ten columns with Workstation left empty; the account is quoted for its comma and the key for
    // its quotes, which are doubled.
    EXPECT_EQ(HistoryStore::toCsv({c}).toStdString(),
              "When,Account,Workstation,Action,Kind,Office,Date,Category or item,Old amount,"
              "New amount\r\n"
              "03/02/2026 08:05:00,\"ANA, CRUZ (41)\",,update,collection,4,2026-03-02,"
              "\"Vendor's \"\"A\"\" Fee\",1.00,2.00\r\n");
}

// The one box shown for a closed month: the sentence, no detail, a warning icon.
const NotifierMessage ClosedBox{"This month is closed for changes.", "", MessageIcon::Warning};

// The screens say a month is closed before anything is typed, and the database's refusal of a
// change that gets through anyway is shown as the same sentence.
TEST_F(History, TheScreensRefuseToOpenTheEntryOfAClosedMonth) {
    // Inserted by admin, leaving out the close records and the session checks: an earlier fixed
    // month and this year's March.
    db().admin().exec("INSERT INTO closed_month (officeid, month) VALUES (4, '2024-05-01'), "
                      "(4, '" +
                      march() + "')");
    NotifierCapture messages;

    auto frame = openFrame();
    loadDay(*frame, "05/02/2024");
    clickCategory(*frame, "TABLES");
    EXPECT_FALSE(Daily_opForms->isVisible());
    EXPECT_EQ(messages.messages(), std::vector<NotifierMessage>{ClosedBox});

    // an open month of the same office
    messages.clear();
    loadDay(*frame, "06/02/2024");
    clickCategory(*frame, "TABLES");
    EXPECT_TRUE(Daily_opForms->isVisible());
    EXPECT_TRUE(messages.messages().empty());
    Daily_opForms->hide();

    // the expense entry of a closed month
    messages.clear();
    auto transactions = openTransactionFrame();
    loadMonth(*transactions, "MAR");
    clickItem(*transactions, "Electricity");
    EXPECT_FALSE(MonthExp_Forms->isVisible());
    EXPECT_EQ(messages.messages(), std::vector<NotifierMessage>{ClosedBox});

    messages.clear();
    // A DbError with ClosedMonthState is shown as the same box; its DETAIL line does not reach the
    // message.
    ApplicationErrorReport(DbError("ERROR:  This month is closed for changes.\nDETAIL:  x",
                                   HistoryStore::ClosedMonthState));
    EXPECT_EQ(messages.messages(), std::vector<NotifierMessage>{ClosedBox});
}

TEST_F(History, Office5ClosesAndReopensAMonthFromItsWindowAfterAQuestion) {
    loggedIn(Central5, "5");
    NotifierCapture messages;
    auto* w = new TMonthClose_forms(*DataCon);
    w->show();
    const QString year = QString::fromStdString(currentYear());
    pick(w->sComboBox3, "Public Market");
    pick(w->sComboBox1, year);
    // The button stays disabled until a month is picked as well as an office and a year.
    EXPECT_FALSE(w->sButton1->isEnabled());
    pick(w->sComboBox2, "March");
    EXPECT_EQ(w->sLabel1->text(), "Open");
    ASSERT_TRUE(w->sButton1->isEnabled());

    // The question is answered no, so the month stays open; the next click answers yes and closes
    // it.
    messages.setAnswer(false);
    click(w->sButton1);
    EXPECT_FALSE(HistoryStore::isMonthClosed(*DataCon, "4", QString::fromStdString(march())));

    messages.setAnswer(true);
    click(w->sButton1);
    EXPECT_TRUE(HistoryStore::isMonthClosed(*DataCon, "4", QString::fromStdString(march())));
    EXPECT_TRUE(w->sLabel1->text().startsWith("Closed on ")) << w->sLabel1->text().toStdString();
    EXPECT_EQ(w->sButton1->text(), "Reopen month");
    // One question for each click; the second, at index 1, is the one that closed the month.
    ASSERT_EQ(messages.messages().size(), 2u);
    EXPECT_EQ(messages.messages()[1].icon, MessageIcon::Question);
    EXPECT_EQ(messages.messages()[1].text.toStdString(),
              "Close March " + currentYear() +
                  " of Public Market? Its collections and expenses can then no longer be "
                  "changed.");

    // After the close the same button reopens the month, and its label changes back to Close
    // month.
    click(w->sButton1);
    EXPECT_FALSE(HistoryStore::isMonthClosed(*DataCon, "4", QString::fromStdString(march())));
    EXPECT_EQ(w->sButton1->text(), "Close month");
    delete w;
}

TEST_F(History, TheHistoryWindowFiltersAndExportsWhatItLists) {
    const QString m = QString::fromStdString(march());
    CollectionStore::saveDaily(*DataCon, "4", "TABLES", m.left(8) + "02", "100", Clerk4);
    logIn(Clerk2, "2");
    CollectionStore::saveMonthly(*DataCon, "2", m, "15", Clerk2); // the office's own month

    // a clerk of office 4 sees only office 4
    logIn(Clerk4, "4");
    // A clerk's window is fixed to its own office, so the office box is disabled.
    THistory_forms own(*DataCon, "4");
    EXPECT_FALSE(own.sComboBox3->isEnabled());
    EXPECT_EQ(own.filter().office, "4");
    pick(own.sComboBox1, QString::fromStdString(currentYear()));
    pick(own.sComboBox2, "March");
    ASSERT_EQ(own.rows().size(), 2); // the day's amount and the roll-up, newest first
    EXPECT_EQ(own.rows()[0].kind, "total");
    EXPECT_EQ(own.rows()[1].key, "TABLES");
    // Column 9 is the new amount and column 8 the old one, shown formatted with thousands
    // separators.
    EXPECT_EQ(own.sDBGrid1->item(1, 9)->text(), "100.00");
    EXPECT_EQ(own.sDBGrid1->item(0, 8)->text(), "5,000.00");

    // a year without a month lists that year's days only, whichever year the change was made
    const QString lastYear = QString::number(QDate::currentDate().year() - 1);
    // Dated last year though made now, so it is listed under last year and not under this year's
    // months.
    CollectionStore::saveDaily(*DataCon, "4", "TABLES", lastYear + "-12-31", "7", Clerk4);
    pick(own.sComboBox2, "All months");
    EXPECT_EQ(own.rows().size(), 2);
    pick(own.sComboBox1, lastYear);
    ASSERT_EQ(own.rows().size(), 2); // the day's amount and its month's roll-up
    EXPECT_EQ(own.rows()[1].date, lastYear + "-12-31");
    // The roll-up row is dated on the first day of December.
    EXPECT_EQ(own.rows()[0].date, lastYear + "-12-01");
    pick(own.sComboBox1, "All years");
    // All years: the two March rows and the two December rows.
    EXPECT_EQ(own.rows().size(), 4);
    pick(own.sComboBox1, QString::fromStdString(currentYear()));
    pick(own.sComboBox2, "March");

    // office 5 sees every office and narrows by account
    logIn(Central5, "5");
    THistory_forms all(*DataCon, "5");
    pick(all.sComboBox1, QString::fromStdString(currentYear()));
    pick(all.sComboBox2, "March");
    // Office 4's day and roll-up, plus office 2's two rows from its monthly amount.
    EXPECT_EQ(all.rows().size(), 4);
    // one office's month, next to another office's rows of the same month
    all.sComboBox3->setCurrentIndex(all.sComboBox3->findData(QStringLiteral("4")));
    ASSERT_EQ(all.rows().size(), 2);
    // Both remaining rows belong to office 4.
    EXPECT_EQ(all.rows()[0].office + all.rows()[1].office, "44");
    all.sComboBox3->setCurrentIndex(0);
    // The account box lists every account in the history plus the all choice.
    ASSERT_EQ(all.sComboBox4->count(), 3); // all, clerk 2, clerk 4
    all.sComboBox4->setCurrentIndex(all.sComboBox4->findData(QString(Clerk2)));
    EXPECT_EQ(all.rows().size(), 2);
    for (const auto& c : all.rows())
        EXPECT_EQ(c.office, "2");

    QTemporaryDir dir;
    const QString path = dir.filePath("history.csv");
    ASSERT_TRUE(all.exportCsv(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file must equal HistoryStore::toCsv of exactly the rows the window lists.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), HistoryStore::toCsv(all.rows()));
}

// The list sorts by a click on a title, amounts as numbers, a second click reversing and the
// clerk's sort kept through a reload; the filter box keeps the rows that hold its text; offices
// read by name, and a change of a kind this window does not know reads in plain words.
TEST_F(History, TheListSortsByItsTitlesFiltersByTextAndNamesEveryChange) {
    const QString m = QString::fromStdString(march());
    CollectionStore::saveDaily(*DataCon, "4", "TABLES", m.left(8) + "02", "100", Clerk4);
    CollectionStore::saveDaily(*DataCon, "4", "TABLES", m.left(8) + "03", "25", Clerk4);
    CollectionStore::saveDaily(*DataCon, "4", "LIGHT", m.left(8) + "03", "9", Clerk4);
    // A kind the window does not know, added directly, so its action is shown in words.
    db().admin().exec("INSERT INTO change_history (action, kind, officeid, dates, row_key) "
                      "VALUES ('rename', 'expense_item', 4, '" +
                      march() + "', 'Fuel > Diesel')");
    logIn(Clerk4, "4");
    THistory_forms w(*DataCon, "4");
    w.show();
    pick(w.sComboBox1, QString::fromStdString(currentYear()));
    pick(w.sComboBox2, "March");
    // Three saves give three collection rows and three roll-up updates, plus the inserted rename.
    ASSERT_EQ(w.rows().size(), 7);

    const auto newAmounts = [&w] {
        std::vector<double> out;
        for (int r = 0; r < w.sDBGrid1->rowCount(); ++r)
            out.push_back(w.sDBGrid1->item(r, 9)->text().remove(u',').toDouble());
        return out;
    };
    const auto clickTitle = [&w](int column) {
        QHeaderView* header = w.sDBGrid1->horizontalHeader();
        // The click lands 4 pixels inside the section's left edge in the header's viewport.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 4, 4));
    };
    clickTitle(9);
    std::vector<double> first = newAmounts();
    const bool ascending = std::is_sorted(first.begin(), first.end());
    EXPECT_TRUE(ascending || std::is_sorted(first.rbegin(), first.rend()));
    // The first and last amounts differ, so a sorted order is not just equal values.
    EXPECT_NE(first.front(), first.back());
    clickTitle(9);
    std::vector<double> second = newAmounts();
    std::reverse(second.begin(), second.end());
    EXPECT_EQ(second, first) << "a second click reverses";
    // refresh() reloads the rows; the order must still be the reversed one.
    w.refresh();
    second = newAmounts();
    std::reverse(second.begin(), second.end());
    EXPECT_EQ(second, first) << "the clerk's sort outlives a reload";

    for (int r = 0; r < w.sDBGrid1->rowCount(); ++r) {
        // Column 5 shows the office by name, not by its id.
        EXPECT_EQ(w.sDBGrid1->item(r, 5)->text(), "Public Market");
        if (w.sDBGrid1->item(r, 7)->text() == "Fuel > Diesel") {
            EXPECT_EQ(w.sDBGrid1->item(r, 3)->text(), "expense item renamed");
        }
        // one date format: the day, and the moment with it
        EXPECT_TRUE(
            w.sDBGrid1->item(r, 0)->text().startsWith(QString::fromStdString(currentYear()) + "-"))
            << w.sDBGrid1->item(r, 0)->text().toStdString();
    }

    // The filter ignores case: light matches the one LIGHT row and hides every other row, the
    // roll-ups included.
    QTest::keyClicks(w.sEditFilter, "light");
    int shown = 0;
    for (int r = 0; r < w.sDBGrid1->rowCount(); ++r)
        if (!w.sDBGrid1->isRowHidden(r)) {
            ++shown;
            EXPECT_EQ(w.sDBGrid1->item(r, 7)->text(), "LIGHT");
        }
    EXPECT_EQ(shown, 1);
}

} // namespace

// A long history is read a page at a time, newest first, with no change lost or listed twice at
// a page's border, even where many changes share their moment; a year merges its months in time
// order; a clerk's pages never hold another office's changes.
class HistoryPages : public History {
protected:
    void SetUp() override {
        History::SetUp();
        const std::string y = currentYear();
        // office 4: 700 changes in March, 14 at each moment; 60 in April made in between; office
        // 2: 100 in March
        db().admin().exec(
            "INSERT INTO change_history (changed_at, end_userid, workstation, action, kind, "
            "officeid, dates, row_key, new_amount) "
            "SELECT timestamp '" + y + "-03-01 08:00' + (i / 14) * interval '1 minute', 41, "
            "'ws', 'insert', 'collection', 4, date '" + y + "-03-01' + i % 28, 'C' || i, i "
            "FROM generate_series(1, 700) i;"
            "INSERT INTO change_history (changed_at, end_userid, workstation, action, kind, "
            "officeid, dates, row_key, new_amount) "
            "SELECT timestamp '" + y + "-03-01 08:00' + i * interval '47 seconds', 41, 'ws', "
            "'insert', 'collection', 4, date '" + y + "-04-01' + i % 28, 'A' || i, i "
            "FROM generate_series(1, 60) i;"
            "INSERT INTO change_history (changed_at, end_userid, workstation, action, kind, "
            "officeid, dates, row_key, new_amount) "
            "SELECT timestamp '" + y + "-03-01 08:00' + (i / 3) * interval '1 minute', 21, 'ws', "
            "'insert', 'collection', 2, date '" + y + "-03-01' + i % 28, 'B' || i, i "
            "FROM generate_series(1, 100) i;");
    }

    // The ids of the changes that match, newest first, straight from the table.
    static std::vector<std::string> expected(const std::string& where) {
        std::vector<std::string> out;
        // changed_at descending, with change_historyid as the tie-break, is the one order the
        // pages must reproduce for changes that share their moment.
        for (const auto& r : db().rows("SELECT change_historyid::text AS id FROM change_history WHERE " +
                                       where + " ORDER BY changed_at DESC, change_historyid DESC"))
            out.push_back(r[0]);
        return out;
    }

    static std::vector<std::string> ids(const QList<HistoryStore::Change>& rows) {
        std::vector<std::string> out;
        for (const auto& c : rows)
            out.push_back(c.id.toStdString());
        return out;
    }

    // Every page of a choice, read one after the other as the window does.
    static std::vector<std::string> paged(const HistoryStore::Filter& f, int rows) {
        QList<HistoryStore::Change> all;
        // Each later page passes the last row read so far as the point to continue after.
        HistoryStore::Page page = HistoryStore::changesPage(*DataCon, f, nullptr, rows);
        all += page.rows;
        while (page.more) {
            // Every page that has a next one must be full.
            EXPECT_EQ(page.rows.size(), rows);
            page = HistoryStore::changesPage(*DataCon, f, &all.constLast(), rows);
            all += page.rows;
        }
        return ids(all);
    }
};

TEST_F(HistoryPages, EveryPageFollowsTheLastWithNothingLostOrRepeated) {
    const int y = QDate::currentDate().year();
    const QString march = QStringLiteral("%1-03-01").arg(y);
    const std::string ys = std::to_string(y);
    struct Case {
        const char* office;
        QString month;
        int year;
        std::string where;
    };
    // Month, year and all time, each for office 4 and for every office. Every row is dated this
    // year, so the year of every office matches all rows.
    const std::vector<Case> cases{
        {"4", march, 0, "officeid = 4 AND dates >= '" + ys + "-03-01' AND dates < '" + ys + "-04-01'"},
        {"4", {}, y, "officeid = 4 AND dates >= '" + ys + "-01-01' AND dates < '" + ys + "-12-31'"},
        {"4", {}, 0, "officeid = 4"},
        {"", march, 0, "dates >= '" + ys + "-03-01' AND dates < '" + ys + "-04-01'"},
        {"", {}, y, "true"},
        {"", {}, 0, "true"}};
    logIn(Central5, "5");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        HistoryStore::Filter f;
        f.office = c.office;
        f.monthStart = c.month;
        f.year = c.year;
        const std::vector<std::string> want = expected(c.where);
        // More than 100 matches, so paging at 100 rows reads several pages.
        ASSERT_GT(want.size(), 100u);
        EXPECT_EQ(paged(f, 100), want);
        // 13 does not divide the 14 changes of a moment, so page borders fall inside such runs.
        EXPECT_EQ(paged(f, 13), want); // borders inside runs of changes of one moment
        EXPECT_EQ(ids(HistoryStore::changes(*DataCon, f)), want);
    }
    // the pages' planning setting ends with their own round trip, not with the session
    EXPECT_EQ(DataCon->UniConnection1().exec(QStringLiteral("SHOW plan_cache_mode")).text(0, 0)
                  .toStdString(),
              "auto");
    // the accounts of a history: of every office, of one office
    const auto accounts = [](const QString& office) {
        std::vector<std::string> out;
        for (const auto& a : HistoryStore::accountsInHistory(*DataCon, office))
            out.push_back(a.id.toStdString());
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(accounts(""), (std::vector<std::string>{"21", "41"}));
    EXPECT_EQ(accounts("2"), (std::vector<std::string>{"21"}));
    // Even where the statistics put every change on one account, each account is a probe of the
    // (account, office) index: a scan of the history would read all of it for an account with no
    // changes.
    db().admin().exec("ALTER TABLE change_history ALTER COLUMN end_userid SET (n_distinct = 1);"
                      "ANALYZE change_history");
    QByteArray sent;
    DataCon->UniConnection1().setStatementObserver(
        [&sent](const QByteArray& text, const auto&, bool) { sent = text; });
    EXPECT_EQ(accounts(""), (std::vector<std::string>{"21", "41"}));
    DataCon->UniConnection1().setStatementObserver(nullptr);
    ASSERT_TRUE(sent.contains("change_history"));
    const PgResult plan = DataCon->UniConnection1().exec(
        QStringLiteral("EXPLAIN (COSTS OFF) ") + QString::fromUtf8(sent));
    QString planText;
    for (int row = 0; row < plan.rowCount(); ++row)
        planText += plan.text(row, 0) + u'\n';
    EXPECT_FALSE(planText.contains(QStringLiteral("Seq Scan on change_history")))
        << planText.toStdString();

    // a clerk of office 4 asking for every office, or for office 2, gets office 4's or nothing
    logIn(Clerk4, "4");
    // No office is set, yet the clerk's pages hold office 4's March only.
    HistoryStore::Filter every;
    every.monthStart = march;
    EXPECT_EQ(paged(every, 100), expected("officeid = 4 AND dates >= '" + ys + "-03-01' AND "
                                          "dates < '" + ys + "-04-01'"));
    HistoryStore::Filter other;
    other.office = "2";
    EXPECT_TRUE(HistoryStore::changesPage(*DataCon, other, nullptr).rows.isEmpty());
    EXPECT_EQ(accounts("2"), std::vector<std::string>{});
}

TEST_F(HistoryPages, TheWindowReadsOlderPagesAtTheEndOfTheListAndAllForSortsFiltersAndExports) {
    logIn(Clerk4, "4");
    const std::string ys = currentYear();
    const std::vector<std::string> march =
        expected("officeid = 4 AND dates >= '" + ys + "-03-01' AND dates < '" + ys + "-04-01'");
    ASSERT_EQ(march.size(), 700u);
    {
        THistory_forms w(*DataCon, "4");
        // The window starts with one page of HistoryStore::PageRows rows; the label gives that
        // size as 300.
        w.resize(1088, 600);
        w.show();
        pick(w.sComboBox1, QString::fromStdString(ys));
        pick(w.sComboBox2, "March");
        ASSERT_EQ(w.rows().size(), HistoryStore::PageRows);
        EXPECT_TRUE(w.hasMore());
        EXPECT_EQ(w.sDBGrid1->rowCount(), HistoryStore::PageRows);
        EXPECT_TRUE(w.sLabelCount->text().startsWith("The newest 300 changes are listed"))
            << w.sLabelCount->text().toStdString();
        // the keyboard's way to the end of the list reads the next page, and the next
        w.sDBGrid1->setFocus();
        w.sDBGrid1->setCurrentCell(0, 0);
        // Each Ctrl+End reads one more page: 300 + 300 + 100 is 700, so two more reads empty it,
        // and hasMore bounds the loop.
        for (int i = 0; i < 3 && w.hasMore(); ++i) {
            QTest::keyClick(w.sDBGrid1, Qt::Key_End, Qt::ControlModifier);
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(w.hasMore());
        EXPECT_EQ(ids(w.rows()), march);
        EXPECT_EQ(w.sDBGrid1->rowCount(), 700);
        EXPECT_EQ(w.sLabelCount->text(), "700 changes");
    }
    {
        // the text filter finds the oldest change, which the first page does not hold
        THistory_forms w(*DataCon, "4");
        pick(w.sComboBox1, QString::fromStdString(ys));
        pick(w.sComboBox2, "March");
        ASSERT_TRUE(w.hasMore());
        // Typing a filter reads every remaining page first, so hasMore turns false.
        QTest::keyClicks(w.sEditFilter, "C1");
        EXPECT_FALSE(w.hasMore());
        int shown = 0;
        for (int r = 0; r < w.sDBGrid1->rowCount(); ++r)
            shown += w.sDBGrid1->isRowHidden(r) ? 0 : 1;
        EXPECT_EQ(shown, 111); // C1, C10-C19, C100-C199
    }
    {
        // a sort by a title orders every change; an export writes every change
        THistory_forms w(*DataCon, "4");
        pick(w.sComboBox1, QString::fromStdString(ys));
        pick(w.sComboBox2, "March");
        // Setting a sort reads every page before ordering. new_amount is i, so the rows run from
        // 1.00 to 700.00.
        w.sDBGrid1->horizontalHeader()->setSortIndicator(9, Qt::AscendingOrder);
        EXPECT_FALSE(w.hasMore());
        EXPECT_EQ(w.sDBGrid1->item(0, 9)->text(), "1.00");
        EXPECT_EQ(w.sDBGrid1->item(699, 9)->text(), "700.00");

        THistory_forms e(*DataCon, "4");
        pick(e.sComboBox1, QString::fromStdString(ys));
        pick(e.sComboBox2, "March");
        ASSERT_TRUE(e.hasMore());
        QTemporaryDir dir;
        const QString path = dir.filePath("history.csv");
        ASSERT_TRUE(e.exportCsv(path));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The header line plus all 700 changes, though only the first page had been read.
        EXPECT_EQ(QString::fromUtf8(f.readAll()).count(QStringLiteral("\r\n")), 701);
    }
}
