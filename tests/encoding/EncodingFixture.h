#pragma once

#include "data/ChangeAccount.h"
#include "encoding/Collections_Frame.h"
#include "encoding/Daily_opForm.h"
#include "encoding/MonthlyColl_form.h"
#include "shell/Vestrel_app.h"
#include "support/DataConFixture.h"
#include "support/GridClicks.h"
#include "widgets/DataGrid.h"
#include "widgets/Notifier.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>

namespace enctest {

// Users of the test database: a clerk of office 4 ("Public Market"), one of office 2 and one of
// office 5 ("Central Accounting Office").
inline constexpr const char* Clerk4 = "41";
inline constexpr const char* Clerk2 = "21";
inline constexpr const char* Central5 = "51";
// a second clerk of office 4
inline constexpr const char* OtherClerk4 = "42";

inline std::string currentYear() {
    return QDate::currentDate().toString(QStringLiteral("yyyy")).toStdString();
}

// Every test starts from empty collection tables, the three users and office 4's categories, with
// the daily window created as at program start.
class EncodingTest : public pgtest::DataConTest {
protected:
    void SetUp() override {
        DataConTest::SetUp();
        db().admin().exec(
            "DROP TRIGGER IF EXISTS refuse_rollup ON op_transation;"
            "TRUNCATE op_collection, op_transation, op_category, change_history, closed_month, "
            "month_state "
            "RESTART IDENTITY;"
            "DELETE FROM offices WHERE officeid > 6;");
        pgtest::replaceAccounts(db(), {pgtest::Clerk4Account, pgtest::Clerk2Account,
                                       pgtest::CentralAccount, pgtest::OtherClerk4Account});
        db().admin().exec("INSERT INTO op_category (descriptions, officeid, end_userid) VALUES "
                          "('TABLES', 4, 41), ('LIGHT', 4, 41), ('Vendor''s Fee', 4, 41), "
                          "('Parking', 2, 21);");
        logIn(Clerk4, "4");
        Daily_opForms = new TDaily_opForms(*DataCon);
    }

    void TearDown() override {
        TMonthlyColl_forms::setModalRunner({});
        delete Daily_opForms;
        Daily_opForms = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        userid.clear();
        officeid.clear();
        ChangeAccount::set({});
        DataConTest::TearDown();
    }

    // The program logs in as the account: its own session from now on.
    static void logIn(const char* user, const char* office) {
        const pgtest::LoggedIn in = pgtest::logInAs(QString::fromLatin1(user));
        userid = in.userid;
        officeid = in.officeid;
        EXPECT_EQ(officeid, QString::fromLatin1(office));
    }

    // The database refuses every write of a "Total Collection" row from now on.
    static void refuseRollUps() {
        db().admin().exec(
            "CREATE OR REPLACE FUNCTION refuse_rollup() RETURNS trigger LANGUAGE plpgsql AS "
            "$$ BEGIN RAISE EXCEPTION 'roll-up refused'; END $$;"
            "CREATE TRIGGER refuse_rollup BEFORE INSERT OR UPDATE ON op_transation "
            "FOR EACH ROW EXECUTE FUNCTION refuse_rollup();");
    }

    // The office's "Total Collection" amount for a month, or "none".
    static std::string total(const std::string& office, const std::string& month) {
        const auto r = db().rows("SELECT amounts::text FROM op_transation WHERE officeid = $1 "
                                 "AND dates = $2 AND trans_descrip = 'Total Collection' AND "
                                 "op_expensesid = 1",
                                 {office, month});
        if (r.empty())
            return "none";
        EXPECT_EQ(r.size(), 1u) << "one Total Collection row per office and month";
        return r[0][0];
    }

    static std::string collectionCount() {
        return db().scalar("SELECT count(*) FROM op_collection");
    }

    std::unique_ptr<TCollections_Frames> openFrame() {
        auto frame = std::make_unique<TCollections_Frames>(*DataCon);
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        return frame;
    }
};

// Picks an item from a box's drop-down list the way a user does: open the list, move to the item,
// press Enter on the list.
inline void pick(QComboBox* box, const QString& text) {
    const int row = box->findText(text);
    ASSERT_GE(row, 0) << text.toStdString() << " is not in " << box->objectName().toStdString();
    box->showPopup();
    QAbstractItemView* list = box->view();
    list->setCurrentIndex(list->model()->index(row, box->modelColumn()));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_FALSE(list->isVisible());
}

// Chooses the month box's item of month `name` ("MAR"), whatever follows the name: the year
// ("MAR 2026") or the closed mark ("MAR (closed)").
inline void pickMonth(QComboBox* box, const QString& name) {
    for (int i = 0; i < box->count(); ++i) {
        const QString text = box->itemText(i);
        if (text == name || text.startsWith(name + u' ')) {
            pick(box, text);
            return;
        }
    }
    ADD_FAILURE() << name.toStdString() << " is not in " << box->objectName().toStdString();
}

inline void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton);
}

// Chooses "Daily", types the day (MM/dd/yyyy) into the date box and presses "GO".
inline void loadDay(TCollections_Frames& frame, const QString& day) {
    pick(frame.sComboBox1, QStringLiteral("Daily"));
    frame.sDateEdit1->setFocus();
    frame.sDateEdit1->setCursorPosition(0);
    QTest::keyClicks(frame.sDateEdit1, QString(day).remove(u'/'));
    click(frame.sButton1);
}

// The category list's rows as "description=amount" (display text), in grid order.
inline QStringList categoryRows(const QTableView* grid) {
    QStringList rows;
    const QAbstractItemModel* m = grid->model();
    if (!m)
        return rows;
    for (int r = 0; r < m->rowCount(); ++r)
        rows << m->index(r, 0).data().toString() + u'=' + m->index(r, 1).data().toString();
    rows.sort();
    return rows;
}

// Clicks a category's row in the frame's category list.
inline void clickCategory(TCollections_Frames& frame, const QString& name) {
    pgtest::clickRow(frame.sDBGrid1, name);
}

// Drives the monthly window in place of its modal loop: the window is shown and activated as
// the modal loop would, `drive` acts on it, and a window that is still open afterwards is closed
// (and reported through stayedOpen) so no test hangs.
class MonthlyDriver {
public:
    explicit MonthlyDriver(std::function<void(TMonthlyColl_forms&)> drive) {
        TMonthlyColl_forms::setModalRunner([this, drive](TMonthlyColl_forms& w) {
            ++opened;
            w.show();
            QApplication::setActiveWindow(&w);
            opStat = w.op_stat;
            shownAmount = w.sEdit1->text();
            months = w.months;
            inofficeid = w.inofficeid;
            drive(w);
            stayedOpen = w.isVisible();
            if (stayedOpen)
                w.close();
        });
    }
    ~MonthlyDriver() { TMonthlyColl_forms::setModalRunner({}); }

    int opened = 0;
    bool stayedOpen = false;
    QString opStat, shownAmount, months, inofficeid;
};

inline void typeAndSave(TMonthlyColl_forms& w, const QString& amount) {
    w.sEdit1->selectAll();
    QTest::keyClick(w.sEdit1, Qt::Key_Backspace);
    QTest::keyClicks(w.sEdit1, amount);
    click(w.sButton1);
}

} // namespace enctest
