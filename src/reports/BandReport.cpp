/*
 * Defines banded reports, lays them out into pages and paints them. A BandReport holds optional
 * title, detail, summary, page header and page footer bands, each listing elements placed in
 * millimetres within the band; a sub-report element owns a nested BandReport linked to its
 * master's current row by a field pair. generate walks the bands top to bottom with a Generation,
 * which keeps one cursor per report (its loaded table, its current row and the rows printed so
 * far) and a running y position, starting a new page when a band does not fit. The result is a
 * list of pages of placed texts and lines in millimetres, which paintReport scales to any paged
 * device and writePdf writes at 1200 dpi.
 */
#include "reports/BandReport.h"

#include "data/AmountFormat.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace Reports {

namespace {

// Tolerance in millimetres for comparing positions and heights.
constexpr double Epsilon = 1e-6;

// Arial where the workstation has it, else its metric-compatible twin.
QFont deviceFont(const ReportFont& f) {
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(f.pointSize);
    font.setBold(f.bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    // Unhinted outlines keep text widths the same on the measuring image and on the PDF.
    font.setStyleStrategy(QFont::ForceOutline);
    return font;
}

// A decimal text split into its sign, digits and number of decimals; false when it is not one.
bool parseDecimal(const QString& text, bool* negative, QString* digits, int* scale) {
    // Examples: "-12.50" gives negative, digits "1250", scale 2; ".5" gives "5", scale 1; "12."
    // gives "12", scale 0; "", "-" and "1,000" are refused.
    const QString t = text.trimmed();
    qsizetype i = 0;
    *negative = false;
    if (!t.isEmpty() && (t[0] == u'-' || t[0] == u'+')) {
        *negative = t[0] == u'-';
        ++i;
    }
    QString intPart, frac;
    for (; i < t.size() && t[i].isDigit(); ++i)
        intPart += t[i];
    if (i < t.size() && t[i] == u'.')
        for (++i; i < t.size() && t[i].isDigit(); ++i)
            frac += t[i];
    if (i != t.size() || (intPart.isEmpty() && frac.isEmpty()))
        return false;
    *digits = intPart + frac;
    *scale = int(frac.size());
    return true;
}

} // namespace

// ---- data ----------------------------------------------------------------------------------

int ReportTable::fieldIndex(const QString& name) const {
    // An exact name wins; otherwise the first case-insensitive match is used; -1 when there is
    // none.
    const int exact = int(fields.indexOf(name));
    if (exact >= 0)
        return exact;
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString ReportTable::value(int row, const QString& field) const {
    const int col = fieldIndex(field);
    // Any out-of-range row, including -1 for a report with no data, or an unknown field gives
    // empty text.
    if (col < 0 || row < 0 || row >= rows.size() || col >= rows[row].size())
        return {};
    return rows[row][col];
}

QString sumNumericTexts(const QStringList& values) {
    // Every value is brought to the largest number of decimals seen and added as one integer.
    struct Part {
        bool negative;
        QString digits;
        int scale;
    };
    std::vector<Part> parts;
    int scale = 0;
    for (const QString& v : values) {
        Part p{};
        // Values that are not plain decimals, such as empty texts or texts with separators, are
        // left out of the sum.
        if (!parseDecimal(v, &p.negative, &p.digits, &p.scale))
            continue;
        scale = std::max(scale, p.scale);
        parts.push_back(p);
    }
    // A 128-bit integer holds the digits of many amounts without overflow.
    __extension__ using Wide = __int128;
    Wide total = 0;
    for (const Part& p : parts) {
        Wide n = 0;
        for (QChar c : p.digits)
            n = n * 10 + (c.unicode() - u'0');
        // Brings the value to the common scale: "1.5" and "2.25" give scale 2, so 150 + 225 = 375.
        for (int k = p.scale; k < scale; ++k)
            n *= 10;
        total += p.negative ? -n : n;
    }
    const bool negative = total < 0;
    if (negative)
        total = -total;
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(total % 10)));
        total /= 10;
    } while (total > 0);
    // Pads so there is at least one digit before the point: 375 at scale 2 becomes "3.75", and 5
    // becomes "005", then "0.05"; no parsed values give "0".
    while (digits.size() <= scale)
        digits.prepend(u'0');
    QString out = digits;
    if (scale > 0)
        out.insert(out.size() - scale, u'.');
    return negative ? QStringLiteral("-") + out : out;
}

QString formatValue(const QString& text, const QString& displayFormat) {
    // Only the amount display format changes the text; any other format shows it as stored.
    if (displayFormat == QLatin1String(AmountFormat::DisplayFormat))
        return AmountFormat::format(text);
    return text;
}

// ---- definitions -------------------------------------------------------------------------------

QPageLayout PageSetup::layout() const {
    // The same margin is used on all four sides.
    return QPageLayout(QPageSize(paperMm, QPageSize::Millimeter, paperName), orientation,
                       QMarginsF(marginMm, marginMm, marginMm, marginMm), QPageLayout::Millimeter);
}

QSizeF PageSetup::printableMm() const {
    // Landscape swaps the paper's width and height before the margins are taken off.
    const QSizeF paper = orientation == QPageLayout::Landscape ? paperMm.transposed() : paperMm;
    return {paper.width() - 2 * marginMm, paper.height() - 2 * marginMm};
}

ReportElement::ReportElement(Kind k, const QString& name, QObject* parent)
    : QObject(parent), kind(k) {
    setObjectName(name);
}

ReportBand::ReportBand(const QString& name, double heightMm, QObject* parent)
    : QObject(parent), height(heightMm) {
    setObjectName(name);
}

ReportElement* ReportBand::add(ReportElement::Kind kind, const QString& name, const QRectF& rect) {
    // The band owns the element as its QObject parent and keeps the order of adding, which is the
    // order of placing.
    auto* e = new ReportElement(kind, name, this);
    e->rect = rect;
    elements.push_back(e);
    return e;
}

ReportElement* ReportBand::label(const QString& name, const QString& caption, const QRectF& rect,
                                 ReportFont font, Qt::Alignment alignment) {
    auto* e = add(ReportElement::Kind::Label, name, rect);
    e->caption = caption;
    e->font = font;
    e->alignment = alignment;
    return e;
}

ReportElement* ReportBand::dataField(const QString& name, const QString& field, const QRectF& rect,
                                     ReportFont font, Qt::Alignment alignment,
                                     const QString& displayFormat) {
    auto* e = add(ReportElement::Kind::Field, name, rect);
    e->field = field;
    e->font = font;
    e->alignment = alignment;
    e->displayFormat = displayFormat;
    return e;
}

ReportElement* ReportBand::sum(const QString& name, const QString& field, const QRectF& rect,
                               ReportFont font, Qt::Alignment alignment,
                               const QString& displayFormat) {
    auto* e = dataField(name, field, rect, font, alignment, displayFormat);
    // A sum is built as a field, then retyped, so it keeps the field's name, font, alignment and
    // format.
    e->kind = ReportElement::Kind::Sum;
    return e;
}

ReportElement* ReportBand::line(const QString& name, QPointF from, QPointF to, double weightPt) {
    // QRectF(from, to) keeps the two points as its corners, so topLeft and bottomRight later give
    // back from and to, even for a line that runs upward or to the left.
    auto* e = add(ReportElement::Kind::Line, name, QRectF(from, to));
    e->lineWeightPt = weightPt;
    return e;
}

ReportElement* ReportBand::subReportAt(const QString& name, const QString& reportName, double topMm,
                                       double widthMm) {
    // The zero-height rect only carries the sub-report's top within the band and its left, used as
    // the x offset.
    auto* e = add(ReportElement::Kind::SubReport, name, QRectF(0, topMm, widthMm, 0));
    e->subReport = new BandReport(reportName, e);
    // the band's owner is the master of the rows the sub-report runs over
    for (QObject* o = parent(); o; o = o->parent()) {
        if (auto* r = qobject_cast<BandReport*>(o)) {
            e->subReport->master = r;
            e->subReport->page = r->page;
            break;
        }
    }
    return e;
}

BandReport::BandReport(const QString& name, QObject* parent) : QObject(parent) {
    setObjectName(name);
}

ReportBand* BandReport::addBand(ReportBand*& slot, const QString& name, double heightMm) {
    slot = new ReportBand(name, heightMm, this);
    return slot;
}

ReportElement* BandReport::element(const QString& name) const {
    // findChild searches all descendants, so an element of a sub-report can be found too; the
    // first match is returned.
    return findChild<ReportElement*>(name);
}

ReportBand* BandReport::band(const QString& name) const {
    return findChild<ReportBand*>(name);
}

// ---- generation ----------------------------------------------------------------------------

Generation::Cursor& Generation::cursor(const BandReport& report) {
    // The report's data source is called at most once per generation; the cursor map is keyed by
    // the report's address.
    Cursor& c = cursors_[&report];
    if (!c.loaded) {
        if (report.data)
            c.table = report.data();
        c.loaded = true;
    }
    return c;
}

std::vector<int> Generation::rowsOf(const BandReport& report) {
    Cursor& c = cursor(report);
    std::vector<int> rows;
    if (!report.data) {
        rows.push_back(-1); // no data: the detail band prints once
        return rows;
    }
    QString key;
    // Linked rows: with masterField "id" at 7 in the master's current row, only rows whose
    // detailField is "7" are returned.
    const bool linked = report.master && !report.detailField.isEmpty();
    if (linked)
        key = text(*report.master, report.masterField);
    for (int i = 0; i < c.table.rows.size(); ++i)
        if (!linked || c.table.value(i, report.detailField) == key)
            rows.push_back(i);
    return rows;
}

int Generation::currentRow(const BandReport& report) {
    Cursor& c = cursor(report);
    // Outside its own run a report reads its first matching row, so a field in a title band shows
    // the first row's values.
    if (c.running)
        return c.current;
    const std::vector<int> rows = rowsOf(report);
    return rows.empty() ? -1 : rows.front();
}

QString Generation::text(const BandReport& report, const QString& field) {
    const int row = currentRow(report);
    return cursor(report).table.value(row, field);
}

double Generation::contentBottom() const {
    // The page footer's height is kept free at the bottom of the printable area.
    const double footer = top_->footer ? top_->footer->height : 0;
    return top_->page.printableMm().height() - footer;
}

void Generation::newPage() {
    // Each page begins at y 0 with the page header, so content starts below it.
    out_.pages.emplace_back();
    y_ = 0;
    if (top_->header)
        placeBand(top_->header, *top_, 0);
}

void Generation::endPage() {
    if (!top_->footer)
        return;
    // The footer is placed at the same fixed position on every page, whatever the height of the
    // content above it.
    y_ = contentBottom();
    placeBand(top_->footer, *top_, 0);
}

void Generation::placeElement(const ReportElement& e, BandReport& report, double x, double top) {
    // Elements always go on the last page, the one being filled.
    ReportPage& page = out_.pages.back();
    const QRectF at = e.rect.translated(x, top);
    switch (e.kind) {
    case ReportElement::Kind::Label:
        page.texts.push_back({at, e.caption, e.font, e.alignment});
        break;
    case ReportElement::Kind::Field:
        page.texts.push_back(
            {at, formatValue(text(report, e.field), e.displayFormat), e.font, e.alignment});
        break;
    case ReportElement::Kind::Sum: {
        Cursor& c = cursor(report);
        QStringList values;
        // Adds the rows this report has printed so far in its current run: in a detail band this
        // is a running total, in the summary band the total of all rows.
        for (int row : c.printed)
            values << c.table.value(row, e.field);
        page.texts.push_back(
            {at, formatValue(sumNumericTexts(values), e.displayFormat), e.font, e.alignment});
        break;
    }
    case ReportElement::Kind::Line:
        page.lines.push_back({at.topLeft(), at.bottomRight(), e.lineWeightPt});
        break;
    case ReportElement::Kind::SubReport:
        // Sub-reports are run by placeBand, not here.
        break;
    }
}

void Generation::placeBand(ReportBand* band, BandReport& report, double x) {
    if (!band)
        return;
    if (band->beforeGenerate)
        band->beforeGenerate(*this);

    std::vector<ReportElement*> statics, subs;
    for (ReportElement* e : band->elements) {
        if (!e->visible)
            continue;
        (e->kind == ReportElement::Kind::SubReport ? subs : statics).push_back(e);
    }
    // A zero-height band with nothing visible takes no space and never starts a page.
    if (band->height <= Epsilon && statics.empty() && subs.empty())
        return;

    double staticBottom = band->height;
    // A dynamic band ends at its lowest static element; the larger of top and bottom covers a line
    // drawn upward.
    if (band->dynamicHeight) {
        staticBottom = 0;
        for (const ReportElement* e : statics)
            staticBottom = std::max(staticBottom, std::max(e->rect.top(), e->rect.bottom()));
    }

    // A band that does not fit below what is already on the page starts the next page; the
    // header band itself always stands at the top.
    const bool isPageBand = band == top_->header || band == top_->footer;
    const double pageTop = top_->header ? top_->header->height : 0;
    // The page is not broken while y is still at the top below the header, so a band taller than
    // the page is placed rather than breaking pages forever.
    if (!isPageBand && y_ + staticBottom > contentBottom() + Epsilon && y_ > pageTop + Epsilon) {
        endPage();
        newPage();
    }

    const double bandTop = y_;
    // Comparing the page count later tells whether a sub-report broke the page.
    const size_t startPage = out_.pages.size();
    for (const ReportElement* e : statics)
        placeElement(*e, report, x, bandTop);

    if (subs.empty()) {
        y_ = bandTop + staticBottom;
        return;
    }
    std::sort(subs.begin(), subs.end(), [](const ReportElement* a, const ReportElement* b) {
        return a->rect.top() < b->rect.top();
    });
    double after = bandTop;
    for (ReportElement* s : subs) {
        // On the band's own page a sub-report starts at its offset or below the previous one;
        // after a break it follows the previous one directly.
        y_ = out_.pages.size() == startPage ? std::max(after, bandTop + s->rect.top()) : after;
        runReport(*s->subReport, x + s->rect.left());
        after = y_;
    }
    if (out_.pages.size() == startPage) {
        // Without a break the band still takes at least its own height; after a break only what
        // the sub-reports used counts.
        const double least = band->dynamicHeight ? staticBottom : band->height;
        y_ = std::max(after, bandTop + least);
    } else {
        y_ = after;
    }
}

void Generation::runReport(BandReport& report, double x) {
    const std::vector<int> rows = rowsOf(report);
    Cursor& c = cursor(report);
    c.printed.clear();
    placeBand(report.title, report, x);
    for (int row : rows) {
        // the cursor map may grow while sub-reports run; look the cursor up again each time
        Cursor& rc = cursor(report);
        rc.current = row;
        rc.running = true;
        // Row -1 of a report without data is not recorded, so a sum over it is "0".
        if (row >= 0)
            rc.printed.push_back(row);
        placeBand(report.detail, report, x);
    }
    placeBand(report.summary, report, x);
    // Once the run ends, later reads of this report fall back to its first row.
    cursor(report).running = false;
}

GeneratedReport generate(BandReport& report) {
    Generation g;
    g.top_ = &report;
    g.out_.name = report.objectName();
    g.out_.page = report.page;
    g.newPage();
    g.runReport(report, 0);
    g.endPage();
    return std::move(g.out_);
}

double textWidthMm(const QString& text, const ReportFont& font) {
    // measured on a 1200 dpi image, the resolution the PDF is written at
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(47244);
        image.setDotsPerMeterY(47244);
        return image;
    }();
    const QFontMetricsF metrics(deviceFont(font), &device);
    // Advance in 1200-dpi pixels to millimetres: 600 pixels is 600 × 25.4 / 1200 = 12.7 mm.
    return metrics.horizontalAdvance(text) * 25.4 / 1200.0;
}

// ---- painting ------------------------------------------------------------------------------

bool paintReport(const GeneratedReport& report, QPagedPaintDevice& device) {
    QPainter p;
    if (!p.begin(&device))
        return false;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double dpiX = device.logicalDpiX();
    const double dpiY = device.logicalDpiY();
    // Millimetres to device pixels: 25.4 mm is one inch, so at 1200 dpi 10 mm becomes about 472
    // pixels.
    const auto px = [&](QPointF mm) { return QPointF(mm.x() * dpiX / 25.4, mm.y() * dpiY / 25.4); };
    for (size_t i = 0; i < report.pages.size(); ++i) {
        if (i > 0)
            device.newPage();
        const ReportPage& page = report.pages[i];
        for (const PlacedLine& l : page.lines) {
            QPen pen(Qt::black);
            // Points to pixels: a 0.5 pt line at 1200 dpi is 0.5 × 1200 / 72, about 8.3 pixels
            // wide.
            pen.setWidthF(l.weightPt * dpiX / 72.0);
            pen.setCapStyle(Qt::SquareCap);
            p.setPen(pen);
            p.drawLine(px(l.from), px(l.to));
        }
        p.setPen(Qt::black);
        for (const PlacedText& t : page.texts) {
            // Empty texts, such as fields of a missing row, draw nothing.
            if (t.text.isEmpty())
                continue;
            p.setFont(deviceFont(t.font));
            const QRectF r(px(t.rect.topLeft()), px(t.rect.bottomRight()));
            // Text is always top-aligned on one line and not clipped, so a long value can run past
            // its rect.
            p.drawText(r, int(t.alignment | Qt::AlignTop) | Qt::TextDontClip | Qt::TextSingleLine,
                       t.text);
        }
    }
    p.end();
    return true;
}

bool writePdf(const GeneratedReport& report, const QString& file, QString* error) {
    QPdfWriter writer(file);
    // A report without a title still gives the PDF a title.
    writer.setTitle(report.title.isEmpty() ? QStringLiteral("Report") : report.title);
    writer.setCreator(QStringLiteral("Vestrel Desk"));
    // The resolution matches the image textWidthMm measures on, so measured widths fit the printed
    // ones.
    writer.setResolution(1200);
    writer.setPageLayout(report.page.layout());
    if (!paintReport(report, writer)) {
        // The message is written only when the caller gives somewhere to put it, and it shows the
        // file's absolute path.
        if (error)
            *error = QStringLiteral("Cannot write the PDF file %1.")
                         .arg(QFileInfo(file).absoluteFilePath());
        return false;
    }
    return true;
}

} // namespace Reports
