#pragma once

#include <QList>
#include <QMarginsF>
#include <QObject>
#include <QPageLayout>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

class QPagedPaintDevice;

// A small banded-report engine. A report is laid out in millimetres on pages of a given paper,
// orientation and margins: a header band at the top of every page, a footer band at the bottom
// of every page, and between them a title band, one detail band per data row and a summary band.
// A band holds labels, data fields, sums, ruled lines and sub-reports; a sub-report runs its own
// bands over the rows of a detail table that belong to its master's current row.
//
// Generation (generate) turns a definition into placed texts and lines per page, without any
// device; painting (paintReport, writePdf) puts those pages onto a printer or a PDF file. All
// positions are measured from the top-left corner of the printable area (inside the margins).

namespace Reports {

// The rows a report or sub-report runs over, as text, the way the server wrote them.
struct ReportTable {
    QStringList fields;
    QList<QStringList> rows;

    int fieldIndex(const QString& name) const;
    // "" for a missing field or row.
    QString value(int row, const QString& field) const;
};

struct ReportFont {
    double pointSize = 9;
    bool bold = false;
};

struct PageSetup {
    QString paperName;
    QSizeF paperMm; // portrait width x height
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double marginMm = 6.35;

    QPageLayout layout() const;
    // Width and height of the printable area in the page's orientation.
    QSizeF printableMm() const;
};

class BandReport;
class Generation;

// One printable piece of a band.
class ReportElement : public QObject {
    Q_OBJECT
public:
    enum class Kind { Label, Field, Sum, Line, SubReport };

    ReportElement(Kind kind, const QString& name, QObject* parent);

    Kind kind;
    QRectF rect;     // mm within the band; a line runs from its top-left to its bottom-right
    QString caption; // a label's text
    QString field;   // a field's or sum's data field
    ReportFont font;
    Qt::Alignment alignment = Qt::AlignLeft;
    QString displayFormat; // "#,0.00;-#,0.00" or empty
    double lineWeightPt = 0.75;
    bool visible = true;
    BandReport* subReport = nullptr; // the child report of a sub-report element
};

class ReportBand : public QObject {
    Q_OBJECT
public:
    ReportBand(const QString& name, double heightMm, QObject* parent);

    double height;
    // A dynamic band is as tall as what it holds: its lowest visible element, or the end of its
    // last visible sub-report.
    bool dynamicHeight = false;
    std::vector<ReportElement*> elements;
    // Runs before the band is laid out, once per time it prints; may hide sub-reports.
    std::function<void(Generation&)> beforeGenerate;

    ReportElement* add(ReportElement::Kind kind, const QString& name, const QRectF& rect);
    ReportElement* label(const QString& name, const QString& caption, const QRectF& rect,
                         ReportFont font, Qt::Alignment alignment = Qt::AlignLeft);
    ReportElement* dataField(const QString& name, const QString& field, const QRectF& rect,
                             ReportFont font, Qt::Alignment alignment = Qt::AlignLeft,
                             const QString& displayFormat = {});
    ReportElement* sum(const QString& name, const QString& field, const QRectF& rect,
                       ReportFont font, Qt::Alignment alignment, const QString& displayFormat);
    ReportElement* line(const QString& name, QPointF from, QPointF to, double weightPt = 0.75);
    // The child report shares the paper of its top report.
    ReportElement* subReportAt(const QString& name, const QString& reportName, double topMm,
                               double widthMm);
};

// A report or sub-report definition.
class BandReport : public QObject {
    Q_OBJECT
public:
    explicit BandReport(const QString& name, QObject* parent = nullptr);

    PageSetup page;
    ReportBand* header = nullptr;  // top report only, every page
    ReportBand* title = nullptr;   // once, before the first row
    ReportBand* detail = nullptr;  // once per row, or once when the report has no data
    ReportBand* summary = nullptr; // once, after the last row
    ReportBand* footer = nullptr;  // top report only, at the bottom of every page

    // Where the rows come from, read once per generation. Without it the detail band prints
    // once. A sub-report keeps the rows whose detailField equals its master's masterField.
    std::function<ReportTable()> data;
    QString masterField;
    QString detailField;
    BandReport* master = nullptr; // the report whose band holds this sub-report

    ReportBand* addBand(ReportBand*& slot, const QString& name, double heightMm);
    // An element or band of this report or its sub-reports, by name.
    ReportElement* element(const QString& name) const;
    ReportBand* band(const QString& name) const;
};

struct PlacedText {
    QRectF rect; // mm on the page's printable area
    QString text;
    ReportFont font;
    Qt::Alignment alignment;
};

struct PlacedLine {
    QPointF from, to;
    double weightPt;
};

struct ReportPage {
    std::vector<PlacedText> texts;
    std::vector<PlacedLine> lines;
};

struct GeneratedReport {
    QString name;
    // The document's title (the PDF's title, the print job's name); empty: "Report".
    QString title;
    PageSetup page;
    std::vector<ReportPage> pages;
};

// The state of one generation, handed to the band hooks.
class Generation {
public:
    // Text of a field in the current row of a report's rows: while the report runs, the row being
    // printed; otherwise the first row that belongs to its master's current row ("" if none).
    QString text(const BandReport& report, const QString& field);

private:
    friend GeneratedReport generate(BandReport& report);

    struct Cursor {
        bool loaded = false;
        ReportTable table;
        int current = -1;
        bool running = false;
        std::vector<int> printed; // rows printed in the current run, for the sums
    };

    Cursor& cursor(const BandReport& report);
    std::vector<int> rowsOf(const BandReport& report);
    int currentRow(const BandReport& report);

    void newPage();
    void endPage();
    void runReport(BandReport& report, double x);
    void placeBand(ReportBand* band, BandReport& report, double x);
    void placeElement(const ReportElement& e, BandReport& report, double x, double top);
    double contentBottom() const;

    BandReport* top_ = nullptr;
    GeneratedReport out_;
    double y_ = 0;
    std::map<const BandReport*, Cursor> cursors_;
};

GeneratedReport generate(BandReport& report);

// Paints every page onto a device whose page layout is already set (a printer or a PDF writer).
// Returns false when the device cannot be painted on.
bool paintReport(const GeneratedReport& report, QPagedPaintDevice& device);

// Writes the report as a PDF file. Returns false with a reason when the file cannot be written.
bool writePdf(const GeneratedReport& report, const QString& file, QString* error);

// Width of a text as the report prints it, in millimetres.
double textWidthMm(const QString& text, const ReportFont& font);

// Sum of numeric texts, exact; empty and non-numeric texts count as zero.
QString sumNumericTexts(const QStringList& values);

// Text of a value in a display format: "#,0.00;-#,0.00" groups thousands and shows two
// decimals; an empty format leaves the text as it is.
QString formatValue(const QString& text, const QString& displayFormat);

} // namespace Reports
