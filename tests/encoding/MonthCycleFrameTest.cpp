/*
 * Drives the month-cycle screens through their widgets against the test database. It checks the
 * status grid's marks, colours, tooltips and rates, office 5 accepting and reopening a month with
 * the history window listing both steps, and an office submitting months from the bar on its
 * frames. The fixture seeds month_state, closed_month and entries and pins the database's date in
 * SetUp; TearDown undoes the pin and restores the decision-form asker. Dialogs are answered by
 * replaced handlers, a timer or a NotifierCapture, so no test waits on a user.
 */
#include "ExpenseFixture.h"

#include "encoding/History_form.h"
#include "encoding/MonthCycleBar.h"
#include "encoding/MonthDecision_form.h"
#include "encoding/Status_Frame.h"
#include "encoding/Transaction_Frame.h"

#include <QMessageBox>
#include <QSet>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>

namespace enctest {
namespace {

// The cycle on the screens. The cycle's clock stands on 5 June of last year. In March the Public
// Market (4) has its collections and an expense and has submitted them on 8 April, the Market
// Office (2) has its collections only and has not submitted, the Slaughterhouse Office (3) was
// accepted; the Market Office's February was returned.
class MonthCycleScreens : public ExpenseTest {
protected:
    // The seed runs as one admin exec: op_transation is emptied first, so only these entries
    // count. The office 4 March row stores the submitted figures 0 and 1200 while the live
    // collections are 5000, so that month differs from what was sent. The ALTER FUNCTION attaches
    // the setting vestrel.today = y-06-05 to vestrel_today(), pinning the cycle's date for every
    // query in the test.
    void SetUp() override {
        ExpenseTest::SetUp();
        y = QDate::currentDate().year() - 1;
        const std::string year = std::to_string(y);
        const std::string march = year + "-03-01";
        db().admin().exec("DELETE FROM op_transation;" + totalCollection("4", march, "5000") +
                          totalCollection("2", march, "750.25") +
                          expense("11", "Honoraria", "4", march, "1200") +
                          "INSERT INTO month_state (officeid, month, state, collections, expenses, "
                          "submitted_at, first_submitted_at, reason) VALUES "
                          "(4, '" +
                          march + "', 'submitted', 0, 1200, '" + year + "-04-08', '" + year +
                          "-04-08', NULL), (3, '" + march + "', 'accepted', NULL, NULL, '" + year +
                          "-04-02', '" + year + "-04-02', NULL), (2, '" + year +
                          "-02-01', 'returned', NULL, NULL, '" + year + "-03-09', '" + year +
                          "-03-09', 'Receipts missing');"
                          "INSERT INTO closed_month (officeid, month) VALUES (3, '" +
                          march +
                          "');"
                          "ALTER FUNCTION vestrel_today() SET vestrel.today = '" +
                          year + "-06-05'");
    }
    // RESET ALL drops the pinned date before the base teardown, so later tests see no leftover
    // setting; ask is restored because Office5AcceptsAndReopensFromTheGrid replaces it.
    void TearDown() override {
        db().admin().exec("ALTER FUNCTION vestrel_today() RESET ALL");
        TMonthDecision_forms::ask = savedAsk;
        ExpenseTest::TearDown();
    }

    // Linear search of column 0 for the office name; the returned index uses the month number (1
    // to 12) as column, and column 13 holds the rate. On a miss it records a failure and returns
    // an invalid index, whose data() is empty, so the calling check fails instead of crashing.
    static QModelIndex cell(const TStatus_Frames& frame, const QString& office, int column) {
        const QAbstractItemModel* model = frame.sDBGrid1->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data().toString() == office)
                return model->index(r, column);
        ADD_FAILURE() << "no row for " << office.toStdString();
        return {};
    }

    int y = 0;
    // Captured when the fixture is built, before any test body assigns its own asker.
    TMonthDecision_forms::Asker savedAsk = TMonthDecision_forms::ask;
};

TEST_F(MonthCycleScreens, TheStatusGridShowsEachMonthsStateByColourAndMarkWithItsFiguresInTheTip) {
    logIn(Central5, "5");
    TStatus_Frames frame(*DataCon);
    frame.loadYear(y);
    // Builds the MonthStatus that markOf and colourOf would see for a cell, so each case checks
    // both the grid and the static mapping.
    const auto status = [](StatusStore::Cycle c, StatusStore::MonthState s, bool changed = false) {
        StatusStore::MonthStatus m;
        m.cycle = c;
        m.state = s;
        m.changed = changed;
        return m;
    };
    using C = StatusStore::Cycle;
    using S = StatusStore::MonthState;
    const struct {
        const char* office;
        int month;
        QString mark;
        StatusStore::MonthStatus looksLike;
    } cases[] = {
        {"Public Market", 3, "Sent*", status(C::Submitted, S::Complete, true)},
        {"Market Office", 3, "Late", status(C::Late, S::CollectionsOnly)},
        {"Slaughterhouse Office", 3, "Closed", status(C::Accepted, S::Nothing)},
        {"Market Office", 2, "Back", status(C::Returned, S::Nothing)},
        {"Public Market", 5, "\u2014", status(C::Open, S::Nothing)}, // due on 10 June
        {"Public Market", 4, "Late", status(C::Late, S::Nothing)},
        {"Public Market", 7, "", status(C::Future, S::Future)},
    };
    for (const auto& c : cases) {
        // Names the office and month in any failure inside the loop, since all cases share the
        // same checks.
        SCOPED_TRACE(std::string(c.office) + " " + std::to_string(c.month));
        const QModelIndex i = cell(frame, c.office, c.month);
        EXPECT_EQ(i.data().toString(), c.mark);
        EXPECT_EQ(TStatus_Frames::markOf(c.looksLike), c.mark);
        // Future cells are only checked for their empty mark; their background colour is not
        // compared.
        if (c.looksLike.cycle != C::Future) {
            EXPECT_EQ(i.data(Qt::BackgroundRole).value<QBrush>().color(),
                      TStatus_Frames::colourOf(c.looksLike));
        }
    }
    // every mark differs and every colour too, so a cell reads one way
    QSet<QString> marks;
    QSet<QRgb> colours;
    for (C c : {C::Open, C::Late, C::Submitted, C::Nothing, C::Returned, C::Reopened, C::Accepted})
        for (S s : {S::Nothing, S::CollectionsOnly, S::Complete})
            if (c == C::Open || s == S::Nothing) {
                marks.insert(TStatus_Frames::markOf(status(c, s)));
                colours.insert(TStatus_Frames::colourOf(status(c, s)).rgb());
            }
    // Only Open is paired with all three states, the other six cycles only with Nothing: 3 + 6 = 9
    // combinations, so nine distinct values means no two combinations share a mark or a colour.
    EXPECT_EQ(marks.size(), 9);
    EXPECT_EQ(colours.size(), 9);
    // the figures and the reason are in the tooltip; the submitted figures beside them
    const QString tip = cell(frame, "Public Market", 3).data(Qt::ToolTipRole).toString();
    // 5000 comes from the seeded collections, 1200 from the single expense; the changed line shows
    // the stored submitted figures 0 and 1200.
    EXPECT_TRUE(tip.contains("Total Collection (roll-up): 5,000.00")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("Expenses: 1,200.00 (1 items)")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("Changed since submitted: collections 0.00, expenses 1,200.00"))
        << tip.toStdString();
    EXPECT_TRUE(cell(frame, "Market Office", 2)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains("returned to the office: Receipts missing"));
    // due by 5 June: January to April; the Public Market submitted March on time
    EXPECT_EQ(cell(frame, "Public Market", 13).data().toString(), "25%");
    // Four months are due by 5 June; March was accepted, so one of four gives 25%.
    EXPECT_EQ(cell(frame, "Slaughterhouse Office", 13).data().toString(), "25%");
    // This office has no seeded rows, so none of the four due months count.
    EXPECT_EQ(cell(frame, "Treasury Office", 13).data().toString(), "0%");
    // the legend names every mark
    for (const QString& m : marks)
        EXPECT_TRUE(frame.sLabelLegend->text().contains(m.toHtmlEscaped())) << m.toStdString();
}

TEST_F(MonthCycleScreens, Office5AcceptsAndReopensFromTheGrid) {
    logIn(Central5, "5");
    TStatus_Frames frame(*DataCon);
    frame.loadYear(y);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

    // a month never submitted can be neither accepted nor returned
    frame.sDBGrid1->setCurrentIndex(cell(frame, "Market Office", 3));
    // Market Office March has no month_state row, so both decisions stay disabled.
    EXPECT_FALSE(frame.sButtonAccept->isEnabled());
    EXPECT_FALSE(frame.sButtonReturn->isEnabled());

    // Accept asks in a real box; Yes closes the month
    frame.sDBGrid1->setCurrentIndex(cell(frame, "Public Market", 3));
    ASSERT_TRUE(frame.sButtonAccept->isEnabled());
    QString asked;
    // The handler arms a single-shot timer before opening the real message box, so the click fires
    // from within the box's own event loop; if no modal box is active by then, asked stays empty
    // and the text check fails.
    const auto previous = Notifier::setQuestionHandler([&](const NotifierMessage& m) {
        QTimer::singleShot(100, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = box->text();
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            }
        });
        return Notifier::execMessageBox(m);
    });
    click(frame.sButtonAccept);
    // Restores the handler returned by the first call, so later code gets the earlier behaviour.
    Notifier::setQuestionHandler(previous);
    EXPECT_EQ(asked, "Accept March " + QString::number(y) +
                         " of Public Market? It is then closed for changes.");
    EXPECT_EQ(cell(frame, "Public Market", 3).data().toString(), "Closed");
    EXPECT_EQ(db().scalar("SELECT count(*) FROM closed_month WHERE officeid = 4"), "1");
    // After the grid reloads, the selection stays on the same cell; this is what lets Reopen be
    // enabled right away.
    EXPECT_TRUE(frame.sDBGrid1->currentIndex() == cell(frame, "Public Market", 3));
    EXPECT_TRUE(frame.sButtonReopen->isEnabled());

    // Reopen until the next day, with the reason typed
    TMonthDecision_forms::ask = [&](const QString&, const QString&, bool withUntil,
                                    const QDate& today, TMonthDecision_forms::Answer* a) {
        EXPECT_TRUE(withUntil);
        EXPECT_EQ(today, QDate(y, 6, 5));
        a->reason = QStringLiteral("Late receipt");
        a->until = today.addDays(1).toString(Qt::ISODate);
        return true;
    };
    click(frame.sButtonReopen);
    EXPECT_EQ(cell(frame, "Public Market", 3).data().toString(), "Reopen");
    // reopen_until is read as text, so the date compares as its ISO string.
    EXPECT_EQ(db().rows("SELECT state, reason, reopen_until::text FROM month_state WHERE "
                        "officeid = 4"),
              (pgtest::Rows{{"reopened", "Late receipt", std::to_string(y) + "-06-06"}}));

    // the history window names each step, the reason beside it, newest first
    THistory_forms history(*DataCon, "5");
    history.sComboBox1->setCurrentIndex(0);
    history.sComboBox2->setCurrentIndex(0);
    history.refresh();
    QStringList steps;
    // Column 4 holds the kind of entry, column 3 the step and column 7 the reason; only month
    // steps are kept.
    for (int r = 0; r < history.sDBGrid1->rowCount(); ++r)
        if (history.sDBGrid1->item(r, 4)->text() == "month")
            steps << history.sDBGrid1->item(r, 3)->text() + ": " +
                         history.sDBGrid1->item(r, 7)->text();
    // Newest first: the reopen precedes the accept, whose reason is empty, leaving nothing after
    // the colon.
    EXPECT_EQ(steps,
              (QStringList{"month reopened: Late receipt (until " + QString::number(y) + "-06-06)",
                           "month accepted: "}));
}

TEST_F(MonthCycleScreens, TheOfficeSeesItsOverdueAndReturnedMonthsAndSubmitsFromItsFrames) {
    logIn(Clerk2, "2");
    auto frame = openFrame();
    auto* bar = frame->findChild<MonthCycleBar*>();
    ASSERT_NE(bar, nullptr);
    const QString year = QString::number(y);
    // A month falls due on the 10th of the next month, so April is overdue since 10 May; March and
    // January are overdue as well, hence the closing phrase.
    const QString notice = bar->sLabelNotice->text();
    EXPECT_TRUE(notice.contains("<b>February " + year + "</b> was returned: Receipts missing"))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains("<b>April " + year + "</b> is due since 10 May"))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains("more months are overdue")) << notice.toStdString();
    // the months it can submit, newest first
    EXPECT_EQ(bar->sComboBoxMonth->itemText(0), "June " + year);
    EXPECT_EQ(bar->sComboBoxMonth->itemText(3), "March " + year);
    EXPECT_EQ(bar->sComboBoxMonth->currentText(), "April " + year) << "the newest overdue month";

    // Four messages are expected: a question and a result for each submit; only the March question
    // and both April messages are checked by text.
    NotifierCapture capture;
    bar->sComboBoxMonth->setCurrentIndex(3);
    click(bar->sButtonSubmit);
    bar->sComboBoxMonth->setCurrentIndex(bar->sComboBoxMonth->findText("April " + year));
    // April has no entries for office 2, so its submit asks to report nothing, stored as
    // nothing_to_report true.
    click(bar->sButtonSubmit);
    ASSERT_EQ(capture.messages().size(), 4u);
    EXPECT_EQ(capture.messages()[0].text,
              "Submit March " + year +
                  " as it stands? It can still be changed until office 5 accepts it.");
    EXPECT_EQ(capture.messages()[2].text,
              "April " + year + " has no entries. Submit it as \"nothing to report\"?");
    EXPECT_EQ(capture.messages()[3].text, "April " + year + " is submitted.");
    EXPECT_EQ(db().rows("SELECT to_char(month, 'MM'), state, nothing_to_report::text, "
                        "coalesce(collections::text, ''), coalesce(expenses::text, '') FROM "
                        "month_state WHERE officeid = 2 ORDER BY month"),
              (pgtest::Rows{{"02", "returned", "false", "", ""},
                            {"03", "submitted", "false", "", ""},
                            {"04", "submitted", "true", "", ""}}));
    // A submitted month leaves the list of months the office can submit.
    EXPECT_EQ(bar->sComboBoxMonth->findText("April " + year), -1);

    // the transaction frame has the same bar; office 5 decides in its grid instead
    TTransaction_Frames expenses(*DataCon);
    EXPECT_NE(expenses.findChild<MonthCycleBar*>(), nullptr);
    // The login switches to office 5 before its frame is built, so the frame is created for the
    // central office, which decides in its grid and has no bar.
    logIn(Central5, "5");
    TCollections_Frames central(*DataCon);
    EXPECT_EQ(central.findChild<MonthCycleBar*>(), nullptr);
}

} // namespace
} // namespace enctest
