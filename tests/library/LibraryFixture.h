#pragma once

#include "data/DataConn.h"
#include "shell/Vestrel_app.h"
#include "support/DataConFixture.h"
#include "widgets/Notifier.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <thread>

namespace libtest {

// Every test starts from the schema's classification (main groups 1-3 with their sub-groups),
// two categories of office 4 and one of office 2, three expense items of the central office,
// and no collection or expense rows. The user is a clerk of office 4.
class LibraryTest : public pgtest::DataConTest {
protected:
    void SetUp() override {
        DataConTest::SetUp();
        db().admin().exec("DROP TRIGGER IF EXISTS refuse_write ON op_expenses;"
                          "DROP TRIGGER IF EXISTS refuse_write ON op_collection;"
                          "TRUNCATE op_collection, op_transation, op_category RESTART IDENTITY;"
                          "DELETE FROM op_expenses WHERE op_expensesid <> 1;"
                          "DELETE FROM main2_doc; DELETE FROM main1_doc WHERE status_desid <> 1 OR "
                          "main_docid > 3;"
                          "DELETE FROM main_doc WHERE main_docid > 3;");
        pgtest::replaceAccounts(
            db(), {pgtest::Clerk4Account, pgtest::Clerk2Account, pgtest::CentralAccount});
        db().admin().exec("INSERT INTO op_category (descriptions, officeid, end_userid) VALUES "
                          "('TABLES', 4, 41), ('Rentals', 4, 41), ('Parking', 2, 21);");
        // Electricity under Utility Expenses (main group 2), Security Services directly under
        // main group 2, Honoraria directly under main group 1.
        db().admin().exec(
            "WITH n AS (INSERT INTO main2_doc (main2_descrip, main_docid, main1_docid) SELECT "
            "'Electricity', 2, main1_docid FROM main1_doc WHERE main1_desc = 'Utility Expenses' "
            "AND main_docid = 2 "
            "RETURNING *) INSERT INTO op_expenses (descriptions, end_userid, main_docid, "
            "main1_docid, main2_docid) SELECT main2_descrip, 51, main_docid, main1_docid, "
            "main2_docid FROM n;"
            "WITH n AS (INSERT INTO main1_doc (main1_desc, main_docid) VALUES "
            "('Security Services', 2), ('Honoraria', 1) RETURNING *) INSERT INTO op_expenses "
            "(descriptions, end_userid, main_docid, main1_docid, main2_docid) SELECT main1_desc, "
            "51, main_docid, main1_docid, 0 FROM n;");
        logIn("41", "4");
    }

    void TearDown() override {
        Notifier::setQuestionHandler({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        userid.clear();
        officeid.clear();
        DataConTest::TearDown();
    }

    // The program logs in as the account: its own session from now on.
    static void logIn(const char* user, const char* office) {
        const pgtest::LoggedIn in = pgtest::logInAs(QString::fromLatin1(user));
        userid = in.userid;
        officeid = in.officeid;
        EXPECT_EQ(officeid, QString::fromLatin1(office));
    }

    static std::string id(const std::string& sql) { return db().scalar(sql); }
    static std::string count(const std::string& fromWhere) {
        return db().scalar("SELECT count(*) FROM " + fromWhere);
    }
    static std::string subGroupId(const std::string& name) {
        return db().scalar("SELECT main1_docid FROM main1_doc WHERE status_desid = 1 AND "
                           "main1_desc = $1",
                           {name});
    }
    static std::string itemId(const std::string& description) {
        return db().scalar("SELECT op_expensesid FROM op_expenses WHERE descriptions = $1",
                           {description});
    }
    static std::string categoryId(const std::string& name, const std::string& office = "4") {
        return db().scalar("SELECT op_categoryid FROM op_category WHERE descriptions = $1 AND "
                           "officeid = $2",
                           {name, office});
    }

    // From now on the database refuses every insert into `table`.
    static void refuseInserts(const std::string& table) {
        db().admin().exec(
            "CREATE OR REPLACE FUNCTION refuse_write() RETURNS trigger LANGUAGE plpgsql "
            "AS $$ BEGIN RAISE EXCEPTION 'write refused'; END $$;"
            "CREATE TRIGGER refuse_write BEFORE INSERT ON " +
            table + " FOR EACH ROW EXECUTE FUNCTION refuse_write();");
    }

    // Runs `write` on the program's connection while another session, holding `lock` (an
    // advisory lock statement), makes `otherWrite` and commits 300 ms later.
    static void whileAnotherSessionWrites(const std::string& lock, const std::string& otherWrite,
                                          const std::function<void()>& write) {
        pgtest::ConnPtr other = pgtest::connectAdmin(db().name());
        auto run = [&](const std::string& sql) {
            PGresult* r = PQexec(other.get(), sql.c_str());
            const auto status = PQresultStatus(r);
            PQclear(r);
            ASSERT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << sql;
        };
        run("BEGIN");
        run(lock);
        run(otherWrite);
        std::thread committer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            run("COMMIT");
        });
        write();
        committer.join();
    }
};

// Shows every Yes/No question as the real box and presses `button` on it from a timer, the
// way a user answers it.
class AnswerInRealBox {
public:
    explicit AnswerInRealBox(QMessageBox::StandardButton button) {
        previous_ = Notifier::setQuestionHandler([this, button](const NotifierMessage& m) {
            QTimer::singleShot(100, [this, button] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box)
                    return;
                shown = box->text();
                QTest::mouseClick(box->button(button), Qt::LeftButton);
            });
            return Notifier::execMessageBox(m);
        });
    }
    ~AnswerInRealBox() { Notifier::setQuestionHandler(std::move(previous_)); }
    QString shown;

private:
    Notifier::QuestionHandler previous_;
};

} // namespace libtest
