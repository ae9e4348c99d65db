#pragma once

#include "reports/BandReport.h"

#include <QPrinter>
#include <QWidget>

#include <functional>
#include <memory>

class QFrame;
class QLineEdit;
class QPrintPreviewWidget;
class QToolButton;

// A generated report in an embedded viewer with its toolbar: print, save as PDF, whole page,
// page width, 100 %, first/prior/next/last page, the page box and the zoom percentage box.
// The page and percentage boxes follow the viewer; while the viewer is busy (generating,
// printing, writing a PDF) both are disabled and the hourglass shows.
class TReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit TReportPreview(QWidget* parent = nullptr);
    ~TReportPreview() override;

    // Shows a report; the viewer goes to its first page. Print and "Save as PDF" are enabled
    // while a report is shown.
    void setReport(Reports::GeneratedReport report);
    // Shows nothing.
    void clearReport();
    bool hasReport() const { return report_ != nullptr; }
    const Reports::GeneratedReport* report() const { return report_.get(); }
    // The file name proposed by "Save as PDF".
    void setPdfFileName(const QString& name) { pdfFileName_ = name; }
    const QString& pdfFileName() const { return pdfFileName_; }

    int pageCount() const;
    int currentPage() const;
    // The viewer's zoom as an integer percent.
    int computedZoom() const;
    bool busy() const { return busy_; }

    // Replace the dialogs in tests: choose the PDF file (empty: cancelled), and set up the printer
    // (false: cancelled).
    using SaveFileChooser = std::function<QString(QWidget* parent, const QString& proposed)>;
    using PrintDialogRunner = std::function<bool(QWidget* parent, QPrinter& printer)>;
    static void setSaveFileChooser(SaveFileChooser chooser);
    static void setPrintDialogRunner(PrintDialogRunner runner);

    QFrame* pnlPreviewBar;
    QToolButton* spbPreviewPrint;
    QToolButton* spbPreviewSavePdf;
    QToolButton* spbPreviewWhole;
    QToolButton* spbPreviewWidth;
    QToolButton* spbPreview100Percent;
    QToolButton* spbPreviewFirst;
    QToolButton* spbPreviewPrior;
    QLineEdit* mskPreviewPage;
    QToolButton* spbPreviewNext;
    QToolButton* spbPreviewLast;
    QLineEdit* mskPreviewPercentage;
    QToolButton* spbPreviewCancel;
    QPrintPreviewWidget* ppViewer1;

public slots:
    void spbPreviewPrintClick();
    void spbPreviewSavePdfClick();
    void spbPreviewWholeClick();
    void spbPreviewWidthClick();
    void spbPreview100PercentClick();
    void spbPreviewFirstClick();
    void spbPreviewPriorClick();
    void spbPreviewNextClick();
    void spbPreviewLastClick();
    void mskPreviewPageChange();
    void ppViewer1PageChange();
    void ppViewer1PrintStateChange(bool busy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mskPreviewPercentageEnter();
    void releaseZoomButtons(QToolButton* down);
    void goToPage(int page);
    void updateActions();
    // After a zoom: the current page's top-left corner in the top-left of the view.
    void keepTopLeft();
    void paintPages(QPrinter* printer);

    QPrinter printer_;
    std::unique_ptr<Reports::GeneratedReport> report_;
    QString pdfFileName_ = QStringLiteral("Report.pdf");
    bool busy_ = false;
    bool followingViewer_ = false;
};
