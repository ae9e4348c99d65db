#include "ReportsFixture.h"

#include "library/CategoryStore.h"
#include "reports/ReportPreview.h"
#include "reports/ReportStore.h"
#include "reports/Report_Frame.h"

#include <QPrintPreviewWidget>

#include <QPushButton>
#include <QToolButton>

#include <memory>

using namespace Reports;
using namespace reptest;

namespace {

const QDate March = QDate(2026, 3, 1);

class OfficeReport : public ReportsTest {
protected:
    void SetUp() override {
        ReportsTest::SetUp();
        db().admin().exec("TRUNCATE op_category RESTART IDENTITY CASCADE");
    }
    void logInCentral() {
        const pgtest::LoggedIn in = pgtest::logInAs(QStringLiteral("51"));
        userid = in.userid;
        officeid = in.officeid;
    }
    static void category(int office, const std::string& name) {
        db().admin().exec("INSERT INTO op_category (descriptions, officeid) VALUES ('" + name +
                          "', " + std::to_string(office) + ")");
    }
    static std::string categoryName(int i) {
        return "Category " + std::to_string(i) + " Stall Rentals";
    }
    static std::string amount(int i) { return std::to_string(100000 * i + 1234) + ".25"; }
};

// Words of one line of a page whose boxes overlap: two texts printed over each other.
std::vector<std::pair<QString, QString>> overlaps(const std::vector<PdfWord>& words) {
    std::vector<std::pair<QString, QString>> out;
    for (size_t i = 0; i < words.size(); ++i)
        for (size_t j = i + 1; j < words.size(); ++j) {
            const PdfWord& a = words[i];
            const PdfWord& b = words[j];
            if (a.page == b.page && std::abs(a.yMin - b.yMin) < 1.0 && a.xMin < b.xMax - 0.1 &&
                b.xMin < a.xMax - 0.1)
                out.emplace_back(a.text, b.text);
        }
    return out;
}

// The report of an office with many categories: no column is cut, whether the columns fit one
// page (12 categories) or continue on further pages (30): every title word and every amount is
// printed whole, inside the page, over no other text.
TEST_F(OfficeReport, EveryColumnIsPrintedWholeWhateverTheNumberOfCategories) {
    struct Case {
        int categories;
        bool onePage;
    };
    for (const Case c : {Case{12, true}, Case{30, false}}) {
        SCOPED_TRACE(c.categories);
        db().admin().exec("TRUNCATE op_collection, op_category RESTART IDENTITY CASCADE");
        for (int i = 1; i <= c.categories; ++i) {
            category(2, categoryName(i));
            collect(2, categoryName(i), amount(i), "2026-03-05");
        }
        collect(2, categoryName(1), "7.50", "2026-03-31");
        logInCentral();
        const GeneratedReport report =
            GenerateMonthlyReport(*DataCon, QStringLiteral("2"), March, IniName);
        EXPECT_EQ(report.pages.size() == 1, c.onePage);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("office.pdf"));
        ASSERT_TRUE(writePdf(report, pdf, nullptr));
        const std::vector<PdfWord> words = pdfWords(pdf);
        ASSERT_FALSE(words.empty());

        QStringList printed;
        for (const PdfWord& w : words) {
            printed << w.text;
            // inside the printable area of the landscape 8.5 x 13 in page
            EXPECT_GE(w.xMin, 6.35 - 0.2) << w.text.toStdString();
            EXPECT_LE(w.xMax, 330.2 - 6.35 + 0.2) << w.text.toStdString();
        }
        for (int i = 1; i <= c.categories; ++i) {
            for (const QString& word : QString::fromStdString(categoryName(i)).split(u' '))
                EXPECT_TRUE(printed.contains(word)) << word.toStdString();
            EXPECT_TRUE(printed.contains(
                formatValue(QString::fromStdString(amount(i)), QStringLiteral("#,0.00;-#,0.00"))))
                << i;
        }
        // every page's table names its month and ends in a TOTAL row; the last names TOTAL too
        int monthTitles = 0;
        for (const PdfWord& w : words)
            monthTitles += w.text == QLatin1String("MARCH") ? 1 : 0;
        EXPECT_GE(monthTitles, int(report.pages.size()));
        EXPECT_TRUE(overlaps(words).empty())
            << overlaps(words).front().first.toStdString() << " over "
            << overlaps(words).front().second.toStdString();
        // the day's total of every category, in the TOTAL column
        QString total = QStringLiteral("7.50");
        for (int i = 1; i <= c.categories; ++i)
            total = sumNumericTexts({total, QString::fromStdString(amount(i))});
        EXPECT_TRUE(printed.contains(formatValue(total, QStringLiteral("#,0.00;-#,0.00"))));
    }
}

// What an office may read decides what its report shows: another office's report is empty for
// a clerk, and whole for office 5.
TEST_F(OfficeReport, AClerkReadsNoOtherOfficesIncome) {
    category(4, "TABLES");
    collect(4, "TABLES", "100", "2026-03-02");
    const pgtest::LoggedIn in = pgtest::logInAs(QStringLiteral("21"));
    userid = in.userid;
    officeid = in.officeid;
    const ReportStore::MonthlyIncome other = ReportStore::monthlyIncome(*DataCon, "4", March);
    EXPECT_TRUE(other.columns.isEmpty());
    EXPECT_TRUE(other.days.isEmpty());
    logInCentral();
    const ReportStore::MonthlyIncome seen = ReportStore::monthlyIncome(*DataCon, "4", March);
    ASSERT_EQ(seen.days.size(), 1);
    EXPECT_EQ(seen.days[0].total, QStringLiteral("100.00"));
}

// A row goes to the column of its office's category of the same name whatever the letter case,
// the lowest-numbered of two such categories; a row that no category claims gets a column of its
// own name (at its first day, names of one day alphabetically), and another office's category of
// that name claims nothing here. The days come in the month's order, the "Monthly" amount after
// them.
TEST_F(OfficeReport, EachRowGoesToTheColumnOfItsCategoryByName) {
    category(4, "Tables");  // 1
    category(4, "TABLES");  // 2: the same name in other letters
    category(4, "Light");   // 3
    category(2, "Parking"); // 4: another office's
    collect(4, "Tables", "40", "2026-03-10");
    collect(4, "monthly", "500", "2026-03-01");
    collect(4, "tables", "10", "2026-03-02");
    collect(4, "LIGHT", "20", "2026-03-02");
    collect(4, "Parking", "30", "2026-03-02");
    collect(4, "Gate", "5", "2026-03-02");
    collect(4, "beans", "2", "2026-03-02");
    collect(4, "tables", "1.25", "2026-03-03");
    logInCentral();
    const ReportStore::MonthlyIncome r = ReportStore::monthlyIncome(*DataCon, "4", March);
    QStringList columns;
    for (const auto& c : r.columns)
        columns << c.key + u'=' + c.title;
    EXPECT_EQ(columns, (QStringList{"1=Tables", "2=TABLES", "3=Light", "name:beans=beans",
                                    "name:Gate=Gate", "name:Parking=Parking",
                                    "name:monthly=monthly"}));
    QStringList days;
    for (const auto& d : r.days)
        days << d.label + u'=' + d.amounts.join(u'|') + u'=' + d.total;
    EXPECT_EQ(days.join(u' ').toStdString(),
              "2=10.00||20.00|2.00|5.00|30.00|=67.00 3=1.25||||||=1.25 10=40.00||||||=40.00 "
              "Monthly=||||||500.00=500.00");
}

class OfficeReportFrame : public OfficeReport {
protected:
    void TearDown() override {
        frame.reset();
        OfficeReport::TearDown();
    }
    TReport_Frames& open() {
        frame = std::make_unique<TReport_Frames>(*DataCon);
        frame->AfterCreation();
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        return *frame;
    }
    static QString title(const TReportPreview& p) {
        return p.report() ? p.report()->title : QString();
    }
    std::unique_ptr<TReport_Frames> frame;
};

TEST_F(OfficeReportFrame, Office5ChoosesTheOfficeOthersReportTheirOwn) {
    category(2, "Permits");
    category(4, "TABLES");
    collect(2, "Permits", "40", "2026-03-03");
    collect(2, "Permits", "41", "2025-03-03");
    collect(4, "TABLES", "50", "2026-03-04");
    db().admin().exec("UPDATE offices SET off_name = 'Treasury' WHERE officeid = 2;"
                      "UPDATE offices SET off_name = 'Public Market' WHERE officeid = 4");

    logInCentral();
    TReport_Frames& f = open();
    ASSERT_TRUE(f.sComboBox4->isVisible());
    EXPECT_EQ(items(f.sComboBox4), (QStringList{"2 Treasury", "4 Public Market"}));
    EXPECT_EQ(items(f.sComboBox1), QStringList{QStringLiteral("Monthly")});
    pick(f.sComboBox1, QStringLiteral("Monthly"));
    EXPECT_EQ(items(f.sComboBox3), (QStringList{"2026", "2025"}));
    EXPECT_FALSE(f.preview->spbPreviewPrint->isEnabled()) << "nothing shown yet";
    EXPECT_FALSE(f.preview->spbPreviewSavePdf->isEnabled());
    pick(f.sComboBox3, QStringLiteral("2026"));
    pick(f.sComboBox2, QStringLiteral("March"));
    EXPECT_EQ(title(*f.preview), QStringLiteral("Treasury income March 2026"));
    EXPECT_EQ(f.preview->pdfFileName(), QStringLiteral("Treasury income March 2026.pdf"));
    // a picture for a person to look at, where VESTREL_SNAPSHOT_DIR names a folder
    if (const QString folder = qEnvironmentVariable("VESTREL_SNAPSHOT_DIR"); !folder.isEmpty()) {
        f.resize(1088, 640);
        QTest::qWait(300);
        f.grab().save(folder + QStringLiteral("/report-frame-office5.png"));
    }
    EXPECT_EQ(placed(f.preview->report()->pages[0], QStringLiteral("Permits")).size(), 1u);
    EXPECT_TRUE(f.preview->spbPreviewPrint->isEnabled());
    EXPECT_TRUE(f.preview->spbPreviewSavePdf->isEnabled());

    // the year after the month: the same month of that year
    pick(f.sComboBox3, QStringLiteral("2025"));
    EXPECT_EQ(title(*f.preview), QStringLiteral("Treasury income March 2025"));
    // the day and the month's total, each under Permits and TOTAL
    EXPECT_EQ(placed(f.preview->report()->pages[0], QStringLiteral("41.00")).size(), 4u);

    // another office without that year: its years, nothing shown until a year is chosen
    pick(f.sComboBox4, QStringLiteral("4 Public Market"));
    EXPECT_EQ(items(f.sComboBox3), QStringList{QStringLiteral("2026")});
    EXPECT_FALSE(f.preview->hasReport());
    EXPECT_FALSE(f.preview->spbPreviewPrint->isEnabled());
    pick(f.sComboBox3, QStringLiteral("2026"));
    EXPECT_EQ(title(*f.preview), QStringLiteral("Public Market income March 2026"));
    // the market office's own layout
    EXPECT_EQ(placed(f.preview->report()->pages[0], QStringLiteral("OTHERS / WATER")).size(), 1u);

    // an ordinary office: no office box, its own report
    frame.reset();
    const pgtest::LoggedIn in = pgtest::logInAs(QStringLiteral("21"));
    userid = in.userid;
    officeid = in.officeid;
    TReport_Frames& own = open();
    EXPECT_FALSE(own.sComboBox4->isVisible());
    EXPECT_EQ(own.reportOffice(), QStringLiteral("2"));
    pick(own.sComboBox1, QStringLiteral("Monthly"));
    pick(own.sComboBox3, QStringLiteral("2026"));
    pick(own.sComboBox2, QStringLiteral("March"));
    EXPECT_EQ(title(*own.preview), QStringLiteral("Treasury income March 2026"));
}

TEST_F(OfficeReportFrame, TheDocButtonOpensTheClassificationDocumentAndEscapeClosesIt) {
    classificationFixture();
    logInCentral();
    TReport_Frames& f = open();
    QTest::mouseClick(f.sButtonDoc, Qt::LeftButton);
    QPointer<QWidget> window;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("ClassificationPreview") && w->isVisible())
            window = w;
    ASSERT_TRUE(window);
    auto* preview = window->findChild<TReportPreview*>();
    ASSERT_NE(preview, nullptr);
    const ReportPage& page = preview->report()->pages[0];
    EXPECT_EQ(placed(page, QStringLiteral("Page 1 of 1")).size(), 1u);
    EXPECT_EQ(placed(page, QStringLiteral("Printed ") +
                               QDate::currentDate().toString(QStringLiteral("d MMMM yyyy")))
                  .size(),
              1u);
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Expenditure classification")));

    // from the page view, which leaves Escape to its window
    QTest::keyClick(preview->ppViewer1, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window) << "Escape closed and freed the preview";
}

// A renamed category of the market office keeps its column, for the rows it had (a closed month
// among them) and for the rows entered under its new name.
TEST_F(OfficeReport, ARenamedCategoryKeepsItsReportColumn) {
    category(4, "TABLES");
    category(4, "Parking");
    collect(4, "TABLES", "10", "2026-03-02");
    collect(4, "Parking", "3", "2026-03-02");
    db().admin().exec("INSERT INTO closed_month (officeid, month) VALUES (4, '2026-03-01')");
    const pgtest::LoggedIn in = pgtest::logInAs(QStringLiteral("41"));
    userid = in.userid;
    officeid = in.officeid;
    const QString id = QString::fromStdString(
        db().admin().scalar("SELECT op_categoryid FROM op_category WHERE descriptions = 'TABLES'"));
    ASSERT_EQ(
        CategoryStore::rename(*DataCon, id, QStringLiteral("Market Tables"), officeid).outcome,
        CategoryStore::Outcome::Saved);
    collect(4, "Market Tables", "20", "2026-04-06");

    // the column an amount stands in, by the rules of the market office's table
    const auto columnOf = [](const ReportPage& page, const QString& text) {
        for (const PlacedText& t : page.texts)
            if (t.text == text && t.font.bold == false)
                for (int i = 0; i < 6; ++i)
                    if (t.rect.left() >= MonthlyRules[i + 1] - 0.01 &&
                        t.rect.right() <= MonthlyRules[i + 2])
                        return QString::fromLatin1(MonthlyAmountFields[i]);
        return QString();
    };
    const GeneratedReport march = GenerateMonthlyReport(*DataCon, officeid, March, IniName);
    EXPECT_EQ(columnOf(march.pages[0], QStringLiteral("10.00")), QStringLiteral("TABLES"));
    EXPECT_EQ(columnOf(march.pages[0], QStringLiteral("3.00")), QStringLiteral("OTHERS / WATER"));
    const GeneratedReport april =
        GenerateMonthlyReport(*DataCon, officeid, QDate(2026, 4, 1), IniName);
    EXPECT_EQ(columnOf(april.pages[0], QStringLiteral("20.00")), QStringLiteral("TABLES"));
}

} // namespace
