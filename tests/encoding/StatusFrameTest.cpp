#include "ExpenseFixture.h"

#include "data/PgSession.h"
#include "encoding/EncodingActions.h"
#include "encoding/StatusStore.h"
#include "encoding/Status_Frame.h"

#include <QStandardItemModel>
#include <QTemporaryDir>

namespace enctest {
namespace {

// Office 5's status table. In March of last year the Public Market (4) has its collections and an
// expense, the Market Office (2) its collections only, and the Slaughterhouse Office (3) nothing.
class StatusFrame : public ExpenseTest {
protected:
    void SetUp() override {
        ExpenseTest::SetUp();
        logIn(Central5, "5");
        lastYear = QDate::currentDate().year() - 1;
        const std::string march = std::to_string(lastYear) + "-03-01";
        db().exec(totalCollection("4", march, "5000") + totalCollection("2", march, "750.25") +
                  expense("11", "Honoraria", "4", march, "1200"));
    }

    // The cell of an office (by name) and month (1 to 12).
    static QModelIndex cell(const TStatus_Frames& frame, const QString& office, int month) {
        const QAbstractItemModel* model = frame.sDBGrid1->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->index(r, 0).data().toString() == office)
                return model->index(r, month);
        }
        ADD_FAILURE() << "no row for " << office.toStdString();
        return {};
    }

    int lastYear = 0;
};

TEST_F(StatusFrame, EachOfficeMonthShowsItsStateAmountsAndColour) {
    TStatus_Frames frame(*DataCon);
    EXPECT_EQ(frame.year(), QDate::currentDate().year());
    frame.loadYear(lastYear);

    const QAbstractItemModel* model = frame.sDBGrid1->model();
    // every office but 5, by name
    QStringList offices;
    for (int r = 0; r < model->rowCount(); ++r)
        offices << model->index(r, 0).data().toString();
    EXPECT_EQ(offices, (QStringList{"Market Office", "Public Market", "Slaughterhouse Office",
                                    "Terminal Office", "Treasury Office"}));
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), "MAR");

    // nobody submitted last year's months: each is past its due day, marked "Late" in one
    // colour, with the figures in its tooltip
    const struct {
        const char* office;
        QString tip;
    } cases[] = {
        {"Public Market", "Total Collection (roll-up): 5,000.00\nExpenses: 1,200.00 (1 items)"},
        {"Market Office", "Total Collection (roll-up): 750.25\nExpenses: none (0 items)"},
        {"Slaughterhouse Office", "Total Collection (roll-up): none\nExpenses: none (0 items)"},
    };
    StatusStore::MonthStatus late;
    late.cycle = StatusStore::Cycle::Late;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.office);
        const QModelIndex march = cell(frame, c.office, 3);
        EXPECT_EQ(march.data().toString(), "Late");
        EXPECT_EQ(march.data(Qt::BackgroundRole).value<QBrush>().color(),
                  TStatus_Frames::colourOf(late));
        EXPECT_TRUE(march.data(Qt::ToolTipRole).toString().endsWith(c.tip))
            << march.data(Qt::ToolTipRole).toString().toStdString();
    }
    // a past month with no rows is marked too, not blank
    EXPECT_EQ(cell(frame, "Public Market", 4).data().toString(), "Late");
}

TEST_F(StatusFrame, ATitleSortsTheOfficesAndTheSortHoldsAcrossAReload) {
    TStatus_Frames frame(*DataCon);
    frame.loadYear(lastYear);
    const auto offices = [&frame] {
        QStringList names;
        const QAbstractItemModel* model = frame.sDBGrid1->model();
        for (int r = 0; r < model->rowCount(); ++r)
            names << model->index(r, 0).data().toString();
        return names;
    };
    const QStringList byName{"Market Office", "Public Market", "Slaughterhouse Office",
                             "Terminal Office", "Treasury Office"};
    frame.sDBGrid1->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(offices(), QStringList(byName.rbegin(), byName.rend()));
    // each row keeps its own office's cells
    EXPECT_TRUE(
        cell(frame, "Public Market", 3)
            .data(Qt::ToolTipRole)
            .toString()
            .endsWith("Total Collection (roll-up): 5,000.00\nExpenses: 1,200.00 (1 items)"));
    frame.loadYear(lastYear);
    EXPECT_EQ(offices(), QStringList(byName.rbegin(), byName.rend()));
}

TEST_F(StatusFrame, MonthsStillToComeAreBlank) {
    TStatus_Frames frame(*DataCon); // the current year
    const int now = QDate::currentDate().month();
    // the current year's March roll-up of the fixture shows once March has begun
    for (int m = 1; m <= 12; ++m) {
        SCOPED_TRACE(m);
        const QModelIndex c = cell(frame, "Treasury Office", m);
        EXPECT_EQ(c.data().toString().isEmpty(), m > now);
        EXPECT_EQ(c.data(Qt::BackgroundRole).isValid(), m <= now);
    }
    frame.loadYear(QDate::currentDate().year() + 1);
    EXPECT_TRUE(cell(frame, "Public Market", 1).data().toString().isEmpty());
}

// Every state a month can be in, read through the stored months office 5's grid reads: each
// cell as the cycle has it, and the figures as the dense, per-office reading gives them.
TEST_F(StatusFrame, TheGridReadsEveryMonthAsTheCycleHasIt) {
    const std::string y = std::to_string(lastYear);
    // the fixture's statements, with YYYY standing for last year
    const auto inLastYear = [&y](std::string sql) {
        for (auto at = sql.find("YYYY"); at != std::string::npos; at = sql.find("YYYY", at))
            sql.replace(at, 4, y);
        return sql;
    };
    db().exec(inLastYear(R"(
        INSERT INTO month_state (officeid, month, state, nothing_to_report, collections, expenses,
                                 submitted_at, first_submitted_at, reason, reopen_until) VALUES
            (4, 'YYYY-01-01', 'accepted', false, NULL, NULL, 'YYYY-02-25', 'YYYY-02-25', NULL,
             NULL),
            -- submitted, then the roll-up changed
            (4, 'YYYY-03-01', 'submitted', false, 4000, 1200, 'YYYY-04-02', 'YYYY-04-02', NULL,
             NULL),
            (2, 'YYYY-01-01', 'returned', false, NULL, NULL, 'YYYY-02-01', 'YYYY-02-01', 'why',
             NULL),
            (2, 'YYYY-02-01', 'reopened', false, NULL, NULL, 'YYYY-03-01', 'YYYY-03-01', 'fix',
             current_date + 3),
            (3, 'YYYY-04-01', 'submitted', true, NULL, NULL, 'YYYY-05-03', 'YYYY-05-03', NULL,
             NULL),
            -- reopened until yesterday: accepted again, whether or not anything settled it yet
            (3, 'YYYY-05-01', 'reopened', false, NULL, NULL, 'YYYY-06-01', 'YYYY-06-01',
             'late fix', current_date - 1);
        INSERT INTO closed_month (officeid, month) VALUES (4, 'YYYY-01-01'), (3, 'YYYY-03-01');)"));
    // a state that changes after the first read reaches the stored month too
    db().exec(inLastYear("UPDATE month_state SET state = 'returned', reason = 'again' "
                         "WHERE officeid = 2 AND month = 'YYYY-01-01'"));

    const QList<StatusStore::OfficeYear> grid = StatusStore::yearStatus(*DataCon, lastYear);
    QStringList names;
    for (const auto& o : grid)
        names << o.name;
    EXPECT_EQ(names, (QStringList{"Market Office", "Public Market", "Slaughterhouse Office",
                                  "Terminal Office", "Treasury Office"}));
    const auto at = [&](const QString& name, int month) -> const StatusStore::MonthStatus& {
        for (const auto& o : grid)
            if (o.name == name)
                return o.months[month - 1];
        static StatusStore::MonthStatus none;
        ADD_FAILURE() << "no office " << name.toStdString();
        return none;
    };
    using C = StatusStore::Cycle;
    const struct {
        const char* office;
        int month;
        C cycle;
        bool changed;
        const char* reason;
    } cells[] = {
        {"Public Market", 1, C::Accepted, false, ""},
        {"Public Market", 2, C::Late, false, ""},
        {"Public Market", 3, C::Submitted, true, ""},
        {"Market Office", 1, C::Returned, false, "again"},
        {"Market Office", 2, C::Reopened, false, "fix"},
        {"Market Office", 3, C::Late, false, ""},
        {"Slaughterhouse Office", 3, C::Accepted, false, ""},
        {"Slaughterhouse Office", 4, C::Nothing, false, ""},
        {"Slaughterhouse Office", 5, C::Accepted, false, ""},
        {"Terminal Office", 12, C::Late, false, ""},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(std::string(c.office) + " " + std::to_string(c.month));
        const StatusStore::MonthStatus& cell = at(c.office, c.month);
        EXPECT_EQ(cell.cycle, c.cycle);
        EXPECT_EQ(cell.changed, c.changed);
        EXPECT_EQ(cell.reason, c.reason);
        EXPECT_EQ(cell.due,
                  QDate(lastYear, c.month, 1).addMonths(1).addDays(9).toString(Qt::ISODate));
    }
    EXPECT_EQ(at("Market Office", 2).reopenUntil,
              QDate::currentDate().addDays(3).toString(Qt::ISODate));
    EXPECT_EQ(at("Public Market", 3).submittedCollections, "4000.00");
    // every month of last year is due; the ones first submitted by their due days (the 10th of
    // the next month) count as on time, the Public Market's January (25 February) does not
    const std::map<QString, int> onTime{
        {"Public Market", 1}, {"Market Office", 2}, {"Slaughterhouse Office", 2}};
    for (const auto& o : grid) {
        SCOPED_TRACE(o.name.toStdString());
        EXPECT_EQ(o.monthsDue, 12);
        EXPECT_EQ(o.submittedOnTime, onTime.contains(o.name) ? onTime.at(o.name) : 0);
    }

    // the figures of every cell, as the per-office reading of the months gives them
    const PgResult r = DataCon->UniConnection1().exec(
        QStringLiteral("SELECT off_name, month::text, coalesce(collections::text, ''), "
                       "coalesce(total_collection::text, ''), coalesce(expenses::text, ''), "
                       "expense_rows::text FROM vestrel_month_cycle(:year::int)"),
        {{QStringLiteral("year"), lastYear}});
    pgtest::Rows dense;
    for (int i = 0; i < r.rowCount(); ++i) {
        dense.emplace_back();
        for (int c = 0; c < r.fieldCount(); ++c)
            dense.back().push_back(r.text(i, c).toStdString());
    }
    pgtest::Rows read;
    for (const auto& o : grid)
        for (int m = 1; m <= 12; ++m) {
            const StatusStore::MonthStatus& c = o.months[m - 1];
            read.push_back({o.name.toStdString(), std::to_string(m), c.entries.toStdString(),
                            c.collections.toStdString(), c.expenses.toStdString(),
                            std::to_string(c.expenseRows)});
        }
    EXPECT_EQ(read, dense);
}

// The "Status" button and the double click hosted in a main window.
class StatusButton : public StatusFrame {
protected:
    void SetUp() override {
        StatusFrame::SetUp();
        TMainForm::StartOptions options;
        options.data = DataCon;
        options.iniName = dir.filePath("System_Control.ini");
        options.clockInterval = std::chrono::hours(1);
        options.terminate = [] {};
        form = std::make_unique<TMainForm>(options);
        MainForm = form.get();
        // as the program wires the ribbon: the double click reaches the collections frame
        // through the main window's "Collections" button
        form->setButtonAction("sSpeedButton8", [this] { ShowStatusFrame(form->sSpeedButton8); });
        form->setButtonAction("sSpeedButton3",
                              [this] { ShowCollectionsFrame(form->sSpeedButton3); });
    }
    void TearDown() override {
        form.reset();
        MainForm = nullptr;
        StatusFrame::TearDown();
    }

    QTemporaryDir dir;
    std::unique_ptr<TMainForm> form;
};

TEST_F(StatusButton, ADoubleClickOpensThatOfficeAndMonthInTheCollectionsFrame) {
    form->show();
    form->showRibbon();
    form->setButtonVisible("sSpeedButton8", true); // as the login does for office 5
    form->sSpeedButton8->click();
    auto* status = dynamic_cast<TStatus_Frames*>(form->currentFrame());
    ASSERT_NE(status, nullptr);
    status->loadYear(lastYear);
    status->sDBGrid1DblClick(cell(*status, "Market Office", 3));

    // the collections frame takes over once the click's handler has returned
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dynamic_cast<TCollections_Frames*>(form->currentFrame()) != nullptr; }, 5000));
    auto* collections = dynamic_cast<TCollections_Frames*>(form->currentFrame());
    EXPECT_TRUE(collections->allOffices());
    EXPECT_EQ(collections->sComboBox3->currentText(), "Market Office");
    EXPECT_EQ(collections->in_officeid, "2");
    EXPECT_EQ(collections->sLabel2->text(), "MARKET OFFICE");
    EXPECT_EQ(collections->sComboBox1->currentText(), QString::number(lastYear));
    EXPECT_EQ(collections->sComboBox2->currentText(), "MAR");
    EXPECT_EQ(collections->s1, QString::number(lastYear) + "-03-01");
}

} // namespace
} // namespace enctest
