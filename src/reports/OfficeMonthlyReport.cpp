/*
 * Lays out and generates one office's monthly income report: a day column, one amount column per
 * income column and a TOTAL column, with a header on every page, a row per day and a totals row
 * that can carry a signature block. plan measures each column's texts at 9, 8 and 7 point and
 * keeps the largest size at which all columns fit one page's printable width; when none does, it
 * splits the columns at 8 point into groups that each print as their own table. tableReport turns
 * one group of the plan into a BandReport, and generate runs each group's report and appends their
 * pages in group order.
 */
#include "reports/OfficeMonthlyReport.h"

#include "data/AmountFormat.h"
#include "reports/ReportLayouts.h"

#include <algorithm>
#include <memory>

using namespace Reports;
using ReportStore::MonthlyIncome;

namespace OfficeMonthlyReport {

namespace {

constexpr double Inset = 1.3;      // an amount ends this far before its column's right rule
constexpr double LeastWidth = 16;  // no amount column is narrower
constexpr double MostWidth = 38.6; // nor wider, as the market office's columns
constexpr double TitleTop = 14.3;  // top rule of the column titles

const QString Amount = QString::fromLatin1(AmountFormat::DisplayFormat);

double lineHeight(double pt) {
    return pt * 0.441; // one line of Arial: 9 pt is 3.969 mm
}

// Words of a title in lines no wider than `width`; a word wider than that stands alone.
QStringList wrap(const QString& title, double width, const ReportFont& font) {
    QStringList lines;
    QString line;
    for (const QString& word : title.split(u' ', Qt::SkipEmptyParts)) {
        const QString tried = line.isEmpty() ? word : line + u' ' + word;
        if (!line.isEmpty() && textWidthMm(tried, font) > width) {
            lines << line;
            line = word;
        } else {
            line = tried;
        }
    }
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    return lines;
}

// The narrowest a column can get without splitting a title word, since wrap never breaks inside a
// word.
double longestWord(const QString& title, const ReportFont& font) {
    double w = 0;
    for (const QString& word : title.split(u' ', Qt::SkipEmptyParts))
        w = std::max(w, textWidthMm(word, font));
    return w;
}

// Column -1 stands for the TOTAL column throughout this file.
QString columnTitle(const MonthlyIncome& income, int column) {
    return column < 0 ? QStringLiteral("TOTAL") : income.columns[column].title;
}

// The column's texts: every day's amount and the month's total.
QStringList columnValues(const MonthlyIncome& income, int column, QString* total) {
    QStringList values;
    for (const MonthlyIncome::Day& d : income.days)
        values << (column < 0 ? d.total : d.amounts.value(column));
    *total = sumNumericTexts(values);
    return values;
}

// Widest of every formatted day amount (an empty one measured as "0"), the bold total and the
// longest bold title word, plus an inset on each side. The result is never below LeastWidth.
double neededWidth(const MonthlyIncome& income, int column, double pt) {
    const ReportFont plain{pt, false}, bold{pt, true};
    QString total;
    double w = 0;
    for (const QString& v : columnValues(income, column, &total))
        w = std::max(
            w, textWidthMm(formatValue(v.isEmpty() ? QStringLiteral("0") : v, Amount), plain));
    w = std::max(w, textWidthMm(formatValue(total, Amount), bold));
    w = std::max(w, longestWord(columnTitle(income, column), bold));
    return std::max(LeastWidth, w + 2 * Inset);
}

// The day column must hold the bold month name in the header, the day labels and the bold TOTAL
// label, plus the insets and 2 mm more.
double dayWidth(const QDate& month, double pt) {
    const ReportFont bold{pt, true};
    const double w = std::max({textWidthMm(UpperMonthName(month), bold),
                               textWidthMm(QStringLiteral("Monthly"), ReportFont{pt, false}),
                               textWidthMm(QStringLiteral("TOTAL"), bold)});
    return w + 2 * Inset + 2;
}

// Widens the columns of a group evenly into the room left, up to MostWidth each.
void spread(std::vector<ColumnPlan>& group, double room) {
    for (int pass = 0; pass < 4 && room > 0.01; ++pass) {
        int growable = 0;
        for (const ColumnPlan& c : group)
            growable += c.width < MostWidth ? 1 : 0;
        if (growable == 0)
            break;
        const double each = room / growable;
        for (ColumnPlan& c : group) {
            if (c.width >= MostWidth)
                continue;
            const double grown = std::min(MostWidth, c.width + each);
            room -= grown - c.width;
            c.width = grown;
        }
    }
}

} // namespace

// Columns keep their data order, with TOTAL last.
Plan plan(const MonthlyIncome& income, const QDate& month) {
    std::vector<int> order;
    for (int i = 0; i < income.columns.size(); ++i)
        order.push_back(i);
    order.push_back(-1); // TOTAL last

    Plan p;
    const auto widths = [&](double pt) {
        std::vector<ColumnPlan> cols;
        for (int c : order)
            cols.push_back({c, neededWidth(income, c, pt), {}});
        return cols;
    };
    // the largest type at which every column fits across one page
    std::vector<ColumnPlan> cols;
    bool oneTable = false;
    // The first size that fits ends the loop. If none fits, cols and pointSize hold the 7 point
    // values, which the fallback below replaces.
    for (double pt : {9.0, 8.0, 7.0}) {
        p.pointSize = pt;
        p.dayWidth = dayWidth(month, pt);
        cols = widths(pt);
        double used = p.dayWidth;
        for (const ColumnPlan& c : cols)
            used += c.width;
        if (used <= PrintableWidth) {
            oneTable = true;
            break;
        }
    }
    if (oneTable) {
        p.groups.push_back(cols);
    } else {
        // otherwise 8 point, and the columns continue on further pages
        p.pointSize = 8;
        p.dayWidth = dayWidth(month, 8);
        cols = widths(8);
        // as many columns as fit on each page, then, where they still fit, about as many on
        // every page of the run, so that the last one does not hold a column alone
        const auto split = [&](size_t most) {
            std::vector<std::vector<ColumnPlan>> groups;
            std::vector<ColumnPlan> group;
            double used = p.dayWidth;
            for (const ColumnPlan& c : cols) {
                if (!group.empty() && (used + c.width > PrintableWidth || group.size() == most)) {
                    groups.push_back(group);
                    group.clear();
                    used = p.dayWidth;
                }
                group.push_back(c);
                used += c.width;
            }
            groups.push_back(group);
            return groups;
        };
        p.groups = split(cols.size());
        const size_t pages = p.groups.size();
        // Example: 9 columns packed greedily as 4, 4, 1 make 3 pages, so a cap of 3 is tried. If
        // the widths allow 3, 3, 3, those groups replace the greedy ones. If the cap needs more
        // pages, the greedy split stays.
        const auto even = split((cols.size() + pages - 1) / pages);
        if (even.size() == pages)
            p.groups = even;
    }
    const ReportFont bold{p.pointSize, true};
    for (auto& group : p.groups) {
        double used = p.dayWidth;
        for (const ColumnPlan& c : group)
            used += c.width;
        // Whatever width a group leaves unused is spread among its columns. Titles are wrapped
        // only afterwards, so they use the final widths.
        spread(group, PrintableWidth - used);
        for (ColumnPlan& c : group)
            c.titleLines = wrap(columnTitle(income, c.column), c.width - 2 * Inset, bold);
    }
    return p;
}

namespace {

QString fieldOf(int column) {
    return column < 0 ? QStringLiteral("TOTAL") : QStringLiteral("c%1").arg(column);
}

// Field names follow fieldOf, so a column's field is "c" plus its index and TOTAL's field is
// "TOTAL". Empty day amounts print as "0", while a day's total is kept as given.
ReportTable tableOf(const MonthlyIncome& income) {
    ReportTable t;
    t.fields << QStringLiteral("dates_day");
    for (int i = 0; i < income.columns.size(); ++i)
        t.fields << fieldOf(i);
    t.fields << QStringLiteral("TOTAL");
    for (const MonthlyIncome::Day& d : income.days) {
        QStringList row{d.label};
        for (int i = 0; i < income.columns.size(); ++i)
            row << (d.amounts.value(i).isEmpty() ? QStringLiteral("0") : d.amounts.value(i));
        row << d.total;
        t.rows << row;
    }
    return t;
}

// One table of the report: the day column and a group of amount columns, with its header on
// every page; the last group carries the signature block below its totals.
std::unique_ptr<BandReport> tableReport(const MonthlyIncome& income, const Plan& p, size_t g,
                                        const QString& title, const QString& officeName,
                                        const ReportSignatories* who) {
    auto r = std::make_unique<BandReport>(QStringLiteral("OfficeMonthlyReport"));
    r->page = {QStringLiteral("8.5 x 13 in"), {215.9, 330.2}, QPageLayout::Landscape, 6.35};
    const double pageWidth = r->page.printableMm().width();
    const std::vector<ColumnPlan>& group = p.groups[g];
    const double pt = p.pointSize;
    const double line = lineHeight(pt);
    const ReportFont plain{pt, false}, bold{pt, true};

    // The x of every vertical rule. Example: a day width of 30 and columns of 20 and 25 give 0,
    // 30, 50, 75, so column i lies between rules[i + 1] and rules[i + 2], and right is 75.
    std::vector<double> rules{0, p.dayWidth};
    for (const ColumnPlan& c : group)
        rules.push_back(rules.back() + c.width);
    const double right = rules.back();
    const auto verticals = [&](ReportBand* band, const QString& prefix, double top, double bottom) {
        for (size_t i = 0; i < rules.size(); ++i)
            band->line(prefix + QString::number(i), {rules[i], top}, {rules[i], bottom});
    };

    int titleLines = 1;
    for (const ColumnPlan& c : group)
        titleLines = std::max(titleLines, int(c.titleLines.size()));
    // Example at 9 point with two title lines: 14.3 + 2 × 3.969 + 2 = 24.238 mm.
    const double headerBottom = TitleTop + titleLines * line + 2;

    ReportBand* header = r->addBand(r->header, QStringLiteral("HeaderBand"), headerBottom);
    header->label(QStringLiteral("Title"), title, {0, 3.2, pageWidth, lineHeight(11)}, {11, true},
                  Qt::AlignHCenter);
    header->label(QStringLiteral("Office"), officeName, {0, 8.4, pageWidth, lineHeight(9)},
                  {9, false}, Qt::AlignHCenter);
    header->line(QStringLiteral("TitleTop"), {0, TitleTop}, {right, TitleTop});
    header->line(QStringLiteral("TitleBottom"), {0, headerBottom}, {right, headerBottom});
    verticals(header, QStringLiteral("TitleRule"), TitleTop, headerBottom);
    // Centres the month name within the title row's height. Its caption stays empty here and is
    // filled in by generate.
    const double firstLine = TitleTop + 1 + (titleLines - 1) * line / 2;
    header->label(QStringLiteral("MonthName"), QString(), {0, firstLine, p.dayWidth, line}, bold,
                  Qt::AlignHCenter);
    for (size_t i = 0; i < group.size(); ++i) {
        const ColumnPlan& c = group[i];
        // the lines of a title stand centred in its column and in the title row
        const double top = TitleTop + 1 + (titleLines - int(c.titleLines.size())) * line / 2;
        for (int l = 0; l < c.titleLines.size(); ++l)
            header->label(QStringLiteral("ColumnTitle%1_%2").arg(i).arg(l), c.titleLines[l],
                          {rules[i + 1], top + l * line, c.width, line}, bold, Qt::AlignHCenter);
    }

    // The lambda holds its own copy of the table, so the report stays usable after this function
    // returns.
    r->data = [table = tableOf(income)] { return table; };
    const double rowHeight = std::max(4.8, line + 1.3);
    ReportBand* row = r->addBand(r->detail, QStringLiteral("DetailBand"), rowHeight);
    row->dataField(QStringLiteral("Day"), QStringLiteral("dates_day"), {0, 0.6, p.dayWidth, line},
                   plain, Qt::AlignHCenter);
    for (size_t i = 0; i < group.size(); ++i)
        row->dataField(QStringLiteral("Amount%1").arg(i), fieldOf(group[i].column),
                       {rules[i + 1], 0.6, group[i].width - Inset, line}, plain, Qt::AlignRight,
                       Amount);
    row->line(QStringLiteral("RowRule"), {0, rowHeight}, {right, rowHeight});
    verticals(row, QStringLiteral("RowRule"), 0, rowHeight);

    const double totalHeight = rowHeight + 1;
    // The signature block adds 24 mm below the totals, and only the group that receives `who` gets
    // it.
    const double signatures = who ? 24 : 0;
    ReportBand* total =
        r->addBand(r->summary, QStringLiteral("SummaryBand"), totalHeight + signatures);
    total->label(QStringLiteral("TotalLabel"), QStringLiteral("TOTAL"), {0, 0.9, p.dayWidth, line},
                 bold, Qt::AlignHCenter);
    for (size_t i = 0; i < group.size(); ++i)
        total->sum(QStringLiteral("Total%1").arg(i), fieldOf(group[i].column),
                   {rules[i + 1], 0.9, group[i].width - Inset, line}, bold, Qt::AlignRight, Amount);
    total->line(QStringLiteral("TotalRule"), {0, totalHeight}, {right, totalHeight});
    verticals(total, QStringLiteral("TotalRule"), 0, totalHeight);
    if (who) {
        const double top = totalHeight + 4;
        const ReportFont p9{9, false}, b9{9, true};
        // The "Noted by" half of the block starts at the middle of the printable width.
        const double second = pageWidth / 2;
        total->label(QStringLiteral("PreparedLabel"), QStringLiteral("Prepared by :"),
                     {4, top, 40, lineHeight(9)}, p9);
        total->label(QStringLiteral("PreparedName"), who->preparedBy,
                     {30, top + 10, 70, lineHeight(9)}, b9, Qt::AlignHCenter);
        total->label(QStringLiteral("PreparedTitle"), QStringLiteral("Cash Custodian"),
                     {30, top + 14, 70, lineHeight(9)}, p9, Qt::AlignHCenter);
        total->label(QStringLiteral("NotedLabel"), QStringLiteral("Noted by :"),
                     {second, top, 40, lineHeight(9)}, p9);
        total->label(QStringLiteral("NotedName"), who->notedBy,
                     {second + 26, top + 10, 70, lineHeight(9)}, b9, Qt::AlignHCenter);
        total->label(QStringLiteral("NotedTitle"), who->notedByTitle,
                     {second + 26, top + 14, 70, lineHeight(9)}, p9, Qt::AlignHCenter);
    }
    return r;
}

} // namespace

GeneratedReport generate(const MonthlyIncome& income, const QDate& month, const QString& officeName,
                         const ReportSignatories& who) {
    const Plan p = plan(income, month);
    const QString title =
        UpperMonthName(month) + QStringLiteral(" INCOME ") + month.toString(QStringLiteral("yyyy"));
    GeneratedReport out;
    // Each group is generated as a full report of its own. All day rows for one group's columns
    // therefore come before the next group's pages. Only the last group receives the signatories.
    for (size_t g = 0; g < p.groups.size(); ++g) {
        const QString groupTitle =
            p.groups.size() == 1
                ? title
                : title + QStringLiteral(" (columns %1 of %2)").arg(g + 1).arg(p.groups.size());
        auto r = tableReport(income, p, g, groupTitle, officeName,
                             g + 1 == p.groups.size() ? &who : nullptr);
        r->element(QStringLiteral("MonthName"))->caption = UpperMonthName(month);
        GeneratedReport part = Reports::generate(*r);
        // The combined document takes its name and page setup from the first group's report.
        if (g == 0) {
            out.name = part.name;
            out.page = part.page;
        }
        for (ReportPage& page : part.pages)
            out.pages.push_back(std::move(page));
    }
    return out;
}

} // namespace OfficeMonthlyReport
