/*
 * Exercises TCollections_Frames against rows inserted into op_collection. The tests cover the
 * first layout for a clerk's own office and the year table grid sDBGrid2: its titles, widths,
 * number format, fitting on resize and refresh, and odd-row shading. They also cover choosing
 * items in the combo boxes with the keyboard and the date edit's calendar popup. Most tests open
 * the frame with the fixture's openFrame; the first builds it directly on DataCon, so its design
 * widths are kept.
 */
#include "EncodingFixture.h"

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>

#include "widgets/AdjustColumnWidths.h"

using namespace enctest;

namespace {

class CollectionsFrame : public EncodingTest {};

// Office 2's Parking row is left out, which leaves office 4's two years, 2023 and 2024.
TEST_F(CollectionsFrame, OwnOfficeStartsWithItsCaptionYearTableAndTypeBox) {
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('TABLES', 1234.5, 4, 41, '2023-01-09'), ('TABLES', 10, 4, 41, "
              "'2024-12-31'), ('Parking', 99, 2, 21, '2023-01-09')");
    TCollections_Frames frame(*DataCon); // not shown: the design widths stay as they are

    EXPECT_FALSE(frame.allOffices());
    EXPECT_EQ(frame.sLabel2->text(), "PUBLIC MARKET COLLECTIONS");
    EXPECT_FALSE(frame.sComboBox3->isVisibleTo(&frame));
    EXPECT_EQ(frame.sComboBox1->count(), 2);
    EXPECT_EQ(frame.sComboBox1->itemText(0), "Daily");
    EXPECT_EQ(frame.sComboBox1->itemText(1), "Monthly");
    EXPECT_EQ(frame.sComboBox1->currentIndex(), -1);
    EXPECT_FALSE(frame.sComboBox2->isVisibleTo(&frame));
    EXPECT_FALSE(frame.sDateEdit1->isVisibleTo(&frame));
    EXPECT_TRUE(frame.sLabel1->isVisibleTo(&frame));
    EXPECT_EQ(frame.sLabel1->text(), "< < SELECT < <");
    // The detail grid has no model until a type is chosen.
    EXPECT_EQ(frame.sDBGrid1->model(), nullptr);

    const QTableView* grid = frame.sDBGrid2;
    const QAbstractItemModel* table = grid->model();
    ASSERT_EQ(table->rowCount(), 2);
    // 15 columns: the 14 titled ones plus the hidden officeid.
    ASSERT_EQ(table->columnCount(), 15);
    const QStringList titles{"YEAR", "JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                             "JUL",  "AUG", "SEP", "OCT", "NOV", "DEC", "TOTAL"};
    for (int c = 0; c < titles.size(); ++c) {
        SCOPED_TRACE(titles[c].toStdString());
        EXPECT_EQ(table->headerData(c, Qt::Horizontal).toString(), titles[c]);
        EXPECT_FALSE(grid->isColumnHidden(c));
        EXPECT_EQ(grid->columnWidth(c), c == 0 ? 50 : 64);
    }
    EXPECT_TRUE(grid->isColumnHidden(14)); // officeid
    EXPECT_EQ(table->index(0, 0).data().toString(), "2023");
    // 1234.5 is shown with thousands separators and two decimals. February, which has no rows, is
    // empty.
    EXPECT_EQ(table->index(0, 1).data().toString(), "1,234.50");
    EXPECT_EQ(table->index(0, 2).data().toString(), "");
    // Column 13 is TOTAL; 2024 holds only the 10.
    EXPECT_EQ(table->index(1, 13).data().toString(), "10.00");
}

TEST_F(CollectionsFrame, TheYearTableKeepsItsColumnsFittedAcrossResizesAndRefreshes) {
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('TABLES', 1, 4, 41, '2023-01-09')");
    auto frame = openFrame();
    QTableView* grid = frame->sDBGrid2;
    auto usedWidth = [grid] {
        int w = 0;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            w += grid->horizontalHeader()->sectionSize(c);
        return w;
    };
    frame->resize(1600, 600);
    // At 1600 wide the month columns grow past their design width of 64, all to the same width,
    // and together with the row header they fit inside the grid.
    const int wide = grid->columnWidth(1);
    EXPECT_GT(wide, 64);
    EXPECT_EQ(grid->columnWidth(2), wide);
    EXPECT_LE(usedWidth() + grid->verticalHeader()->width(), grid->width());

    frame->resize(1000, 600);
    EXPECT_LT(grid->columnWidth(1), wide);
    const int fitted = grid->columnWidth(1);
    // back and forth ends where it started: no width drifts away with repeated fitting
    frame->resize(1600, 600);
    EXPECT_EQ(grid->columnWidth(1), wide);
    frame->resize(1000, 600);

    // A refresh by an entry window gives the grid fresh columns; they are fitted again and the
    // officeid column stays hidden.
    DataCon->Collections_office->refresh();
    // After the refresh the grid at 1000 wide gets the same fitted width it had before.
    EXPECT_EQ(grid->columnWidth(1), fitted);
    EXPECT_TRUE(grid->isColumnHidden(14));
}

TEST_F(CollectionsFrame, YearTableFiguresInTheMillionsStayWholeAndTheGridScrolls) {
    // a year of amounts in the millions in every month
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "SELECT 'TABLES', 1765432.25, 4, 41, make_date(2023, m, 9) "
              "FROM generate_series(1, 12) AS m");
    auto frame = openFrame();
    TDBGrid* grid = frame->sDBGrid2;
    // 1,765,432.25 × 12 = 21,185,187.00, printed in full.
    ASSERT_EQ(grid->model()->index(0, 13).data().toString(), "21,185,187.00");
    // True when every visible column is at least as wide as its content.
    auto allWhole = [grid] {
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            if (!grid->isColumnHidden(c) && grid->columnWidth(c) < ContentWidth(grid, c))
                return false;
        }
        return true;
    };
    // 809 and 700 are too narrow and must scroll. At 2400 the columns fill the grid and grow past
    // their content.
    for (const int width : {809, 2400, 700}) {
        SCOPED_TRACE(width);
        frame->resize(width, 502);
        EXPECT_TRUE(allWhole());
        int used = 0;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            used += grid->isColumnHidden(c) ? 0 : grid->columnWidth(c);
        // scrolls exactly when the columns do not fit; wide enough, they fill the grid
        EXPECT_EQ(grid->horizontalScrollBar()->maximum() > 0, used > grid->viewport()->width());
        if (width == 2400)
            EXPECT_GT(grid->columnWidth(1), ContentWidth(grid, 1));
        else
            EXPECT_GT(grid->horizontalScrollBar()->maximum(), 0);
    }
}

TEST_F(CollectionsFrame, OddRowsOfTheYearTableAreShadedLightly) {
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('TABLES', 1, 4, 41, '2021-01-09'), ('TABLES', 1, 4, 41, '2022-01-09'),"
              "('TABLES', 1, 4, 41, '2023-01-09')");
    auto frame = openFrame();
    TDBGrid* grid = frame->sDBGrid2;
    // Column 6 is JUN, which is empty because every row has only January, so its centre pixel is
    // the row's background.
    const QImage image = grid->viewport()->grab().toImage();
    auto background = [&](int row) {
        // an empty month cell: nothing but the row's background
        const QRect cell = grid->visualRect(grid->model()->index(row, 6));
        return image.pixelColor(cell.center()).rgb();
    };
    // Rows 0 and 2, the first and third on screen, take the shade; row 1 does not.
    EXPECT_EQ(background(0), grid->oddRowColor().rgb());
    EXPECT_NE(background(1), grid->oddRowColor().rgb());
    EXPECT_EQ(background(2), grid->oddRowColor().rgb());
    // light: far nearer the cells' background than the selection, and only on the year table
    const QColor shade = grid->oddRowColor();
    const QColor base = grid->palette().color(QPalette::Base);
    const QColor selection = grid->palette().color(QPalette::Highlight);
    // Sum of RGB differences. The shade must be less than a quarter as far from Base as it is from
    // Highlight.
    auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    };
    EXPECT_LT(distance(shade, base) * 4, distance(shade, selection));
    EXPECT_FALSE(frame->sDBGrid1->oddRowShading());
}

TEST_F(CollectionsFrame, TheBoxesAreChosenWithTheKeyboard) {
    // Office 5's login makes the office box available, so all three boxes can be chosen.
    logIn(Central5, "5");
    auto frame = openFrame();

    // Typing an item's first letters chooses it, as a click on it would.
    struct Case {
        QComboBox* box;
        const char* keys;
        const char* chosen;
    } const cases[] = {
        {frame->sComboBox3, "Mark", "Market Office"},
        {frame->sComboBox1, "2022", "2022"},
        {frame->sComboBox2, "MAY", "MAY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        c.box->setFocus();
        QTest::keyClicks(c.box, c.keys);
        EXPECT_EQ(c.box->currentText(), c.chosen);
        EXPECT_FALSE(c.box->view()->isVisible());
        QTest::qWait(QApplication::keyboardInputInterval() + 50); // a new search after a pause
    }
    // Choosing Market Office sets in_officeid to "2" and puts the name in capitals in the caption.
    // s1 is the first day of the chosen year and month.
    EXPECT_EQ(frame->in_officeid, "2");
    EXPECT_EQ(frame->sLabel2->text(), "MARKET OFFICE");
    EXPECT_EQ(frame->s1, "2022-05-01");

    // The wheel changes no box.
    QWheelEvent wheel(QPointF(5, 5), frame->sComboBox2->mapToGlobal(QPointF(5, 5)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // A wheel turn down on the month box leaves MAY chosen.
    QApplication::sendEvent(frame->sComboBox2, &wheel);
    EXPECT_EQ(frame->sComboBox2->currentText(), "MAY");

    // F4 and Alt+Down open a list; the arrows and Enter choose from it
    frame->sComboBox3->setFocus();
    // F4 opens the list, Down moves off the current office and Return chooses it, so the office
    // changes.
    QTest::keyClick(frame->sComboBox3, Qt::Key_F4);
    ASSERT_TRUE(frame->sComboBox3->view()->isVisible());
    QTest::keyClick(frame->sComboBox3->view(), Qt::Key_Down);
    QTest::keyClick(frame->sComboBox3->view(), Qt::Key_Return);
    EXPECT_FALSE(frame->sComboBox3->view()->isVisible());
    EXPECT_NE(frame->sComboBox3->currentText(), "Market Office");
    EXPECT_NE(frame->in_officeid, "2");

    frame->sComboBox2->setFocus();
    QTest::keyClick(frame->sComboBox2, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(frame->sComboBox2->view()->isVisible());
    QTest::keyClick(frame->sComboBox2->view(), Qt::Key_Down);
    QTest::keyClick(frame->sComboBox2->view(), Qt::Key_Return);
    // JUN follows MAY, and s1 follows the month.
    EXPECT_EQ(frame->sComboBox2->currentText(), "JUN");
    EXPECT_EQ(frame->s1, "2022-06-01");

    // on a closed box the arrows step through the items
    QTest::keyClick(frame->sComboBox2, Qt::Key_Down);
    EXPECT_EQ(frame->sComboBox2->currentText(), "JUL");
    EXPECT_EQ(frame->s1, "2022-07-01");
}

TEST_F(CollectionsFrame, TheCalendarDropDownFillsTheDateBox) {
    auto frame = openFrame();
    pick(frame->sComboBox1, QStringLiteral("Daily"));
    // The calendar is found through the object names of its action and popup.
    QAction* calendar = frame->sDateEdit1->findChild<QAction*>("sDateEdit1Calendar");
    ASSERT_NE(calendar, nullptr);
    calendar->trigger();
    auto* popup = frame->findChild<QCalendarWidget*>("sDateEdit1Popup");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible());
    popup->setSelectedDate(QDate(2024, 2, 29));
    QTest::keyClick(popup->findChild<QTableView*>(), Qt::Key_Return);
    // Return on the popup's day table accepts the date in month/day/year order and closes the
    // popup.
    EXPECT_EQ(frame->sDateEdit1->text(), "02/29/2024");
    EXPECT_FALSE(popup->isVisible());
}

} // namespace
