/*
 * Runs the entry windows against real QMessageBox dialogs instead of a captured notifier.
 * RealMessageBoxes installs notifier handlers that record each text, start a polling timer and
 * then show the box modally. Because the modal call blocks, the timer fires inside the box's own
 * event loop, presses the visible box and deletes itself. Tests then check the daily strip, the
 * monthly window and the expense pop-up after such a box.
 */
#include "ExpenseFixture.h"

#include <QMessageBox>
#include <QTimer>

using namespace enctest;

// A refused amount is explained in a real message box: the box takes the activation and focus,
// which a replaced notifier does not, and the entry windows must come through it with the
// clerk's typed text.
namespace {

// While it lives, every message is shown as a real QMessageBox, answered from a timer with its
// OK button.
class RealMessageBoxes {
public:
    // Both handlers are replaced for the object's lifetime; the old ones are kept so the
    // destructor can put them back.
    RealMessageBoxes() {
        previous_ = Notifier::setHandler([this](const NotifierMessage& m) {
            texts.append(m.text);
            // The timer is created before the blocking modal call, because nothing after that call
            // runs until the box is closed. It polls every 20 ms until a box is visible and is
            // freed through deleteLater.
            auto* closer = new QTimer;
            closer->setInterval(20);
            // The timer is the connection's context, so the connection ends with the timer.
            // deleteLater comes before the key press so it stops on the first box found, and
            // Return presses the box's default button.
            QObject::connect(closer, &QTimer::timeout, closer, [closer] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    auto* box = qobject_cast<QMessageBox*>(w);
                    if (box && box->isVisible()) {
                        closer->deleteLater();
                        QTest::keyClick(box, Qt::Key_Return);
                        return;
                    }
                }
            });
            closer->start();
            Notifier::execMessageBox(m);
        });
        // A question is answered from a timer too: with Enter (its default button) unless
        // `answerYes` says to press Yes.
        previousQuestion_ = Notifier::setQuestionHandler([this](const NotifierMessage& m) {
            texts.append(m.text);
            auto* closer = new QTimer;
            closer->setInterval(20);
            // answerYes is read at each tick rather than when the handler is installed, so a test
            // can change it between questions, as the bin test does.
            QObject::connect(closer, &QTimer::timeout, closer, [this, closer] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    auto* box = qobject_cast<QMessageBox*>(w);
                    if (box && box->isVisible()) {
                        closer->deleteLater();
                        if (answerYes)
                            box->button(QMessageBox::Yes)->click();
                        else
                            QTest::keyClick(box, Qt::Key_Return);
                        return;
                    }
                }
            });
            closer->start();
            // Unlike the message handler, this one hands back the answer given in the real box.
            return Notifier::execMessageBox(m);
        });
    }
    // Restoring here ties the real boxes to this object's scope, for example one loop iteration.
    ~RealMessageBoxes() {
        Notifier::setHandler(std::move(previous_));
        Notifier::setQuestionHandler(std::move(previousQuestion_));
    }

    // Texts of every message and question, in the order they were shown.
    QStringList texts;
    // Off by default, so a question gets Enter, its default button.
    bool answerYes = false;

private:
    Notifier::Handler previous_;
    Notifier::QuestionHandler previousQuestion_;
};

class RefusedAmount : public EncodingTest {};

// A lone point and a 17-digit number (one digit past the sixteen allowed before the point) are
// both refused. Each time the strip stays with the typed text, and then takes 42 once mended.
TEST_F(RefusedAmount, TheDailyStripComesBackWithTheTypedText) {
    auto frame = openFrame();
    loadDay(*frame, QStringLiteral("05/17/2024"));
    RealMessageBoxes boxes;
    for (const char* typed : {".", "12345678901234567"}) {
        SCOPED_TRACE(typed);
        clickCategory(*frame, "TABLES");
        ASSERT_TRUE(Daily_opForms->isVisible());
        // Ctrl+A selects the whole box so the typed text replaces what was there.
        QTest::keyClick(Daily_opForms->sEdit1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(Daily_opForms->sEdit1, typed);
        QTest::keyClick(Daily_opForms->sEdit1, Qt::Key_Return);
        EXPECT_TRUE(Daily_opForms->isVisible());
        EXPECT_EQ(Daily_opForms->sEdit1->text(), typed);
        // the clerk mends the amount in place and saves it
        Daily_opForms->sEdit1->setFocus();
        QTest::keyClick(Daily_opForms->sEdit1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(Daily_opForms->sEdit1, "42");
        QTest::keyClick(Daily_opForms->sEdit1, Qt::Key_Return);
        EXPECT_FALSE(Daily_opForms->isVisible());
        EXPECT_EQ(db().scalar("SELECT amounts::text FROM op_collection"), "42.00");
        // Emptied after each case so the next case's scalar reads a single row.
        db().exec("DELETE FROM op_collection");
    }
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_TRUE(boxes.texts[0].contains("not an amount"));
    EXPECT_TRUE(boxes.texts[1].contains("more than an amount can be"));
}

// What the database refuses or cannot do is told in plain words, and the strip keeps what was
// typed, to be saved again once the cause is mended.
TEST_F(RefusedAmount, ASaveTheDatabaseRefusesKeepsTheStripAndTheTypedAmount) {
    // The seeded LIGHT amount is the largest the column holds. Adding any amount to that month
    // therefore gives a total too large for the column, which is the second case.
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('LIGHT', 9999999999999999.99, 4, 41, '2024-05-16')");
    struct Case {
        const char* name;
        // Run through the admin connection after the strip is open and before the amount is typed.
        const char* meanwhile; // done by another hand while the strip is open
        const char* typed;
        const char* told;
        const char* undo;
    } const cases[] = {
        {"month closed",
         "INSERT INTO closed_month (officeid, month, end_userid) VALUES (4, "
         "'2024-05-01', 51)",
         "77", "This month is closed for changes. Nothing was saved.", "DELETE FROM closed_month"},
        {"month total too large", "", "9999999999999999.99", "This amount is too large", ""},
        {"category removed", "DELETE FROM op_category WHERE descriptions = 'TABLES'", "78",
         "\"TABLES\" is no longer in the list", ""},
    };
    auto frame = openFrame();
    loadDay(*frame, QStringLiteral("05/17/2024"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One RealMessageBoxes per case, so texts holds that case's message alone.
        RealMessageBoxes boxes;
        clickCategory(*frame, "TABLES");
        ASSERT_TRUE(Daily_opForms->isVisible());
        if (*c.meanwhile)
            db().admin().exec(c.meanwhile);
        QTest::keyClick(Daily_opForms->sEdit1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(Daily_opForms->sEdit1, c.typed);
        QTest::keyClick(Daily_opForms->sEdit1, Qt::Key_Return);
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts[0].startsWith(c.told)) << boxes.texts[0].toStdString();
        // The message must not carry the server's own error text.
        EXPECT_FALSE(boxes.texts[0].contains("ERROR")) << "no server text";
        EXPECT_TRUE(Daily_opForms->isVisible());
        EXPECT_EQ(Daily_opForms->sEdit1->text(), c.typed);
        EXPECT_EQ(db().scalar("SELECT count(*) FROM op_collection WHERE dates = '2024-05-17'"),
                  "0");
        // The strip is closed and the case undone before the next case. The category removal is
        // not undone, so it stays the last case.
        Daily_opForms->close();
        if (*c.undo)
            db().admin().exec(c.undo);
    }
}

// The waste bin asks first, in a real box whose default is No.
TEST_F(RefusedAmount, TheBinAsksAndEnterOnTheQuestionKeepsTheAmount) {
    // A stored 150 for TABLES. Space on the focused bin button asks the question, and Enter keeps
    // the row and the open strip with its amount. The test then sets answerYes and clicks again,
    // which removes the row and closes the strip.
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('TABLES', 150, 4, 41, '2024-05-17')");
    auto frame = openFrame();
    loadDay(*frame, QStringLiteral("05/17/2024"));
    RealMessageBoxes boxes;
    clickCategory(*frame, "TABLES");
    Daily_opForms->sSpeedButton2->setFocus();
    QTest::keyClick(Daily_opForms->sSpeedButton2, Qt::Key_Space);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0], "Remove the amount of TABLES (150.00) for Friday, 17 May 2024?");
    EXPECT_TRUE(Daily_opForms->isVisible());
    EXPECT_EQ(Daily_opForms->sEdit1->text(), "150.00");
    EXPECT_EQ(db().scalar("SELECT count(*) FROM op_collection"), "1");

    boxes.answerYes = true;
    click(Daily_opForms->sSpeedButton2);
    EXPECT_FALSE(Daily_opForms->isVisible());
    EXPECT_EQ(db().scalar("SELECT count(*) FROM op_collection"), "0");
}

// The window opens showing the stored 700.00. After the refused "." and the activation that
// follows the box, it must still show "." rather than the stored amount, and the stored row keeps
// 700.00.
TEST_F(RefusedAmount, TheMonthlyWindowKeepsTheTypedTextOverTheStoredOne) {
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('Monthly', 700, 4, 41, '" +
              currentYear() + "-01-01')");
    auto frame = openFrame();
    RealMessageBoxes boxes;
    QString afterWarning;
    bool openAfterWarning = false;
    MonthlyDriver driver([&](TMonthlyColl_forms& w) {
        typeAndSave(w, ".");
        QApplication::processEvents(); // the activation that follows the box
        afterWarning = w.sEdit1->text();
        openAfterWarning = w.isVisible();
    });
    pick(frame->sComboBox1, QStringLiteral("Monthly"));
    pickMonth(frame->sComboBox2, QStringLiteral("JAN"));
    click(frame->sButton1);
    ASSERT_EQ(driver.opened, 1);
    EXPECT_EQ(driver.shownAmount, "700.00");
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(openAfterWarning);
    EXPECT_EQ(afterWarning, ".");
    EXPECT_EQ(db().scalar("SELECT amounts::text FROM op_collection"), "700.00");
}

class RefusedExpense : public ExpenseTest {};

// The stored expense of 1500.50 survives a refused "." while the pop-up keeps the typed text. The
// mended 1600 then replaces it: string_agg shows one row only.
TEST_F(RefusedExpense, TheExpensePopUpComesBackWithTheTypedText) {
    db().exec(expense("10", "Electricity", "4", march(), "1500.5"));
    auto frame = openTransactionFrame();
    loadMonth(*frame, QStringLiteral("MAR"));
    RealMessageBoxes boxes;
    clickItem(*frame, QStringLiteral("Electricity"));
    ASSERT_TRUE(MonthExp_Forms->isVisible());
    retype(MonthExp_Forms->sEdit1, QStringLiteral("."));
    QTest::keyClick(MonthExp_Forms->sEdit1, Qt::Key_Return);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(MonthExp_Forms->isVisible());
    EXPECT_EQ(MonthExp_Forms->sEdit1->text(), ".");
    EXPECT_EQ(db().scalar("SELECT amounts::text FROM op_transation WHERE op_expensesid = 10"),
              "1500.50");
    // the clerk mends the amount in place and saves it over the stored one
    MonthExp_Forms->sEdit1->setFocus();
    retype(MonthExp_Forms->sEdit1, QStringLiteral("1600"));
    QTest::keyClick(MonthExp_Forms->sEdit1, Qt::Key_Return);
    EXPECT_FALSE(MonthExp_Forms->isVisible());
    EXPECT_EQ(db().scalar("SELECT string_agg(amounts::text, ',') FROM op_transation WHERE "
                          "op_expensesid = 10"),
              "1600.00");
}

} // namespace
