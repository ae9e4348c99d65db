/*
 * Drives the categories window of the logged-in office as a user would and checks the grid, the
 * edit box's red warning state, the status field and the database. The fixture keeps LibraryTest's
 * login as account 41 of office 4, whose seeded categories are TABLES and Rentals; Parking belongs
 * to office 2. The window has two modes: status "save" adds, and status "edit" (entered through
 * sButton3) renames the chosen row. Renames of categories with collection rows ask first, and
 * deletes ask through Notifier questions, which tests answer either with a capture or with the
 * real message box.
 */
#include "LibraryFixture.h"
#include "support/GridClicks.h"

#include "library/LibraryActions.h"
#include "library/Operate_catForm.h"
#include "widgets/DataGrid.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using namespace libtest;

namespace {

class CategoriesWindow : public LibraryTest {
protected:
    // The window may already have freed itself, in which case the QPointer is null and the delete
    // does nothing.
    void TearDown() override {
        delete window.data();
        LibraryTest::TearDown();
    }

    // Sets the global Operate_catForms that the last test expects to match the shown modal window.
    TOperate_catForms& open() {
        window = new TOperate_catForms(*DataCon);
        Operate_catForms = window;
        window->show();
        QApplication::setActiveWindow(window);
        return *window;
    }

    // Sorted, so comparisons do not depend on how the grid is sorted; the sort test reads the
    // model directly for that reason.
    QStringList listed() const {
        QStringList names;
        const QAbstractItemModel* m = window->sDBGrid1->model();
        for (int r = 0; r < m->rowCount(); ++r)
            names << m->index(r, 0).data().toString();
        names.sort();
        return names;
    }

    // Name in column 0 of the current row, whichever column holds the current index.
    QString currentName() const {
        return window->sDBGrid1->currentIndex().siblingAtColumn(0).data().toString();
    }

    void clickRow(const QString& name) { pgtest::clickRow(window->sDBGrid1, name); }

    // Empties the box through key events so the window's per-key handling, which clears the red
    // state, runs.
    void retype(const QString& text) {
        window->sEdit1->selectAll();
        QTest::keyClick(window->sEdit1, Qt::Key_Backspace);
        QTest::keyClicks(window->sEdit1, text);
    }

    void press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // The refused-name state is read from the box's style sheet containing red (#ff0000).
    bool boxIsRed() const { return window->sEdit1->styleSheet().contains("#ff0000"); }

    QPointer<TOperate_catForms> window;
};

TEST_F(CategoriesWindow, OpensOnTheOfficesCategoriesReadyToAdd) {
    open();
    // Only office 4's categories are listed; Parking of office 2 is not.
    EXPECT_EQ(listed(), (QStringList{"Rentals", "TABLES"}));
    const QAbstractItemModel* m = window->sDBGrid1->model();
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "CATEGORY");
    // Hidden column 1 holds op_categoryid; row 0's id must match its name's id within office 4.
    EXPECT_EQ(m->index(0, 1).data().toString().toStdString(),
              categoryId(m->index(0, 0).data().toString().toStdString()));
    EXPECT_TRUE(window->sDBGrid1->isColumnHidden(1));
    EXPECT_EQ(window->sDBGrid1->columnWidth(0), 349);
    EXPECT_TRUE(window->sEdit1->text().isEmpty());
    EXPECT_EQ(window->sButton1->text(), "ADD");
    EXPECT_EQ(window->status, "save");
    EXPECT_TRUE(window->isModal());
    EXPECT_EQ(window->size(), QSize(427, 447));
}

TEST_F(CategoriesWindow, ARefusedNameTurnsRedUntilTheNextKeyAndAGoodOneIsListedAtOnce) {
    open();
    const std::string before = count("op_category");
    // "tables" is a case-insensitive duplicate of TABLES and "monthly" a reserved name; each
    // refusal turns the box red and disables ADD until the next key.
    for (const char* refused : {"tables", "monthly"}) {
        SCOPED_TRACE(refused);
        retype(refused);
        press(window->sButton1);
        EXPECT_TRUE(boxIsRed());
        EXPECT_FALSE(window->sButton1->isEnabled());
        QTest::keyClick(window->sEdit1, Qt::Key_S);
        EXPECT_FALSE(boxIsRed());
        EXPECT_TRUE(window->sButton1->isEnabled());
    }
    // A blank name stores nothing and is not treated as an error.
    retype("   ");
    press(window->sButton1);
    EXPECT_FALSE(boxIsRed());
    EXPECT_EQ(count("op_category"), before);

    retype("  Stalls ");
    // Return adds just as ADD does; the trimmed name is stored under office 4 and user 41 and
    // becomes the current row.
    QTest::keyClick(window->sEdit1, Qt::Key_Return);
    EXPECT_EQ(listed(), (QStringList{"Rentals", "Stalls", "TABLES"}));
    EXPECT_EQ(currentName(), "Stalls");
    EXPECT_TRUE(window->sEdit1->text().isEmpty());
    EXPECT_EQ(window->sButton1->text(), "ADD");
    EXPECT_EQ(db().scalar("SELECT officeid || '/' || end_userid FROM op_category WHERE "
                          "descriptions = 'Stalls'"),
              "4/41");
}

TEST_F(CategoriesWindow, ARenameOfStoredRowsAsksFirstAndARefusedNameSaysWhy) {
    // Three TABLES rows fall in two months (two in May, one in June), which gives the rename
    // question "3 collection rows of 2 months".
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('TABLES', 25, 4, 41, '2024-05-06'), ('TABLES', 5, 4, 41, '2024-05-07'), "
              "('TABLES', 7, 4, 41, '2024-06-03')");
    open();
    clickRow("TABLES");
    // sButton3 loads the chosen row for editing: the button reads SAVE and status becomes "edit".
    press(window->sButton3);
    EXPECT_EQ(window->sEdit1->text(), "TABLES");
    EXPECT_EQ(window->sButton1->text(), "SAVE");
    EXPECT_EQ(window->status, "edit");

    // Each refusal keeps edit mode; " Monthly" is trimmed before the check, and the reason quotes
    // the trimmed name.
    const struct {
        const char* typed;
        const char* reason;
    } refusals[] = {
        {"rentals", "\"rentals\" is already in the list."},
        {" Monthly", "\"Monthly\" is reserved by the program; choose another name."},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.typed);
        retype(r.typed);
        press(window->sButton1);
        EXPECT_TRUE(boxIsRed());
        EXPECT_EQ(window->ReasonLabel->text(), r.reason);
        EXPECT_EQ(window->sButton1->text(), "SAVE");
    }
    QTest::keyClick(window->sEdit1, Qt::Key_S);
    EXPECT_TRUE(window->ReasonLabel->text().isEmpty()) << "the next key clears the reason";

    const QString question = "Rename TABLES to Market Tables?\n3 collection rows of 2 months keep "
                             "their amounts and take the new name.";
    {
        // Answering No renames nothing, and the window drops back to add mode with an empty box.
        AnswerInRealBox no(QMessageBox::No);
        retype("Market Tables");
        press(window->sButton1);
        EXPECT_EQ(no.shown, question);
    }
    EXPECT_EQ(count("op_collection WHERE coll_descrip = 'TABLES'"), "3");
    EXPECT_EQ(listed(), (QStringList{"Rentals", "TABLES"}));
    // nothing typed is left for "ADD" to store by mistake
    EXPECT_TRUE(window->sEdit1->text().isEmpty());
    EXPECT_EQ(window->sButton1->text(), "ADD");

    // The question box took the window's activation, so the window is activated again before the
    // next click.
    QApplication::setActiveWindow(window);
    clickRow("TABLES");
    press(window->sButton3);
    {
        // Answering Yes renames the category, relabels its three collection rows and records a
        // rename in change_history for user 41.
        AnswerInRealBox yes(QMessageBox::Yes);
        retype("Market Tables");
        press(window->sButton1);
        EXPECT_EQ(yes.shown, question);
    }
    EXPECT_EQ(listed(), (QStringList{"Market Tables", "Rentals"}));
    EXPECT_EQ(window->sButton1->text(), "ADD");
    EXPECT_EQ(window->status, "save");
    EXPECT_TRUE(window->sEdit1->text().isEmpty());
    EXPECT_EQ(count("op_collection WHERE coll_descrip = 'Market Tables'"), "3");
    EXPECT_EQ(count("change_history WHERE kind = 'rename' AND old_name = 'TABLES' AND new_name = "
                    "'Market Tables' AND end_userid = 41"),
              "1");

    // a rename that relabels nothing asks nothing
    NotifierCapture messages;
    clickRow("Rentals");
    press(window->sButton3);
    retype("Stalls");
    press(window->sButton1);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(listed(), (QStringList{"Market Tables", "Stalls"}));
}

// The title sorts the list; the row chosen in the sorted list is the category edited.
TEST_F(CategoriesWindow, ASortedListEditsTheCategoryChosen) {
    open();
    // Descending order puts TABLES at row 0 and Rentals at row 1, the reverse of the stored order.
    window->sDBGrid1->sortByColumn(0, Qt::DescendingOrder);
    const QAbstractItemModel* m = window->sDBGrid1->model();
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->index(0, 0).data().toString(), "TABLES");
    EXPECT_EQ(m->index(1, 0).data().toString(), "Rentals");
    // Rows are found by name, so the edit proves the sorted row maps to Rentals and not to
    // whatever row 1 holds underneath.
    clickRow("Rentals");
    press(window->sButton3);
    EXPECT_EQ(window->sEdit1->text(), "Rentals");
    retype("Stall Rentals");
    press(window->sButton1);
    EXPECT_EQ(db().rows("SELECT descriptions FROM op_category WHERE officeid = 4 ORDER BY 1"),
              (pgtest::Rows{{"Stall Rentals"}, {"TABLES"}}));
    // the list keeps its sort after the reload
    EXPECT_EQ(m->index(0, 0).data().toString(), "TABLES");
}

TEST_F(CategoriesWindow, DeleteAsksInARealBoxAndRefusesACategoryWithCollections) {
    // One TABLES collection row makes its delete refused with a warning.
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('TABLES', 25, 4, 41, '2024-05-06')");
    open();
    // Records the warning; the real-box handler installed next takes the questions, so at the end
    // the capture still holds only the warning.
    NotifierCapture messages;
    {
        AnswerInRealBox no(QMessageBox::No);
        clickRow("TABLES");
        press(window->sButton2);
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Warning);
        EXPECT_TRUE(messages.messages()[0].text.contains("collections"))
            << messages.messages()[0].text.toStdString();
        EXPECT_TRUE(no.shown.isEmpty()) << "no question for a category that cannot go";

        // while a rename is under way, the question box takes the window's activation away
        // and gives it back: the window is then adding again, as its button says
        press(window->sButton3);
        clickRow("Rentals");
        press(window->sButton2);
        EXPECT_EQ(no.shown, "Delete the category \"Rentals\"?");
        // as the window system does once the box has gone
        QApplication::setActiveWindow(window);
        EXPECT_EQ(window->status, "save");
        EXPECT_EQ(window->sButton1->text(), "ADD");
    }
    EXPECT_EQ(listed(), (QStringList{"Rentals", "TABLES"}));
    {
        AnswerInRealBox yes(QMessageBox::Yes);
        clickRow("Rentals");
        press(window->sButton2);
        EXPECT_EQ(yes.shown, "Delete the category \"Rentals\"?");
    }
    // The Yes answer removed Rentals from the grid and from office 4's rows.
    EXPECT_EQ(listed(), (QStringList{"TABLES"}));
    EXPECT_EQ(count("op_category WHERE officeid = 4"), "1");
    EXPECT_EQ(messages.messages().size(), 1u);
}

// Opens the window from the ribbon twice, as account 21 of office 2 and then as 41 of office 4,
// each time a new modal window that lists that office's categories (1, then 2).
TEST_F(CategoriesWindow, TheParticularButtonOpensANewModalWindowEachTime) {
    QTemporaryDir dir;
    TMainForm::StartOptions options;
    options.data = DataCon;
    options.iniName = dir.filePath("System_Control.ini");
    options.clockInterval = std::chrono::hours(1);
    options.terminate = [] {};
    auto form = std::make_unique<TMainForm>(options);
    MainForm = form.get();
    form->setButtonAction("sSpeedButton2", [] { ShowOperate_catForms(*DataCon); });
    form->showRibbon();
    std::vector<TOperate_catForms*> seen;
    QStringList shown;
    for (const char* user : {"21", "41"}) {
        logIn(user, user[0] == '2' ? "2" : "4");
        // Runs inside the modal loop the click starts; it records the window and its row count,
        // then closes it so the click returns.
        QTimer::singleShot(0, [&] {
            auto* w = qobject_cast<TOperate_catForms*>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w, Operate_catForms);
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
            seen.push_back(w);
            shown << QString::number(w->sDBGrid1->model()->rowCount());
            w->close();
        });
        form->sSpeedButton2->click();
        // Flushes the closed window's deferred delete so the global pointer is null before the
        // next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(Operate_catForms, nullptr) << "a closed window frees itself";
    }
    EXPECT_EQ(shown, (QStringList{"1", "2"}));
    ASSERT_EQ(seen.size(), 2u);
    form.reset();
    MainForm = nullptr;
}

} // namespace
