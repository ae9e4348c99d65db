/*
 * Checks that the year chart holds the same figures as the year table it replaces. Collections are
 * bars, expenses are bars, and balance is a line of collections minus expenses for each of the
 * twelve months. It also checks that the collections frame's chart follows the office and year
 * office 5 picks, and that the amount axis prints grouped thousands.
 */
#include "ExpenseFixture.h"

#include "encoding/YearChart.h"

#include <QBarSet>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLineSeries>

namespace enctest {
namespace {

// The chart of a frame against the year table it stands in for: every month's collections,
// expenses and balance.
class YearChart : public ExpenseTest {
protected:
    // The year table's amount (server text) of the row whose first shown cell is `rowText`, in
    // month column `month` (1 to 12); 0 where empty.
    static double tableAmount(const TDBGrid* table, const QString& rowText, int month) {
        // The model's raw server text is read through RawTextRole, so the comparison does not
        // depend on the display format. shown.first() is the label column and shown[month] is that
        // month, e.g. month 3 is shown[3]. A missing row counts as 0.
        const QAbstractItemModel* model = table->model();
        const QList<int> shown = table->shownColumns();
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->index(r, shown.first()).data().toString() == rowText)
                return model->index(r, shown[month]).data(SqlQuery::RawTextRole).toDouble();
        }
        return 0;
    }
};

TEST_F(YearChart, TheTransactionChartShowsTheYearTablesFigures) {
    // March expenses are 1200 + 300.50 = 1500.5 (index 2). May has collections of 800 and expenses
    // of 950, a balance of -150 (index 4). The doubled quote escapes the apostrophe inside SQL.
    db().exec(expense("11", "Honoraria", "4", march(), "1200") +
              expense("12", "Janitor''s Services", "4", march(), "300.50") +
              totalCollection("4", currentYear() + "-05-01", "800") +
              expense("11", "Honoraria", "4", currentYear() + "-05-01", "950"));
    auto frame = openTransactionFrame();
    EXPECT_FALSE(frame->chartShown());
    // Showing the chart swaps the buttons: "Chart" hides and "Table" appears.
    frame->sButtonChart->click();
    ASSERT_TRUE(frame->chartShown());
    EXPECT_FALSE(frame->sButtonChart->isVisible());
    EXPECT_TRUE(frame->sButtonTable->isVisible());

    const TYearChart* chart = frame->sChart1;
    ASSERT_EQ(chart->collections()->count(), 12);
    ASSERT_EQ(chart->balance()->count(), 12);
    for (int m = 1; m <= 12; ++m) {
        SCOPED_TRACE(m);
        const double in = tableAmount(frame->sDBGrid2, "Total Collection", m);
        const double out = tableAmount(frame->sDBGrid2, "Honoraria", m) +
                           tableAmount(frame->sDBGrid2, "Janitor's Services", m);
        EXPECT_DOUBLE_EQ(chart->collections()->at(m - 1), in);
        EXPECT_DOUBLE_EQ(chart->expenses()->at(m - 1), out);
        EXPECT_DOUBLE_EQ(chart->balance()->at(m - 1).y(), in - out);
    }
    // spot checks, so that an empty table cannot pass
    EXPECT_DOUBLE_EQ(chart->expenses()->at(2), 1500.5);
    EXPECT_DOUBLE_EQ(chart->balance()->at(4).y(), -150);

    // a save while the chart is shown reaches it; "Table" brings the table back
    db().exec(expense("12", "Janitor''s Services", "4", currentYear() + "-05-01", "50"));
    DataCon->Exp_tranlist->refresh();
    EXPECT_DOUBLE_EQ(chart->expenses()->at(4), 1000);
    frame->sButtonTable->click();
    EXPECT_FALSE(frame->chartShown());
    EXPECT_TRUE(frame->sDBGrid2->isVisible());
}

TEST_F(YearChart, TheCollectionsChartFollowsTheOfficeAndYearOffice5Picks) {
    const std::string lastYear = std::to_string(QDate::currentDate().year() - 1);
    // Office 2's February of last year has collections of 120 + 80.25 = 200.25 and an expense of
    // 100, so the balance is 100.25. January stays 0.
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('Parking', 120, 2, 21, '" +
              lastYear +
              "-02-11'), "
              "('Parking', 80.25, 2, 21, '" +
              lastYear + "-02-12');" + expense("11", "Honoraria", "2", lastYear + "-02-01", "100"));
    logIn(Central5, "5");
    TCollections_Frames frame(*DataCon);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // The chart is shown before the office and month are chosen, so it must follow the later pick.
    frame.showChart(true);
    ASSERT_TRUE(frame.showOfficeMonth("Market Office", QDate::currentDate().year() - 1, 2));

    const TYearChart* chart = frame.sChart1;
    EXPECT_DOUBLE_EQ(chart->collections()->at(1), 200.25);
    EXPECT_DOUBLE_EQ(chart->expenses()->at(1), 100);
    EXPECT_DOUBLE_EQ(chart->balance()->at(1).y(), 100.25);
    EXPECT_DOUBLE_EQ(chart->collections()->at(0), 0);
    // The title names the chosen year, not the current one.
    EXPECT_TRUE(chart->chart()->title().contains(QString::fromStdString(lastYear)));
}

} // namespace
// The amount axis reads its figures grouped like every amount: "150,000", not "150000".
TEST_F(YearChart, TheAmountAxisGroupsThousands) {
    // A May total of 180000 pushes the axis past 100,000, so at least one grouped tick label
    // should appear.
    db().exec(totalCollection("4", currentYear() + "-05-01", "180000"));
    auto frame = openTransactionFrame();
    frame->sButtonChart->click();
    // A fixed size and processed events give the axis a laid-out scene to read its labels from.
    frame->sChart1->resize(700, 400);
    QCoreApplication::processEvents();
    QStringList labels;
    for (QGraphicsItem* item : frame->sChart1->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item))
            labels << text->toPlainText();
    EXPECT_TRUE(labels.contains(QStringLiteral("100,000")) ||
                labels.contains(QStringLiteral("150,000")))
        << labels.join(u'|').toStdString();
    // toInt fails on "150,000" and returns 0, so only ungrouped labels of five or more characters
    // worth at least 1000 trip this check.
    for (const QString& l : labels)
        EXPECT_FALSE(l.size() > 4 && l.toInt() >= 1000) << "ungrouped " << l.toStdString();
}

} // namespace enctest
