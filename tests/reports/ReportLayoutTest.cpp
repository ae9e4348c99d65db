/*
 * Layout and value tests for the generated reports: exact summing and formatting of amounts, page
 * breaks of the monthly table, indents and order in the classification document, and word
 * positions in a written monthly PDF. The constants are millimetres of the monthly band layout.
 * Positions in a GeneratedReport are checked as they stand, while positions read back from the PDF
 * also carry the Margin offset. The monthly layout test swaps the row dataset for generated rows
 * and restores it afterwards.
 */
#include "ReportsFixture.h"

#include "data/AmountFormat.h"

#include <QDir>

using namespace Reports;
using namespace reptest;

namespace {

// Page positions build on these: a day row d starts at HeaderBottom + TitleBand + (d − 1) ×
// RowHeight + 0.66, so day 1 starts at 21.827 mm.
constexpr double HeaderBottom = 20.638; // the monthly header band
constexpr double RowHeight = 5.292;
constexpr double TitleBand = 0.529;
constexpr double Margin = 6.35;

// A month of `days` rows with 1.00 in every amount column.
ReportTable monthRows(int days) {
    // Every row has the same date and the day number 1 to days, followed by six cells of 1.00, one
    // for each MonthlyAmountFields entry the loop expects.
    ReportTable t;
    t.fields = {QStringLiteral("dates"), QStringLiteral("dates_day")};
    for (const char* f : MonthlyAmountFields)
        t.fields << QString::fromLatin1(f);
    for (int d = 1; d <= days; ++d) {
        QStringList row{QStringLiteral("2026-03-01"), QString::number(d)};
        for (int i = 0; i < 6; ++i)
            row << QStringLiteral("1.00");
        t.rows << row;
    }
    return t;
}

// The sums come back as decimal text, so the 19-digit case checks that no digit is lost, which a
// double with about 16 significant digits would not keep; 0.305 shows as 0.31 in the display
// format.
TEST(ReportValues, SumsAreExactAndAmountsUseTheDisplayFormat) {
    const QString amount = QString::fromLatin1(AmountFormat::DisplayFormat);
    struct Case {
        const char* name;
        QStringList values;
        const char* sum;
        const char* shown;
    } cases[] = {
        {"none", {}, "0", "0.00"},
        {"decimals", {"0.10", "0.20", "0.005"}, "0.305", "0.31"},
        {"negative", {"-1234.5", "0.25"}, "-1234.25", "-1,234.25"},
        {"blank and null rows count as zero", {"", "12", "n/a"}, "12", "12.00"},
        {"beyond 64 bits in hundredths",
         {"9999999999999999.99", "9999999999999999.99", "9999999999999999.99"},
         "29999999999999999.97",
         "29,999,999,999,999,999.97"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sumNumericTexts(c.values), QString::fromLatin1(c.sum));
        EXPECT_EQ(formatValue(sumNumericTexts(c.values), amount), QString::fromLatin1(c.shown));
    }
    // With an empty format the text is returned unchanged.
    EXPECT_EQ(formatValue(QStringLiteral("-7.5"), {}), QStringLiteral("-7.5"))
        << "no display format: the text as it is";
}

class MonthlyLayout : public ReportsTest {};

// The cases set the page breaks: up to 33 rows fit with the total row, 34 rows fit but push the
// total row onto page 2, and 35 rows carry the last row over as well.
TEST_F(MonthlyLayout, AMonthFitsOnePageAndLongerTablesContinueUnderARepeatedHeader) {
    BandReport* report = Zuvezizu_MonReport(*DataCon);
    BandReport* rows = report->element(QStringLiteral("ppSubReport1"))->subReport;
    // The dataset function is saved here and put back at the end of the test so later tests see
    // the real data.
    const auto dataset = rows->data;
    struct Case {
        int days;
        size_t pages;
    } cases[] = {{0, 1}, {31, 1}, {33, 1}, {34, 2}, {35, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        rows->data = [n = c.days] { return monthRows(n); };
        const GeneratedReport g = generate(*report);
        ASSERT_EQ(g.pages.size(), c.pages);
        for (const ReportPage& p : g.pages)
            EXPECT_EQ(placed(p, QStringLiteral("INCOME")).size(), 1u) << "header on every page";

        // rows follow the header without gaps, one row height apart
        const int onFirst = std::min(c.days, 34);
        for (int d = 1; d <= onFirst; ++d) {
            const auto day = placed(g.pages[0], QString::number(d));
            ASSERT_EQ(day.size(), 1u) << d;
            EXPECT_NEAR(day[0].rect.top(), HeaderBottom + TitleBand + (d - 1) * RowHeight + 0.66,
                        1e-6);
        }
        const ReportPage& last = g.pages.back();
        const auto total = placed(last, QStringLiteral("TOTAL"));
        ASSERT_EQ(total.size(), 2u) << "the column title and the total row";
        // Each of the six summed columns totals days × 1.00, for example 31.00 for 31 days.
        const auto sums = placed(last, QStringLiteral("%1.00").arg(c.days));
        EXPECT_EQ(sums.size(), c.days == 1 ? 7u : 6u);
        if (c.days == 34) {
            // 34 rows still fit; the total row does not and goes on alone
            const auto totalRow = placed(g.pages[1], QStringLiteral("TOTAL"));
            ASSERT_EQ(totalRow.size(), 2u);
            // The lone total row sits 0.93 mm under the repeated header.
            EXPECT_NEAR(totalRow[1].rect.top(), HeaderBottom + 0.93, 1e-6);
        }
        if (c.days == 35) {
            const auto day35 = placed(g.pages[1], QStringLiteral("35"));
            ASSERT_EQ(day35.size(), 1u);
            EXPECT_NEAR(day35[0].rect.top(), HeaderBottom + 0.66, 1e-6)
                << "the continued table starts right under the repeated header";
            EXPECT_TRUE(placed(g.pages[1], QStringLiteral("Prepared by :")).empty());
        }
        // nothing runs into the footer
        for (const ReportPage& p : g.pages)
            for (const PlacedText& t : p.texts)
                EXPECT_LE(t.rect.bottom(), 203.2 - 1.323 + 1e-6) << t.text.toStdString();
    }
    rows->data = dataset;
}

class ClassificationLayout : public ReportsTest {};

// Title, group, node and leaf lines sit at 82.8, 10.6, 17.2 and 21.4 mm from the left, and their
// tops must rise strictly in outline order.
TEST_F(ClassificationLayout, ThreeIndentsAndNoBlankLineBelowALevelWithoutChildren) {
    classificationFixture();
    const GeneratedReport g = GenerateClassificationDocument(*DataCon);
    ASSERT_EQ(g.pages.size(), 1u);
    const ReportPage& page = g.pages[0];
    struct Line {
        const char* text;
        double indent;
    } lines[] = {{"EXPENDITURES", 82.8}, {"GROUP A", 10.6}, {"Node A1", 17.2}, {"Leaf A1a", 21.4},
                 {"Leaf A1b", 21.4},     {"Node A2", 17.2}, {"GROUP B", 10.6}, {"GROUP C", 10.6},
                 {"Node C1", 17.2},      {"Leaf C1a", 21.4}};
    std::vector<double> tops;
    for (const Line& l : lines) {
        const auto found = placed(page, QString::fromLatin1(l.text));
        ASSERT_EQ(found.size(), 1u) << l.text;
        EXPECT_NEAR(found[0].rect.left(), l.indent, 1e-6) << l.text;
        tops.push_back(found[0].rect.top());
    }
    for (size_t i = 1; i < tops.size(); ++i)
        EXPECT_LT(tops[i - 1], tops[i]) << lines[i].text << " prints in outline order";
    for (const PlacedText& t : page.texts)
        EXPECT_FALSE(t.text.isEmpty()) << "an empty field at " << t.rect.top();
    // Node A2 has no third level and GROUP B no second level: the next line follows at once,
    // one line (3.704 mm) below, with no room left for a sub-report
    EXPECT_NEAR(tops[6] - (tops[5] - 0.26), 3.704 + 0.26, 1e-6);
    EXPECT_NEAR(tops[7] - tops[6], 3.704, 1e-6);
}

TEST_F(ClassificationLayout, ItemsAddedWhileTheProgramRunsAppearAtOnce) {
    classificationFixture();
    // The three tables are opened first, as at start-up, so the insert that follows tests that
    // generation reads the tables again.
    DataCon->Main_doc->open(); // as loaded at start-up
    DataCon->Main1_doc->open();
    DataCon->Main2_doc->open();
    db().exec("INSERT INTO main2_doc (main2_descrip, main_docid, main1_docid) VALUES "
              "('Leaf A2a added later', 1, 2)");
    const GeneratedReport g = GenerateClassificationDocument(*DataCon);
    ASSERT_EQ(placed(g.pages[0], QStringLiteral("Leaf A2a added later")).size(), 1u);
}

class MonthlyReportPdf : public ReportsTest {};

// Thirty-one days of TABLES at 1000 + d .50 and light at 20, plus one C.R and one Parking entry;
// the four entries of 999 fall in other months, another office or the Monthly kind and must not
// show up anywhere.
TEST_F(MonthlyReportPdf, TitlesRowsAndTotalsStandWhereTheLayoutPutsThem) {
    for (int d = 1; d <= 31; ++d) {
        const std::string day = "2026-03-" + std::string(d < 10 ? "0" : "") + std::to_string(d);
        collect(4, "TABLES", std::to_string(1000 + d) + ".50", day);
        collect(4, "light", "20", day);
    }
    collect(4, "C.R", "-1234.56", "2026-03-05");
    collect(4, "Parking", "7.25", "2026-03-31"); // OTHERS / WATER
    collect(4, "TABLES", "999", "2026-04-01");   // another month
    collect(4, "TABLES", "999", "2026-02-28");   // and the one before
    collect(2, "TABLES", "999", "2026-03-02");   // another office
    collect(4, "Monthly", "999", "2026-03-01");  // a month's single amount is not a day

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("march.pdf"));
    const GeneratedReport report = GenerateMonthlyReport(*DataCon, QDate(2026, 3, 1), iniName());
    QString error;
    ASSERT_TRUE(writePdf(report, file, &error)) << error.toStdString();
    // Setting VESTREL_KEEP_PDF keeps a copy of the PDF in the temporary folder for inspection.
    if (qEnvironmentVariableIsSet("VESTREL_KEEP_PDF"))
        QFile::copy(file, QDir::temp().filePath(QStringLiteral("monthly-report.pdf")));

    const std::vector<PdfWord> words = pdfWords(file);
    ASSERT_FALSE(words.empty());
    for (const PdfWord& w : words)
        EXPECT_EQ(w.page, 0) << "one page";
    // Words match on exact text with a top within 0.5 mm of the given height.
    const auto find = [&](const QString& text, double yMin) -> std::vector<PdfWord> {
        std::vector<PdfWord> out;
        for (const PdfWord& w : words)
            if (w.text == text && std::abs(w.yMin - yMin) < 0.5)
                out.push_back(w);
        return out;
    };
    const double rule = Margin;
    // A column's centre is the midpoint of its two rules, moved by the page margin, and amounts
    // end 1.3 mm left of the column's right rule.
    const auto columnCentre = [&](int col) {
        return rule + (MonthlyRules[col] + MonthlyRules[col + 1]) / 2;
    };
    const auto amountRight = [&](int col) { return rule + MonthlyRules[col + 1] - 1.3; };

    // title centred on the page, 4.2 mm into the header
    const double titleTop = Margin + 4.2;
    const auto march = find(QStringLiteral("MARCH"), titleTop);
    const auto year = find(QStringLiteral("2026"), titleTop);
    ASSERT_EQ(march.size(), 1u);
    ASSERT_EQ(year.size(), 1u);
    ASSERT_EQ(find(QStringLiteral("INCOME"), titleTop).size(), 1u);
    // The title's middle, from the start of MARCH to the end of 2026, must be at half the 330.2 mm
    // page width.
    EXPECT_NEAR((march[0].xMin + year[0].xMax) / 2, 330.2 / 2, 0.5);

    // column titles: the month over the day column, the six kinds over theirs
    const double titlesTop = Margin + 15.6;
    const QStringList titles{
        QStringLiteral("MARCH"), QStringLiteral("TABLES"), QStringLiteral("ENT. VEGETABLES"),
        QStringLiteral("LIGHT"), QStringLiteral("C.R"),    QStringLiteral("OTHERS / WATER"),
        QStringLiteral("TOTAL")};
    for (int col = 0; col < 7; ++col) {
        // A title of several words is centred by the span from its first word's left edge to its
        // last word's right edge.
        const QStringList parts = titles[col].split(u' ');
        const auto first = find(parts.first(), titlesTop);
        const auto last = find(parts.last(), titlesTop);
        ASSERT_EQ(first.size(), 1u) << titles[col].toStdString();
        ASSERT_EQ(last.size(), 1u) << titles[col].toStdString();
        EXPECT_NEAR((first[0].xMin + last[0].xMax) / 2, columnCentre(col), 0.5)
            << titles[col].toStdString();
    }

    // every day's row: the day centred in its column, the amounts ending before the rule
    for (int d = 1; d <= 31; ++d) {
        SCOPED_TRACE(d);
        const double top = Margin + HeaderBottom + TitleBand + (d - 1) * RowHeight + 0.66;
        const auto day = find(QString::number(d), top);
        ASSERT_FALSE(day.empty());
        EXPECT_NEAR(day.front().xCentre(), columnCentre(0), 0.5);
        // The day pads into the amount, so day 7 gives 1,007.50.
        const auto tables = find(QStringLiteral("1,0%1.50").arg(d, 2, 10, QChar(u'0')), top);
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_NEAR(tables[0].xMax, amountRight(1), 0.5);
        const auto light = find(QStringLiteral("20.00"), top);
        ASSERT_EQ(light.size(), 1u);
        EXPECT_NEAR(light[0].xMax, amountRight(3), 0.5);
    }
    // Day 5 is the fifth row, four row heights below day 1.
    const double row5 = Margin + HeaderBottom + TitleBand + 4 * RowHeight + 0.66;
    const auto negative = find(QStringLiteral("-1,234.56"), row5);
    ASSERT_EQ(negative.size(), 1u) << "a negative amount with its minus and two decimals";
    EXPECT_NEAR(negative[0].xMax, amountRight(4), 0.5);

    // the total row: sums of the 31 rows, bold, under the last row
    const double totalTop = Margin + HeaderBottom + TitleBand + 31 * RowHeight + 0.93;
    const auto label = find(QStringLiteral("TOTAL"), totalTop);
    ASSERT_EQ(label.size(), 1u);
    EXPECT_NEAR(label[0].xCentre(), columnCentre(0), 0.5);
    // TABLES: 31 * 1000.50 + (1 + ... + 31) = 31015.5 + 496
    const struct {
        int col;
        const char* text;
    } sums[] = {{1, "31,511.50"}, {2, "0.00"}, {3, "620.00"},
                {4, "-1,234.56"}, {5, "7.25"}, {6, "30,904.19"}};
    for (const auto& s : sums) {
        const auto found = find(QString::fromLatin1(s.text), totalTop);
        ASSERT_EQ(found.size(), 1u) << s.text;
        EXPECT_NEAR(found[0].xMax, amountRight(s.col), 0.5) << s.text;
    }
    // The Prepared word appears exactly once, at 36.2 mm below the header band.
    EXPECT_EQ(find(QStringLiteral("Prepared"), Margin + HeaderBottom + 36.2).size(), 1u);
}

} // namespace
