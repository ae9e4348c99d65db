/*
 * Builds the two band report definitions held by the data module and turns them into laid-out
 * documents. buildMonthly draws the market office's monthly income table as a sub-report over the
 * monthly pipeline, with a signature block beside it. buildClassification nests three levels of
 * sub-reports joined by master and detail fields. Each pipeline is a lambda that reads its
 * dataset's result when the report runs, so the Generate functions open their queries and set
 * captions on the stored definitions just before calling generate. The classification document's
 * page feet are added after generation, once the page count is known.
 */
#include "reports/ReportLayouts.h"

#include "data/AmountFormat.h"
#include "data/DataConn.h"
#include "data/IniFile.h"
#include "reports/OfficeMonthlyReport.h"
#include "reports/ReportStore.h"

#include <stdexcept>

using namespace Reports;

namespace {

// Text heights as laid out: one line of Arial at the given size.
constexpr double Line8 = 3.704;
constexpr double Line9 = 3.969;
constexpr double Line11 = 4.763;

// Display format shared by every amount field and every sum of the monthly table.
const QString Amount = QString::fromLatin1(AmountFormat::DisplayFormat);

// Copies the field names and the text of every row; a null result gives a table with no fields and
// no rows.
ReportTable tableOf(const SqlQuery* q) {
    ReportTable t;
    const PgResult& r = q->result();
    if (r.isNull())
        return t;
    for (int c = 0; c < r.fieldCount(); ++c)
        t.fields << r.fieldName(c);
    for (int row = 0; row < r.rowCount(); ++row) {
        QStringList values;
        for (int c = 0; c < r.fieldCount(); ++c)
            values << r.text(row, c);
        t.rows << values;
    }
    return t;
}

// The rows of a pipeline of the data module, as its dataset holds them when the report runs.
std::function<ReportTable()> pipeline(TDataCon& data, const QString& name) {
    // The pipeline must already be a component when the report is built, otherwise building throws
    // logic_error.
    auto* link = qobject_cast<DataLink*>(data.component(name));
    if (!link)
        throw std::logic_error("the data module has no pipeline " + name.toStdString());
    SqlQuery* q = link->dataset();
    // Only the dataset pointer is captured; its rows are read each time the lambda runs, so they
    // are whatever the query holds when the report is generated, not when it was built.
    return [q] { return tableOf(q); };
}

// The vertical rules of the monthly table over a band's full height.
void monthlyVerticals(ReportBand* band, const QString& prefix, double top, double bottom) {
    // Names are numbered from 1, one line per entry of MonthlyRules, so eight lines from prefix1
    // to prefix8.
    int n = 0;
    for (double x : MonthlyRules)
        band->line(prefix + QString::number(++n), {x, top}, {x, bottom});
}

// Spans the first two rules: from 1.32 to 34.7 mm, a width of 33.38 mm, one 9 point line high.
QRectF dayColumn(double top) {
    return {MonthlyRules[0], top, MonthlyRules[1] - MonthlyRules[0], Line9};
}

QRectF amountColumn(int i, double top) {
    const double left = MonthlyRules[i + 1];
    const double right = MonthlyRules[i + 2];
    return {left, top, right - left - MonthlyAmountInset, Line9};
}

// A box of the given width centred on x: centredOn(297, top, 46) starts at 274 mm.
QRectF centredOn(double x, double top, double width) {
    return {x - width / 2, top, width, Line9};
}

BandReport* buildMonthly(TDataCon& data) {
    auto* r = new BandReport(QStringLiteral("Zuvezizu_MonReport"), &data);
    // 330.2 mm landscape width less two 6.35 mm margins leaves a printable width of 317.5 mm.
    r->page = {QStringLiteral("8.5 x 13 in"), {215.9, 330.2}, QPageLayout::Landscape, 6.35};
    const double width = r->page.printableMm().width();
    const double left = MonthlyRules[0];
    // The table's right edge is the last rule, at 266.4 mm.
    const double right = MonthlyRules[std::size(MonthlyRules) - 1];
    const ReportFont bold9{9, true};
    const ReportFont plain9{9, false};

    ReportBand* header = r->addBand(r->header, QStringLiteral("ppHeaderBand2"), 20.638);
    // GenerateMonthlyReport replaces this caption with, for example, "MARCH INCOME 2026".
    header->label(QStringLiteral("ppLabel10"), QStringLiteral("INCOME"), {0, 4.2, width, Line11},
                  {11, true}, Qt::AlignHCenter);
    header->line(QStringLiteral("ppLine1"), {left, 14.3}, {right, 14.3});
    header->line(QStringLiteral("ppLine2"), {left, 20.638}, {right, 20.638});
    monthlyVerticals(header, QStringLiteral("ppLineHeader"), 14.3, 20.638);
    // The day column's heading; GenerateMonthlyReport overwrites "DECEMBER" with the month being
    // reported.
    header->label(QStringLiteral("ppLabel11"), QStringLiteral("DECEMBER"), dayColumn(15.6), bold9,
                  Qt::AlignHCenter);
    // Headings in the same order as MonthlyAmountFields. The heading boxes take the full column
    // width, without the amount inset, so each title centres between its rules.
    const char* titles[] = {"TABLES", "ENT. VEGETABLES", "LIGHT", "C.R", "OTHERS / WATER", "TOTAL"};
    for (int i = 0; i < 6; ++i) {
        const QRectF column(MonthlyRules[i + 1], 15.6, MonthlyRules[i + 2] - MonthlyRules[i + 1],
                            Line9);
        header->label(QStringLiteral("ppLabel%1").arg(i + 1), QString::fromLatin1(titles[i]),
                      column, bold9, Qt::AlignHCenter);
    }

    ReportBand* detail = r->addBand(r->detail, QStringLiteral("ppDetailBand2"), 120.65);
    detail->dynamicHeight = true;
    ReportElement* sub1 = detail->subReportAt(QStringLiteral("ppSubReport1"),
                                              QStringLiteral("ppChildReport1"), 0, width);
    BandReport* rows = sub1->subReport;
    // The sub-report prints one detail band per row of the monthly pipeline.
    rows->data = pipeline(data, QStringLiteral("Zuvezizu_MonthlyDBPipeline"));

    // The title band keeps the column rules unbroken between the header and the first row.
    ReportBand* title = rows->addBand(rows->title, QStringLiteral("ppTitleBand1"), 0.529);
    monthlyVerticals(title, QStringLiteral("ppLineTitle"), 0, 0.529);

    ReportBand* row = rows->addBand(rows->detail, QStringLiteral("ppDetailBand3"), 5.292);
    row->dataField(QStringLiteral("ppDBText1"), QStringLiteral("dates_day"), dayColumn(0.66),
                   plain9, Qt::AlignHCenter);
    for (int i = 0; i < 6; ++i)
        row->dataField(QStringLiteral("ppDBText%1").arg(i + 2),
                       QString::fromLatin1(MonthlyAmountFields[i]), amountColumn(i, 0.66), plain9,
                       Qt::AlignRight, Amount);
    // A rule along the band's bottom closes each row off from the next.
    row->line(QStringLiteral("ppLineRow"), {left, 5.292}, {right, 5.292});
    monthlyVerticals(row, QStringLiteral("ppLineRow"), 0, 5.292);

    // The summary band totals each of the six amount fields across all rows.
    ReportBand* total = rows->addBand(rows->summary, QStringLiteral("ppSummaryBand1"), 5.821);
    total->label(QStringLiteral("ppLabel12"), QStringLiteral("TOTAL"), dayColumn(0.93), bold9,
                 Qt::AlignHCenter);
    for (int i = 0; i < 6; ++i)
        total->sum(QStringLiteral("ppDBCalc%1").arg(i + 1),
                   QString::fromLatin1(MonthlyAmountFields[i]), amountColumn(i, 0.93), bold9,
                   Qt::AlignRight, Amount);
    total->line(QStringLiteral("ppLineTotal"), {left, 5.821}, {right, 5.821});
    monthlyVerticals(total, QStringLiteral("ppLineTotal"), 0, 5.821);

    // The signature block beside the table.
    detail->label(QStringLiteral("ppLabel13"), QStringLiteral("Prepared by :"),
                  {271, 36.2, 40, Line9}, plain9);
    // The empty captions of ppLabel14, ppLabel17 and ppLabel18 are filled from ReportSignatories
    // by GenerateMonthlyReport.
    detail->label(QStringLiteral("ppLabel14"), QString(), centredOn(297, 60.6, 46), bold9,
                  Qt::AlignHCenter);
    detail->label(QStringLiteral("ppLabel15"), QStringLiteral("Cash Custodian"),
                  centredOn(296, 64.6, 46), plain9, Qt::AlignHCenter);
    detail->label(QStringLiteral("ppLabel16"), QStringLiteral("Noted by :"), {271, 86.0, 40, Line9},
                  plain9);
    detail->label(QStringLiteral("ppLabel17"), QString(), centredOn(297, 110.3, 46), bold9,
                  Qt::AlignHCenter);
    detail->label(QStringLiteral("ppLabel18"), QString(), centredOn(296, 114.3, 46), plain9,
                  Qt::AlignHCenter);

    r->addBand(r->footer, QStringLiteral("ppFooterBand2"), 1.323);
    return r;
}

BandReport* buildClassification(TDataCon& data) {
    auto* r = new BandReport(QStringLiteral("TempletReport"), &data);
    r->page = {QStringLiteral("A4 210 x 297 mm"), {210, 297}, QPageLayout::Portrait, 6.35};
    const double width = r->page.printableMm().width();
    const ReportFont plain8{8, false};

    ReportBand* header = r->addBand(r->header, QStringLiteral("ppHeaderBand1"), 14.552);
    header->label(QStringLiteral("ppLabel1"), QStringLiteral("EXPENDITURES"),
                  {82.8, 5.0, 33.9, 5.0}, {12, true}, Qt::AlignHCenter);

    // Top-level rows come from Main_docDBPipeline. Each row prints main_descrip indented 10.6 mm,
    // then its second-level rows.
    r->data = pipeline(data, QStringLiteral("Main_docDBPipeline"));
    ReportBand* groups = r->addBand(r->detail, QStringLiteral("ppDetailBand1"), 8.731);
    groups->dynamicHeight = true;
    // The hook captures the definition so it can look up the sub-report element by name each time
    // a group row is generated.
    groups->beforeGenerate = [r](Generation& g) { ppDetailBand1BeforeGenerate(g, *r); };
    groups->dataField(QStringLiteral("ppDBText1"), QStringLiteral("main_descrip"),
                      {10.6, 0, width - 10.6, Line8}, plain8);
    BandReport* level2 = groups
                             ->subReportAt(QStringLiteral("ppSubReport2"),
                                           QStringLiteral("ppChildReport2"), 3.7, 197.3)
                             ->subReport;
    level2->data = pipeline(data, QStringLiteral("Main1_docDBPipeline"));
    // Second-level rows are those whose main_docid matches the current group row's main_docid.
    level2->masterField = level2->detailField = QStringLiteral("main_docid");
    // Zero-height title and summary bands add no space above or below each list of second-level
    // rows.
    level2->addBand(level2->title, QStringLiteral("ppTitleBand2"), 0);
    level2->addBand(level2->summary, QStringLiteral("ppSummaryBand2"), 0);
    ReportBand* nodes = level2->addBand(level2->detail, QStringLiteral("ppDetailBand4"), 10.319);
    nodes->dynamicHeight = true;
    // Same rule one level down: a second-level row with no third-level rows hides ppSubReport3.
    nodes->beforeGenerate = [r](Generation& g) { ppDetailBand4BeforeGenerate(g, *r); };
    nodes->dataField(QStringLiteral("ppDBText2"), QStringLiteral("main1_desc"),
                     {17.2, 0.26, width - 17.2, Line8}, plain8);
    // Third-level rows match on main1_docid. Indents grow from 10.6 to 17.2 to 21.4 mm per level.
    BandReport* level3 = nodes
                             ->subReportAt(QStringLiteral("ppSubReport3"),
                                           QStringLiteral("ppChildReport3"), 5.29, 197.3)
                             ->subReport;
    level3->data = pipeline(data, QStringLiteral("Main2_docDBPipeline"));
    level3->masterField = level3->detailField = QStringLiteral("main1_docid");
    level3->addBand(level3->title, QStringLiteral("ppTitleBand3"), 0);
    level3->addBand(level3->summary, QStringLiteral("ppSummaryBand3"), 0);
    ReportBand* leaves = level3->addBand(level3->detail, QStringLiteral("ppDetailBand5"), 3.704);
    leaves->dataField(QStringLiteral("ppDBText3"), QStringLiteral("main2_descrip"),
                      {21.4, 0, width - 21.4, Line8}, plain8);

    r->addBand(r->footer, QStringLiteral("ppFooterBand1"), 5.821);
    return r;
}

void addWithParts(TDataCon& data, BandReport* report) {
    // findChildren searches recursively, so bands, elements, nested sub-reports and their parts
    // all become components, each found by name.
    data.addComponent(report);
    for (QObject* part : report->findChildren<QObject*>())
        data.addComponent(part);
}

BandReport* reportOf(TDataCon& data, const QString& name) {
    // A missing component, or one that is not a BandReport, throws logic_error.
    auto* r = qobject_cast<BandReport*>(data.component(name));
    if (!r)
        throw std::logic_error("the data module holds no report " + name.toStdString());
    return r;
}

// Shows a sub-report only when its first row has a text in `field`.
void showWhenNamed(Generation& g, BandReport& templet, const QString& subReport,
                   const QString& field) {
    ReportElement* sub = templet.element(subReport);
    // Visibility is reset for each master row. For example, a group whose first second-level row
    // has an empty main1_desc hides ppSubReport2.
    sub->visible = !g.text(*sub->subReport, field).isEmpty();
}

} // namespace

void AddReportComponents(TDataCon& data) {
    // The monthly report stands for both definitions, so a second call adds nothing and no names
    // are duplicated.
    if (data.component(QStringLiteral("Zuvezizu_MonReport")))
        return;
    addWithParts(data, buildMonthly(data));
    addWithParts(data, buildClassification(data));
}

void RegisterReportComponents() {
    // Every data module created after this call runs AddReportComponents under the key "reports".
    TDataCon::registerComponentFactory(QStringLiteral("reports"), &AddReportComponents);
}

BandReport* Zuvezizu_MonReport(TDataCon& data) {
    return reportOf(data, QStringLiteral("Zuvezizu_MonReport"));
}

BandReport* TempletReport(TDataCon& data) {
    return reportOf(data, QStringLiteral("TempletReport"));
}

void ppDetailBand1BeforeGenerate(Generation& g, BandReport& templet) {
    showWhenNamed(g, templet, QStringLiteral("ppSubReport2"), QStringLiteral("main1_desc"));
}

void ppDetailBand4BeforeGenerate(Generation& g, BandReport& templet) {
    showWhenNamed(g, templet, QStringLiteral("ppSubReport3"), QStringLiteral("main2_descrip"));
}

ReportSignatories ReportSignatories::read(const QString& iniName) {
    // Keys are read from the [Report] section and trimmed; a missing or blank value takes its
    // fallback, so a missing NotedByTitle gives "Head of Office".
    const auto value = [&](const char* key, const QString& fallback) {
        const QString v =
            IniFile::readString(iniName, QStringLiteral("Report"), QString::fromLatin1(key))
                .trimmed();
        return v.isEmpty() ? fallback : v;
    };
    // Blank lines by default, to be signed by hand.
    const QString blank = QStringLiteral("______________________");
    return {value("PreparedBy", blank), value("NotedBy", blank),
            value("NotedByTitle", QStringLiteral("Head of Office"))};
}

QString UpperMonthName(const QDate& date) {
    static const char* const names[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                        "MAY",       "JUNE",     "JULY",     "AUGUST",
                                        "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
    // An invalid date gives an empty name; its month() would not index names.
    if (!date.isValid())
        return {};
    return QString::fromLatin1(names[date.month() - 1]);
}

GeneratedReport GenerateMonthlyReport(TDataCon& data, const QDate& month, const QString& iniName) {
    // The date goes to the query as "yyyy-MM-dd" text, and the query is opened before generate so
    // the pipeline lambda reads its fresh rows.
    data.Zuvezizu_Monthly->setParam(QStringLiteral("value"),
                                    month.toString(QStringLiteral("yyyy-MM-dd")));
    data.Zuvezizu_Monthly->open();

    BandReport* r = Zuvezizu_MonReport(data);
    const QString name = UpperMonthName(month);
    // For March 2026 the captions become "MARCH INCOME 2026" and "MARCH".
    r->element(QStringLiteral("ppLabel10"))->caption =
        name + QStringLiteral(" INCOME ") + month.toString(QStringLiteral("yyyy"));
    r->element(QStringLiteral("ppLabel11"))->caption = name;
    const ReportSignatories who = ReportSignatories::read(iniName);
    r->element(QStringLiteral("ppLabel14"))->caption = who.preparedBy;
    r->element(QStringLiteral("ppLabel17"))->caption = who.notedBy;
    r->element(QStringLiteral("ppLabel18"))->caption = who.notedByTitle;
    GeneratedReport report = generate(*r);
    // The title uses the name of office "4", the only office this layout serves.
    report.title = MonthlyReportTitle(ReportStore::officeName(data, QStringLiteral("4")), month);
    return report;
}

QString MonthlyReportTitle(const QString& officeName, const QDate& month) {
    static const char* const names[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
    // trimmed drops the edge space left by an empty office name: " income March 2026" becomes
    // "income March 2026".
    return QStringLiteral("%1 income %2 %3")
        .arg(officeName, QString::fromLatin1(names[month.month() - 1]),
             month.toString(QStringLiteral("yyyy")))
        .trimmed();
}

GeneratedReport GenerateMonthlyReport(TDataCon& data, const QString& office, const QDate& month,
                                      const QString& iniName) {
    const QString name = ReportStore::officeName(data, office);
    // Office "4" uses the fixed band layout; every other office gets its category columns from
    // ReportStore::monthlyIncome. In both cases the title is set again from the looked-up name.
    GeneratedReport report =
        office == QLatin1String("4")
            ? GenerateMonthlyReport(data, month, iniName)
            : OfficeMonthlyReport::generate(ReportStore::monthlyIncome(data, office, month), month,
                                            name, ReportSignatories::read(iniName));
    report.title = MonthlyReportTitle(name, month);
    return report;
}

GeneratedReport GenerateClassificationDocument(TDataCon& data, const QDate& printed) {
    // All three classification queries are opened before generate, because the pipelines read
    // their results only while the report runs.
    SqlQuery::openTogether({data.Main_doc, data.Main1_doc, data.Main2_doc});
    BandReport* templet = TempletReport(data);
    GeneratedReport document = generate(*templet);
    const QString day = printed.toString(QStringLiteral("d MMMM yyyy"));
    document.title = QStringLiteral("Expenditure classification ") + day;
    // the foot of every page, in the footer band's room at the bottom of the printable area
    const QSizeF area = templet->page.printableMm();
    // On A4 portrait the printable height is 297 - 12.7 = 284.3 mm, so with a 5.821 mm footer the
    // feet sit at 284.3 - 5.821 + 1.2 = 279.679 mm.
    const double top = area.height() - templet->footer->height + 1.2;
    const ReportFont plain8{8, false};
    // The count is taken after layout, so every foot shows the final total, for example "Page 2 of
    // 3".
    const int pages = int(document.pages.size());
    for (int i = 0; i < pages; ++i) {
        ReportPage& page = document.pages[size_t(i)];
        page.texts.push_back({QRectF(0, top, area.width() / 2, Line8),
                              QStringLiteral("Printed ") + day, plain8, Qt::AlignLeft});
        page.texts.push_back({QRectF(area.width() / 2, top, area.width() / 2, Line8),
                              QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages), plain8,
                              Qt::AlignRight});
    }
    return document;
}
