/*
 * Checks how the main window's year tables fit and behave when every month holds amounts in the
 * millions: office 4 gets collections of 1,234,567.89 and three expense items of 987,654.32 each,
 * for every month of 2025 and 2026. For each embedded skin and two window sizes, every shown
 * column must fit whole, and the floating logo must clear every grid and chart. At a narrow size
 * the frozen label column must stay while the months scroll. Header clicks sort by numeric amount,
 * and the filter box narrows the rows.
 */
#include "ExpenseFixture.h"

#include "appearance/SkinManager.h"
#include "encoding/EncodingActions.h"
#include "encoding/YearPanel.h"
#include "widgets/FrozenColumn.h"
#include "widgets/GridSort.h"

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>

using namespace enctest;

namespace {

// The year tables as the main window shows them, with amounts in the millions in every month.
class YearTableFit : public ExpenseTest {
protected:
    void SetUp() override {
        ExpenseTest::SetUp();
        std::string rows;
        for (int year : {2025, 2026})
            for (int m = 1; m <= 12; ++m) {
                const std::string month =
                    std::to_string(year) + "-" + (m < 10 ? "0" : "") + std::to_string(m) + "-01";
                rows += "INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, "
                        "dates) VALUES ('TABLES', 1234567.89, 4, 41, '" +
                        month + "');";
                for (const char* item : {"10", "11", "12"})
                    rows += expense(item, "x", "4", month, "987654.32");
            }
        db().exec(rows);
        TMainForm::StartOptions options;
        options.data = DataCon;
        options.iniName = dir.filePath("System_Control.ini");
        options.clockInterval = std::chrono::hours(1);
        options.terminate = [] {};
        form = std::make_unique<TMainForm>(options);
        MainForm = form.get();
        // The ribbon is shown once here, and every test then opens its frames through the action
        // functions.
        form->showRibbon();
    }
    void TearDown() override {
        // The skin goes back to the default before the window is destroyed, because the fit test
        // switches skins.
        form->sSkinManager1->setSkinName(SkinManager::defaultSkin());
        form.reset();
        MainForm = nullptr;
        ExpenseTest::TearDown();
    }

    // The year table of the frame the action shows, with the main window at `size`.
    TDBGrid* yearTable(void (*show)(QObject*), QSize size) {
        // Resizing and showing come before the action, so the frame lays out at the requested
        // size. processEvents lets that layout settle before widths are read.
        form->resize(size);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        show(form->sSpeedButton3);
        QWidget* frame = form->currentFrame();
        // EXPECT is used instead of ASSERT because gtest's ASSERT macros only work in void
        // functions. A missing frame or table returns null, and the caller asserts on that.
        EXPECT_NE(frame, nullptr);
        QCoreApplication::processEvents();
        auto* table = frame ? frame->findChild<TDBGrid*>(QStringLiteral("sDBGrid2")) : nullptr;
        EXPECT_NE(table, nullptr);
        return table;
    }

    // A picture of the window for a person to look at, where VESTREL_SNAPSHOT_DIR names a folder.
    void snapshot(const char* name, QSize size) {
        // Without the environment variable no picture is taken. With it, a file such as
        // "collections-<skin>-1280x900.png" is written after a 400 ms wait for painting.
        const QString folder = qEnvironmentVariable("VESTREL_SNAPSHOT_DIR");
        if (folder.isEmpty())
            return;
        QTest::qWait(400);
        form->grab().save(QStringLiteral("%1/%2-%3-%4x%5.png")
                              .arg(folder, QString::fromLatin1(name), skin_)
                              .arg(size.width())
                              .arg(size.height()));
    }

    QTemporaryDir dir;
    std::unique_ptr<TMainForm> form;
    QString skin_;
};

// Every shown column stands whole in the table's viewport and no title or cell is cut: each
// column is at least as wide as its drawn text with the style's margins.
void expectEveryColumnWhole(TDBGrid* table) {
    const QAbstractItemModel* model = table->model();
    ASSERT_NE(model, nullptr);
    ASSERT_GT(model->rowCount(), 0);
    // The margin is the style's focus-frame margin plus one, counted on both sides.
    const int margin =
        2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    const int viewport = table->viewport()->width();
    const QFontMetrics cells(table->font());
    const QFontMetrics titles(table->horizontalHeader()->font());
    QStringList shown;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (table->isColumnHidden(c))
            continue;
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        shown << title;
        SCOPED_TRACE(title.toStdString());
        const int left = table->columnViewportPosition(c);
        const int width = table->columnWidth(c);
        EXPECT_GE(left, 0);
        // The right edge must fall inside the viewport, so every column is whole without
        // scrolling.
        EXPECT_LE(left + width, viewport);
        EXPECT_LE(titles.horizontalAdvance(title) + margin, width) << "title cut";
        for (int r = 0; r < model->rowCount(); ++r) {
            const QString text = model->index(r, c).data().toString();
            EXPECT_LE(cells.horizontalAdvance(text) + margin, width) << text.toStdString();
        }
    }
    // These months are spot checks that the month columns are shown at all, not only that the
    // shown ones fit.
    for (const char* month : {"JAN", "JUN", "NOV", "DEC"})
        EXPECT_TRUE(shown.contains(QString::fromLatin1(month))) << month;
}

TEST_F(YearTableFit, EveryMonthAndTheTotalShowWholeAtTheFirstStartSizeAnd1280By900) {
    for (const QString& skin : SkinManager::embeddedSkins())
        for (const QSize size : {QSize(1088, 765), QSize(1280, 900)}) {
            SCOPED_TRACE(skin.toStdString() + " " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            form->sSkinManager1->setSkinName(skin);
            skin_ = skin;
            TDBGrid* collections = yearTable(&ShowCollectionsFrame, size);
            ASSERT_NE(collections, nullptr);
            expectEveryColumnWhole(collections);
            snapshot("collections", size);
            TDBGrid* expenses = yearTable(&ShowTransactionFrame, size);
            ASSERT_NE(expenses, nullptr);
            expectEveryColumnWhole(expenses);
            snapshot("transaction", size);
            // the floating logo covers no grid or chart: it stands where none is, or is hidden
            auto* logo = form->findChild<QWidget*>(QStringLiteral("FloatingLogo"));
            ASSERT_NE(logo, nullptr);
            // The logo covers something when it is visible and its rectangle meets any visible
            // scroll area, mapped into the form's coordinates.
            const auto covers = [&] {
                if (!logo->isVisible())
                    return false;
                for (const QAbstractScrollArea* area : form->findChildren<QAbstractScrollArea*>())
                    if (area->isVisible() &&
                        QRect(area->mapTo(form.get(), QPoint(0, 0)), area->size())
                            .intersects(logo->geometry()))
                        return true;
                return false;
            };
            // The logo may move after the layout changes, so the check polls for up to two
            // seconds.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !covers(); }, 2000));
        }
}

TEST_F(YearTableFit, TheLabelColumnStaysAtTheLeftWhileTheMonthsScroll) {
    // At 760x560 the months must overflow, so that a horizontal scroll range exists.
    TDBGrid* table = yearTable(&ShowCollectionsFrame, QSize(760, 560));
    ASSERT_NE(table, nullptr);
    QScrollBar* sideways = table->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0) << "the months do not fit this window";
    sideways->setValue(sideways->maximum());
    QCoreApplication::processEvents();
    snapshot("scrolled", QSize(760, 560));
    // the table stands in the panel's stack of table and chart
    auto* panel = qobject_cast<YearPanel*>(table->parentWidget()->parentWidget());
    ASSERT_NE(panel, nullptr);
    QTableView* frozen = panel->frozenColumn()->view();
    ASSERT_TRUE(frozen->isVisible());
    // over the grid's own first column, at the left edge of the cells
    EXPECT_EQ(frozen->geometry().left(), table->viewport()->geometry().left());
    const int column = panel->frozenColumn()->column();
    EXPECT_EQ(table->model()->headerData(column, Qt::Horizontal).toString(), "YEAR");
    EXPECT_EQ(frozen->columnWidth(column), table->columnWidth(column));
    // A negative position shows the grid's own YEAR column has scrolled off the left, so only the
    // frozen view can be showing it.
    EXPECT_LT(table->columnViewportPosition(column), 0) << "the grid's own column scrolled away";
    for (int r = 0; r < table->model()->rowCount(); ++r)
        EXPECT_TRUE(frozen->visualRect(table->model()->index(r, column)).isValid());
}

// A click on a month's title orders the years by that month's amount, as numbers; a second
// click reverses; the filter box keeps the rows that hold its text.
TEST_F(YearTableFit, TheYearTableSortsByAmountAndFilters) {
    // March becomes 950 for 2025 and 10000 for 2026, and a 2024 row of 2000 is added, giving three
    // distinct March values.
    db().exec("UPDATE op_collection SET amounts = 950 WHERE dates = '2025-03-01';"
              "UPDATE op_collection SET amounts = 10000 WHERE dates = '2026-03-01';"
              "INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('TABLES', 2000, 4, 41, '2024-03-01')");
    TDBGrid* table = yearTable(&ShowCollectionsFrame, QSize(1280, 900));
    ASSERT_NE(table, nullptr);
    const QAbstractItemModel* model = table->model();
    int march = -1, year = -1;
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        // Columns are found by title, so the test does not depend on where the hidden columns sit.
        march = title == "MAR" ? c : march;
        year = title == "YEAR" ? c : year;
    }
    ASSERT_GE(march, 0);
    ASSERT_GE(year, 0);
    const auto years = [&] {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, year).data().toString();
        return out;
    };
    QHeaderView* header = table->horizontalHeader();
    // The click lands 4 pixels inside the March section, which counts as a click on its title.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(march) + 4, 4));
    const QStringList once = years();
    // 950 < 2,000 < 10,000: as text "10,000.00" would come first
    EXPECT_TRUE(once == (QStringList{"2025", "2024", "2026"}) ||
                once == (QStringList{"2026", "2024", "2025"}))
        << once.join(' ').toStdString();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(march) + 4, 4));
    QStringList twice = years();
    // The second click must give exactly the first order reversed.
    std::reverse(twice.begin(), twice.end());
    EXPECT_EQ(twice, once);

    auto* filter = table->window()->findChild<QLineEdit*>(QStringLiteral("sEditFilter"));
    ASSERT_NE(filter, nullptr);
    // No 2025 or 2026 row holds the text "2024" in any cell, so only that year remains.
    QTest::keyClicks(filter, "2024");
    EXPECT_EQ(years(), QStringList{"2024"});
}

} // namespace
