/*
 * A preview widget that shows one generated report through QPrintPreviewWidget. Its toolbar offers
 * print, save as PDF, three zoom modes, page navigation, a page box and a zoom percentage box. The
 * report lives in report_: paintPages repaints it whenever the viewer asks, and printing and PDF
 * export paint the same report onto their own devices. The file and print dialogs go through
 * replaceable hooks kept in function-local statics, shared by every preview. The page box and the
 * viewer keep each other in step, and followingViewer_ stops the box from echoing changes back
 * when the viewer updates it.
 */
#include "reports/ReportPreview.h"

#include "appearance/IconFont.h"
#include "widgets/Notifier.h"
#include "widgets/SaveFolder.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFrame>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// One chooser and one print runner are shared by every TReportPreview; each stays empty until set,
// and while empty the standard Qt dialog is used.
TReportPreview::SaveFileChooser& saveFileChooser() {
    static TReportPreview::SaveFileChooser chooser;
    return chooser;
}

TReportPreview::PrintDialogRunner& printDialogRunner() {
    static TReportPreview::PrintDialogRunner runner;
    return runner;
}

// An empty result means the dialog was cancelled, and spbPreviewSavePdfClick then does nothing.
QString chooseSaveFile(QWidget* parent, const QString& proposed) {
    if (saveFileChooser())
        return saveFileChooser()(parent, proposed);
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save as PDF"), proposed,
                                        QStringLiteral("PDF files (*.pdf)"));
}

// True only when the dialog is accepted; the printer then carries the chosen settings.
bool runPrintDialog(QWidget* parent, QPrinter& printer) {
    if (printDialogRunner())
        return printDialogRunner()(parent, printer);
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

QToolButton* toolButton(QWidget* parent, const QString& name, const QString& hint, char32_t glyph) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setIcon(IconFont::icon(glyph, 18, QColor(45, 62, 80)));
    b->setIconSize(QSize(18, 18));
    b->setFixedSize(28, 26);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// An untitled report prints and saves as "Report".
QString documentName(const Reports::GeneratedReport& report) {
    return report.title.isEmpty() ? QStringLiteral("Report") : report.title;
}

// The leading digits of a box's text as a number; nullopt when there are none.
std::optional<int> leadingNumber(const QString& text) {
    // Reads digits until the first non-digit: " 125 %" gives 125, while "abc" leaves no digits,
    // toInt fails and the result is nullopt.
    QString digits;
    for (QChar c : text.trimmed()) {
        if (!c.isDigit())
            break;
        digits += c;
    }
    bool ok = false;
    const int v = digits.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

void TReportPreview::setSaveFileChooser(SaveFileChooser chooser) {
    saveFileChooser() = std::move(chooser);
}

void TReportPreview::setPrintDialogRunner(PrintDialogRunner runner) {
    printDialogRunner() = std::move(runner);
}

TReportPreview::TReportPreview(QWidget* parent)
    : QWidget(parent), printer_(QPrinter::HighResolution) {
    setObjectName(QStringLiteral("ReportPreview"));
    printer_.setDocName(QStringLiteral("Report"));

    pnlPreviewBar = new QFrame(this);
    pnlPreviewBar->setObjectName(QStringLiteral("pnlPreviewBar"));
    pnlPreviewBar->setFrameShape(QFrame::NoFrame);
    pnlPreviewBar->setFocusPolicy(Qt::ClickFocus);
    auto* bar = new QHBoxLayout(pnlPreviewBar);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(2);

    spbPreviewPrint = toolButton(pnlPreviewBar, QStringLiteral("spbPreviewPrint"),
                                 QStringLiteral("Print Report"), 0xF02F);
    spbPreviewSavePdf = toolButton(pnlPreviewBar, QStringLiteral("spbPreviewSavePdf"),
                                   QStringLiteral("Save as PDF"), 0xF1C1);
    spbPreviewWhole = toolButton(pnlPreviewBar, QStringLiteral("spbPreviewWhole"),
                                 QStringLiteral("Whole Page"), 0xF016);
    spbPreviewWidth = toolButton(pnlPreviewBar, QStringLiteral("spbPreviewWidth"),
                                 QStringLiteral("Page Width"), 0xF07E);
    spbPreview100Percent = toolButton(pnlPreviewBar, QStringLiteral("spbPreview100Percent"),
                                      QStringLiteral("100 %"), 0xF002);
    // The three zoom buttons act as one group through releaseZoomButtons; 100 % starts checked to
    // match the viewer's initial factor of 1.0.
    for (QToolButton* b : {spbPreviewWhole, spbPreviewWidth, spbPreview100Percent})
        b->setCheckable(true);
    spbPreview100Percent->setChecked(true);
    spbPreviewFirst = toolButton(pnlPreviewBar, QStringLiteral("spbPreviewFirst"),
                                 QStringLiteral("First Page"), 0xF049);
    spbPreviewPrior = toolButton(pnlPreviewBar, QStringLiteral("spbPreviewPrior"),
                                 QStringLiteral("Prior Page"), 0xF048);
    mskPreviewPage = new QLineEdit(pnlPreviewBar);
    mskPreviewPage->setObjectName(QStringLiteral("mskPreviewPage"));
    mskPreviewPage->setAlignment(Qt::AlignCenter);
    mskPreviewPage->setFixedWidth(34);
    spbPreviewNext = toolButton(pnlPreviewBar, QStringLiteral("spbPreviewNext"),
                                QStringLiteral("Next Page"), 0xF051);
    spbPreviewLast = toolButton(pnlPreviewBar, QStringLiteral("spbPreviewLast"),
                                QStringLiteral("Last Page"), 0xF050);
    mskPreviewPercentage = new QLineEdit(pnlPreviewBar);
    mskPreviewPercentage->setObjectName(QStringLiteral("mskPreviewPercentage"));
    // up to three digits followed by the fixed text " %"; blanks show as spaces
    mskPreviewPercentage->setInputMask(QStringLiteral("000 %; "));
    // Five characters hold the mask's three digits plus " %".
    mskPreviewPercentage->setMaxLength(5);
    mskPreviewPercentage->setFocusPolicy(Qt::ClickFocus);
    mskPreviewPercentage->setFixedWidth(52);
    // Left empty until the viewer's zoom is first written into it.
    mskPreviewPercentage->clear();
    spbPreviewCancel = new QToolButton(pnlPreviewBar);
    spbPreviewCancel->setObjectName(QStringLiteral("spbPreviewCancel"));
    spbPreviewCancel->setText(QStringLiteral("Cancel"));
    spbPreviewCancel->setEnabled(false);
    spbPreviewCancel->hide();

    for (QWidget* w : std::initializer_list<QWidget*>{
             spbPreviewPrint, spbPreviewSavePdf, spbPreviewWhole, spbPreviewWidth,
             spbPreview100Percent, spbPreviewFirst, spbPreviewPrior, mskPreviewPage, spbPreviewNext,
             spbPreviewLast, mskPreviewPercentage, spbPreviewCancel})
        bar->addWidget(w);
    bar->addStretch(1);

    // The viewer paints on printer_ and emits paintRequested each time it needs the pages.
    ppViewer1 = new QPrintPreviewWidget(&printer_, this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->setViewMode(QPrintPreviewWidget::SinglePageView);
    ppViewer1->setZoomMode(QPrintPreviewWidget::CustomZoom);
    ppViewer1->setZoomFactor(1.0);
    QPalette viewerPalette = ppViewer1->palette();
    // Pages stand on this widget's dark colour.
    viewerPalette.setColor(QPalette::Window, palette().color(QPalette::Dark));
    ppViewer1->setPalette(viewerPalette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlPreviewBar);
    layout->addWidget(ppViewer1, 1);

    connect(ppViewer1, &QPrintPreviewWidget::paintRequested, this, &TReportPreview::paintPages);
    connect(ppViewer1, &QPrintPreviewWidget::previewChanged, this,
            &TReportPreview::ppViewer1PageChange);
    // scrolling through the continuous pages changes the current page too
    if (auto* view = ppViewer1->findChild<QGraphicsView*>())
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this,
                &TReportPreview::ppViewer1PageChange);
    connect(spbPreviewPrint, &QToolButton::clicked, this, &TReportPreview::spbPreviewPrintClick);
    connect(spbPreviewSavePdf, &QToolButton::clicked, this,
            &TReportPreview::spbPreviewSavePdfClick);
    connect(spbPreviewWhole, &QToolButton::clicked, this, &TReportPreview::spbPreviewWholeClick);
    connect(spbPreviewWidth, &QToolButton::clicked, this, &TReportPreview::spbPreviewWidthClick);
    connect(spbPreview100Percent, &QToolButton::clicked, this,
            &TReportPreview::spbPreview100PercentClick);
    connect(spbPreviewFirst, &QToolButton::clicked, this, &TReportPreview::spbPreviewFirstClick);
    connect(spbPreviewPrior, &QToolButton::clicked, this, &TReportPreview::spbPreviewPriorClick);
    connect(spbPreviewNext, &QToolButton::clicked, this, &TReportPreview::spbPreviewNextClick);
    connect(spbPreviewLast, &QToolButton::clicked, this, &TReportPreview::spbPreviewLastClick);
    connect(mskPreviewPage, &QLineEdit::textChanged, this, &TReportPreview::mskPreviewPageChange);
    // Both boxes are filtered: the page box accepts only digits, and Enter in the percentage box
    // applies the zoom.
    mskPreviewPage->installEventFilter(this);
    mskPreviewPercentage->installEventFilter(this);
    // With no report yet, print and save start disabled.
    updateActions();
}

void TReportPreview::updateActions() {
    spbPreviewPrint->setEnabled(report_ != nullptr);
    spbPreviewSavePdf->setEnabled(report_ != nullptr);
}

// Scrolls so the current page's top-left corner sits 10 px inside the view. For example, a page at
// scene y 1200 under a 0.5 zoom maps to y 600, and the scroll bar is set to 590. Fit-in-view shows
// the whole page, so there is nothing to scroll.
void TReportPreview::keepTopLeft() {
    auto* view = ppViewer1->findChild<QGraphicsView*>();
    if (!view || !view->scene() || ppViewer1->zoomMode() == QPrintPreviewWidget::FitInView)
        return;
    // the pages are the scene's top-level items, one below the other
    QList<QGraphicsItem*> pages;
    for (QGraphicsItem* item : view->scene()->items())
        if (!item->parentItem())
            pages << item;
    // Pages are sorted by vertical position so the list index follows page order, not the scene's
    // item order.
    std::sort(pages.begin(), pages.end(),
              [](QGraphicsItem* a, QGraphicsItem* b) { return a->pos().y() < b->pos().y(); });
    // currentPage is 1-based and 0 when there are no pages, which returns early.
    const int index = ppViewer1->currentPage() - 1;
    if (index < 0 || index >= pages.size())
        return;
    const QPointF corner = view->transform().map(pages[index]->pos());
    view->horizontalScrollBar()->setValue(int(corner.x()) - 10);
    view->verticalScrollBar()->setValue(int(corner.y()) - 10);
}

TReportPreview::~TReportPreview() = default;

void TReportPreview::setReport(Reports::GeneratedReport report) {
    // The preview takes the moved report and frees any previous one.
    report_ = std::make_unique<Reports::GeneratedReport>(std::move(report));
    // The layout is set before updatePreview, so the pages are rebuilt at the report's paper size
    // and orientation.
    printer_.setPageLayout(report_->page.layout());
    printer_.setDocName(documentName(*report_));
    ppViewer1->updatePreview();
    ppViewer1->setCurrentPage(1);
    keepTopLeft();
    ppViewer1PageChange();
    updateActions();
}

void TReportPreview::clearReport() {
    // With no report, paintPages paints nothing, so the viewer shows an empty preview.
    report_.reset();
    ppViewer1->updatePreview();
    ppViewer1PageChange();
    updateActions();
}

void TReportPreview::paintPages(QPrinter* printer) {
    if (report_)
        Reports::paintReport(*report_, *printer);
}

int TReportPreview::pageCount() const {
    return ppViewer1->pageCount();
}

int TReportPreview::currentPage() const {
    return ppViewer1->currentPage();
}

// Zoom factor as a rounded percent: 0.754 gives 75.
int TReportPreview::computedZoom() const {
    return int(std::lround(ppViewer1->zoomFactor() * 100));
}

// Wraps the synchronous print and PDF painting: the boxes are disabled and a wait cursor shows
// until it is called again with false.
void TReportPreview::ppViewer1PrintStateChange(bool busy) {
    busy_ = busy;
    mskPreviewPercentage->setEnabled(!busy);
    mskPreviewPage->setEnabled(!busy);
    const QCursor cursor(busy ? Qt::WaitCursor : Qt::ArrowCursor);
    pnlPreviewBar->setCursor(cursor);
    ppViewer1->setCursor(cursor);
    // the new cursor shows at once, without waiting for the mouse to move
    QCursor::setPos(QCursor::pos());
}

void TReportPreview::spbPreviewPrintClick() {
    if (!report_)
        return;
    // A separate printer takes the dialog's choices, so printer_ and the preview stay as they
    // were.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(documentName(*report_));
    printer.setPageLayout(report_->page.layout());
    if (!runPrintDialog(this, printer))
        return;
    ppViewer1PrintStateChange(true);
    // paintReport returning false means nothing usable was printed, and the user is told so.
    const bool painted = Reports::paintReport(*report_, printer);
    ppViewer1PrintStateChange(false);
    if (!painted)
        Notifier::error(QStringLiteral("The report could not be printed."));
}

void TReportPreview::spbPreviewSavePdfClick() {
    if (!report_)
        return;
    // The proposed name is pdfFileName_ placed by SaveFolder; after a successful write,
    // SaveFolder::saved is told the chosen file.
    const QString file = chooseSaveFile(this, SaveFolder::proposed(pdfFileName_));
    if (file.isEmpty())
        return;
    ppViewer1PrintStateChange(true);
    QString error;
    const bool written = Reports::writePdf(*report_, file, &error);
    ppViewer1PrintStateChange(false);
    if (!written)
        Notifier::error(error);
    else
        SaveFolder::saved(file);
}

// Checks only `down`; nullptr unchecks all three, as after a typed percentage.
void TReportPreview::releaseZoomButtons(QToolButton* down) {
    for (QToolButton* b : {spbPreviewWhole, spbPreviewWidth, spbPreview100Percent})
        b->setChecked(b == down);
}

void TReportPreview::spbPreviewWholeClick() {
    releaseZoomButtons(spbPreviewWhole);
    // keepTopLeft is not called here, as under fit-in-view it would return at once.
    ppViewer1->fitInView();
    mskPreviewPercentage->setText(QString::number(computedZoom()));
    // Focus moves to the bar, off the percentage box that was just rewritten.
    pnlPreviewBar->setFocus();
}

void TReportPreview::spbPreviewWidthClick() {
    releaseZoomButtons(spbPreviewWidth);
    ppViewer1->fitToWidth();
    keepTopLeft();
    mskPreviewPercentage->setText(QString::number(computedZoom()));
    pnlPreviewBar->setFocus();
}

void TReportPreview::spbPreview100PercentClick() {
    releaseZoomButtons(spbPreview100Percent);
    ppViewer1->setZoomMode(QPrintPreviewWidget::CustomZoom);
    ppViewer1->setZoomFactor(1.0);
    keepTopLeft();
    mskPreviewPercentage->setText(QString::number(computedZoom()));
    pnlPreviewBar->setFocus();
}

void TReportPreview::goToPage(int page) {
    // Page numbers are clamped to the report: with 5 pages, 7 goes to 5 and 0 to 1; with no pages
    // the bound is 1.
    ppViewer1->setCurrentPage(std::clamp(page, 1, std::max(1, ppViewer1->pageCount())));
    ppViewer1PageChange();
}

void TReportPreview::spbPreviewFirstClick() {
    goToPage(1);
}

void TReportPreview::spbPreviewPriorClick() {
    goToPage(ppViewer1->currentPage() - 1);
}

void TReportPreview::spbPreviewNextClick() {
    goToPage(ppViewer1->currentPage() + 1);
}

void TReportPreview::spbPreviewLastClick() {
    goToPage(ppViewer1->pageCount());
}

// textChanged also fires when ppViewer1PageChange writes the box; followingViewer_ skips those. A
// corrected value re-enters here: with 5 pages, a typed "9" is rewritten to "5", which then moves
// the viewer to page 5.
void TReportPreview::mskPreviewPageChange() {
    if (followingViewer_)
        return;
    if (mskPreviewPage->text().isEmpty()) {
        mskPreviewPage->setText(QStringLiteral("1")); // comes back here with "1"
        return;
    }
    // a page beyond the report is its last page
    const int last = std::max(1, ppViewer1->pageCount());
    const int page = mskPreviewPage->text().toInt();
    if (page > last || page < 1) {
        mskPreviewPage->setText(QString::number(std::clamp(page, 1, last))); // comes back here
        return;
    }
    if (page != ppViewer1->currentPage())
        ppViewer1->setCurrentPage(page);
    mskPreviewPercentage->setText(QString::number(computedZoom()));
}

void TReportPreview::ppViewer1PageChange() {
    // The flag is raised only while the boxes are rewritten, so mskPreviewPageChange ignores these
    // writes.
    followingViewer_ = true;
    mskPreviewPage->setText(QString::number(ppViewer1->currentPage()));
    mskPreviewPercentage->setText(QString::number(computedZoom()));
    followingViewer_ = false;
}

void TReportPreview::mskPreviewPercentageEnter() {
    // With no leading digits the zoom falls back to 100 %; "150 %" sets a factor of 1.5.
    const int percent = leadingNumber(mskPreviewPercentage->text()).value_or(100);
    ppViewer1->setZoomMode(QPrintPreviewWidget::CustomZoom);
    ppViewer1->setZoomFactor(percent / 100.0);
    keepTopLeft();
    releaseZoomButtons(nullptr);
    mskPreviewPercentage->setText(QString::number(computedZoom()));
}

bool TReportPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // A page is applied as soon as its digits change the text, so Enter has nothing left to do and
    // is swallowed.
    if (watched == mskPreviewPage) {
        // digits and backspace only; Enter and every other character are dropped
        if (enter)
            return true;
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
            key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            return false;
        const QString text = key->text();
        if (text.isEmpty())
            return false; // arrows and other keys without a character
        // Only single digit characters pass: "7" reaches the box, "a" is consumed and dropped.
        return !(text.size() == 1 && text[0] >= u'0' && text[0] <= u'9');
    }
    if (watched == mskPreviewPercentage && enter) {
        mskPreviewPercentageEnter();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
