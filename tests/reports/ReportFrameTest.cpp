/*
 * Tests for the report frame, its preview widget, the main form's reports button and the
 * classification document window, driven by Qt Test mouse and key events against rows the
 * fixture's collect calls add. ReportFrame fills the income data in SetUp and builds a shown
 * TReport_Frames over DataCon in open(), and each test then reads the frame's combo boxes and its
 * preview's state. The file and print dialogs and the save notice are replaced through static
 * hooks on TReportPreview and SaveFolder. TearDown clears the preview hooks so that one test's
 * lambdas, which capture its locals, are never called by a later test.
 */
#include "ReportsFixture.h"

#include "reports/ReportActions.h"
#include "reports/ReportPreview.h"
#include "reports/Report_Frame.h"
#include "widgets/Notifier.h"
#include "widgets/SaveFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QToolButton>

#include <memory>

using namespace Reports;
using namespace reptest;

namespace {

// Returns the first text on the report's first page that contains INCOME, which is the monthly
// title, or an empty string when the preview holds no report; it reads pages.front(), so a report
// with pages is needed.
QString title(const TReportPreview& preview) {
    if (!preview.report())
        return {};
    for (const PlacedText& t : preview.report()->pages.front().texts)
        if (t.text.contains(QStringLiteral("INCOME")))
            return t.text;
    return {};
}

class ReportFrame : public ReportsTest {
protected:
    // Office 4 gets March 2026 entries on days 2 and 9 (11 + 13 = 24), and further entries in 2025
    // and 2024; the 2023 entry belongs to office 2 and is absent from the year list, as the first
    // test expects.
    void SetUp() override {
        ReportsTest::SetUp();
        collect(4, "TABLES", "10", "2024-05-02");
        collect(4, "TABLES", "11", "2026-03-02");
        collect(4, "LIGHT", "12", "2025-03-03");
        collect(4, "TABLES", "13", "2026-03-09");
        collect(2, "TABLES", "14", "2023-01-01");
    }
    // The hooks are cleared and the frame is destroyed before the base fixture's own teardown
    // runs.
    void TearDown() override {
        TReportPreview::setSaveFileChooser({});
        TReportPreview::setPrintDialogRunner({});
        frame.reset();
        ReportsTest::TearDown();
    }

    // AfterCreation runs before show, and the wait for exposure lets the isVisible checks see the
    // real window state; EXPECT rather than ASSERT lets the test go on if exposure times out.
    TReport_Frames& open() {
        frame = std::make_unique<TReport_Frames>(*DataCon);
        frame->AfterCreation();
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        return *frame;
    }

    std::unique_ptr<TReport_Frames> frame;
};

TEST_F(ReportFrame, AMonthChoiceGeneratesTheMonthlyReportOfTheChosenYear) {
    NotifierCapture messages;
    TReport_Frames& f = open();
    EXPECT_EQ(items(f.sComboBox1), QStringList{QStringLiteral("Monthly")});
    EXPECT_EQ(items(f.sComboBox3), (QStringList{"2026", "2025", "2024"})) << "newest first";
    // The month box stays hidden until a report kind is picked.
    EXPECT_FALSE(f.sComboBox2->isVisible());

    pick(f.sComboBox1, QStringLiteral("Monthly"));
    ASSERT_TRUE(f.sComboBox3->isVisible());
    ASSERT_TRUE(f.sComboBox2->isVisible());

    // no year yet: nothing happens, and no error
    pick(f.sComboBox2, QStringLiteral("March"));
    EXPECT_FALSE(f.preview->hasReport());
    EXPECT_TRUE(messages.messages().empty());

    pick(f.sComboBox3, QStringLiteral("2026"));
    pick(f.sComboBox2, QStringLiteral("March"));
    // The frame's dates field holds the first day of the chosen month as an ISO date.
    EXPECT_EQ(f.dates, QStringLiteral("2026-03-01"));
    EXPECT_EQ(title(*f.preview), QStringLiteral("MARCH INCOME 2026"));
    EXPECT_EQ(f.preview->pageCount(), 1);
    EXPECT_EQ(f.preview->pdfFileName(), QStringLiteral("Public Market income March 2026.pdf"));
    EXPECT_FALSE(f.preview->busy());
    EXPECT_TRUE(f.preview->mskPreviewPage->isEnabled());
    // Days 2 and 9 of March 2026 give 11 + 13 = 24.00, placed once under TABLES and once under
    // TOTAL.
    ASSERT_EQ(placed(f.preview->report()->pages[0], QStringLiteral("24.00")).size(), 2u)
        << "the TABLES and TOTAL sums of the two March days";

    // another year after the month shows that month of the new year
    pick(f.sComboBox3, QStringLiteral("2025"));
    EXPECT_EQ(title(*f.preview), QStringLiteral("MARCH INCOME 2025"));

    // typing in the boxes does nothing
    f.sComboBox2->setFocus();
    // The typed keys go to the focused boxes, yet the selections and the shown report stay the
    // same, as the checks below show.
    QTest::keyClicks(f.sComboBox2, QStringLiteral("May"));
    QTest::keyClicks(f.sComboBox3, QStringLiteral("2024"));
    EXPECT_EQ(f.sComboBox2->currentText(), QStringLiteral("March"));
    EXPECT_EQ(f.sComboBox3->currentText(), QStringLiteral("2025"));
    EXPECT_EQ(title(*f.preview), QStringLiteral("MARCH INCOME 2025"));
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ReportFrame, PageAndPercentageBoxesFollowTheViewer) {
    // a classification of 150 groups fills three A4 pages
    std::string groups = "INSERT INTO main_doc (main_docid, main_descrip) VALUES ";
    for (int i = 1; i <= 150; ++i)
        groups +=
            (i > 1 ? ", (" : "(") + std::to_string(i) + ", 'Group " + std::to_string(i) + "')";
    // The 150 rows are added in one INSERT through the admin connection before the frame opens.
    db().admin().exec(groups);
    TReport_Frames& f = open();
    TReportPreview& p = *f.preview;
    // The report is set straight on the preview instead of through the frame's combo boxes.
    p.setReport(GenerateClassificationDocument(*DataCon));
    ASSERT_EQ(p.pageCount(), 3);
    EXPECT_EQ(p.mskPreviewPage->text(), QStringLiteral("1"));
    // The percentage box pads its text, so it is trimmed before the comparison.
    EXPECT_EQ(p.mskPreviewPercentage->text().trimmed(), QStringLiteral("100 %"));

    QTest::mouseClick(p.spbPreviewNext, Qt::LeftButton);
    EXPECT_EQ(p.currentPage(), 2);
    EXPECT_EQ(p.mskPreviewPage->text(), QStringLiteral("2"));
    QTest::mouseClick(p.spbPreviewLast, Qt::LeftButton);
    EXPECT_EQ(p.mskPreviewPage->text(), QStringLiteral("3"));
    QTest::mouseClick(p.spbPreviewPrior, Qt::LeftButton);
    EXPECT_EQ(p.mskPreviewPage->text(), QStringLiteral("2"));
    QTest::mouseClick(p.spbPreviewFirst, Qt::LeftButton);
    EXPECT_EQ(p.mskPreviewPage->text(), QStringLiteral("1"));

    // the page box: letters and Enter do nothing, digits move at once, a cleared box is page 1
    p.mskPreviewPage->setFocus();
    p.mskPreviewPage->selectAll();
    QTest::keyClicks(p.mskPreviewPage, QStringLiteral("x"));
    QTest::keyClick(p.mskPreviewPage, Qt::Key_Return);
    EXPECT_EQ(p.mskPreviewPage->text(), QStringLiteral("1"));
    QTest::keyClicks(p.mskPreviewPage, QStringLiteral("3"));
    EXPECT_EQ(p.currentPage(), 3);
    EXPECT_EQ(p.mskPreviewPage->text(), QStringLiteral("3"));
    QTest::keyClick(p.mskPreviewPage, Qt::Key_Backspace);
    EXPECT_EQ(p.mskPreviewPage->text(), QStringLiteral("1"));
    EXPECT_EQ(p.currentPage(), 1);
    // a page past the last is the last page
    QTest::keyClicks(p.mskPreviewPage, QStringLiteral("9"));
    EXPECT_EQ(p.mskPreviewPage->text(), QStringLiteral("3"));
    EXPECT_EQ(p.currentPage(), 3);

    // the zoom buttons: one down at a time, the percentage box shows the viewer's zoom
    QTest::mouseClick(p.spbPreviewWhole, Qt::LeftButton);
    EXPECT_TRUE(p.spbPreviewWhole->isChecked());
    EXPECT_FALSE(p.spbPreview100Percent->isChecked());
    // Whole-page zoom fits an A4 page in the viewport, which here needs less than 100 percent.
    EXPECT_LT(p.computedZoom(), 100);
    // The number before the first space of text such as 73 % must equal the viewer's computed
    // zoom.
    EXPECT_EQ(p.mskPreviewPercentage->text().section(u' ', 0, 0).toInt(), p.computedZoom());

    // Enter in the percentage box applies the zoom and releases the three zoom buttons
    p.mskPreviewPercentage->setFocus();
    p.mskPreviewPercentage->selectAll();
    QTest::keyClicks(p.mskPreviewPercentage, QStringLiteral("150"));
    QTest::keyClick(p.mskPreviewPercentage, Qt::Key_Return);
    EXPECT_EQ(p.computedZoom(), 150);
    EXPECT_EQ(p.ppViewer1->zoomMode(), QPrintPreviewWidget::CustomZoom);
    for (QToolButton* b : {p.spbPreviewWhole, p.spbPreviewWidth, p.spbPreview100Percent})
        EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
    EXPECT_EQ(p.mskPreviewPercentage->text().trimmed(), QStringLiteral("150 %"));
    // the zoom keeps the current page's top-left corner in view
    auto* view = p.ppViewer1->findChild<QGraphicsView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(p.currentPage(), 3);
    // Items without a parent are the page items; sorting them by y puts them in page order, so
    // pages[2] is page 3, the current page.
    QList<QGraphicsItem*> pages;
    for (QGraphicsItem* item : view->scene()->items())
        if (!item->parentItem())
            pages << item;
    std::sort(pages.begin(), pages.end(),
              [](QGraphicsItem* a, QGraphicsItem* b) { return a->pos().y() < b->pos().y(); });
    ASSERT_EQ(pages.size(), 3);
    const QRectF seen = view->mapToScene(view->viewport()->rect()).boundingRect();
    // One millimetre inside the corner keeps the check off the exact page edge.
    EXPECT_TRUE(seen.contains(pages[2]->pos() + QPointF(1, 1)))
        << "the current page's top-left corner is in view";
    // a box without a number applies 100 percent
    p.mskPreviewPercentage->clear();
    QTest::keyClick(p.mskPreviewPercentage, Qt::Key_Return);
    EXPECT_EQ(p.computedZoom(), 100);

    // The print state handler is called directly: true disables both boxes and shows a wait
    // cursor, false brings them and the arrow cursor back.
    p.ppViewer1PrintStateChange(true);
    EXPECT_FALSE(p.mskPreviewPage->isEnabled());
    EXPECT_FALSE(p.mskPreviewPercentage->isEnabled());
    EXPECT_EQ(p.ppViewer1->cursor().shape(), Qt::WaitCursor);
    p.ppViewer1PrintStateChange(false);
    EXPECT_TRUE(p.mskPreviewPage->isEnabled());
    EXPECT_EQ(p.ppViewer1->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ReportFrame, SaveAsPdfAndPrintWriteTheReportShown) {
    TReport_Frames& f = open();
    // monthly() is called with the first day of the month, as the frame's dates field holds it.
    f.monthly(QStringLiteral("2026-03-01"));
    QTemporaryDir dir;
    QString proposed;
    // The chooser keeps the proposed file name and sends the save into the temporary directory.
    TReportPreview::setSaveFileChooser([&](QWidget*, const QString& path) {
        proposed = QFileInfo(path).fileName();
        return dir.filePath(proposed);
    });
    QStringList notices;
    // The notice hook is removed right after the click so that it never outlives the local notices
    // list.
    SaveFolder::setNotice([&](const QString& text) { notices << text; });
    QTest::mouseClick(f.preview->spbPreviewSavePdf, Qt::LeftButton);
    SaveFolder::setNotice({});
    EXPECT_EQ(proposed, QStringLiteral("Public Market income March 2026.pdf"));
    // the status bar says where the file went, and the next dialog opens there
    EXPECT_EQ(notices,
              QStringList{QStringLiteral("Saved %1 in %2")
                              .arg(proposed, QDir::toNativeSeparators(
                                                 QFileInfo(dir.path()).absoluteFilePath()))});
    // After a save, SaveFolder proposes any new file name in the folder used last.
    EXPECT_EQ(QFileInfo(SaveFolder::proposed(QStringLiteral("x.pdf"))).absolutePath(),
              QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_TRUE(pdfText(dir.filePath(proposed)).contains(QStringLiteral("MARCH INCOME 2026")));
    // the document's title names the report and its month
    QProcess info;
    // pdfinfo prints the PDF's metadata, title included; the test waits up to 30 seconds for it.
    info.start(QStringLiteral("pdfinfo"), {dir.filePath(proposed)});
    info.waitForFinished(30000);
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(QStringLiteral("Public Market income March 2026")));

    // printing goes through the print dialog to the printer it set up
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    // The runner stands in for an accepted print dialog: it checks the landscape layout and sends
    // the printer's output to a PDF file.
    TReportPreview::setPrintDialogRunner([&](QWidget*, QPrinter& printer) {
        EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    });
    QTest::mouseClick(f.preview->spbPreviewPrint, Qt::LeftButton);
    EXPECT_TRUE(pdfText(printed).contains(QStringLiteral("MARCH INCOME 2026")));

    // a file that cannot be written is reported, and the preview stays usable
    NotifierCapture messages;
    // A path under a directory that does not exist makes the save fail.
    TReportPreview::setSaveFileChooser(
        [](QWidget*, const QString&) { return QStringLiteral("/nonexistent-dir/x.pdf"); });
    QTest::mouseClick(f.preview->spbPreviewSavePdf, Qt::LeftButton);
    // The failure gives exactly one error message naming the file, and the busy state is cleared
    // afterwards.
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.messages()[0].text.contains(QStringLiteral("x.pdf")));
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Error);
    EXPECT_FALSE(f.preview->busy());
    EXPECT_TRUE(f.preview->mskPreviewPercentage->isEnabled());
}

// Builds a whole main form over DataCon with its ini file in a temporary directory and an empty
// terminate callback, and points the global MainForm at it; TearDown destroys the form before
// clearing the global.
class ReportsButton : public ReportsTest {
protected:
    void SetUp() override {
        ReportsTest::SetUp();
        TMainForm::StartOptions options;
        options.data = DataCon;
        options.iniName = dir.filePath("System_Control.ini");
        options.clockInterval = std::chrono::hours(1);
        options.terminate = [] {};
        form = std::make_unique<TMainForm>(options);
        MainForm = form.get();
    }
    void TearDown() override {
        form.reset();
        MainForm = nullptr;
        ReportsTest::TearDown();
    }

    QTemporaryDir dir;
    std::unique_ptr<TMainForm> form;
};

// The single 2025 entry makes 2025 the only year offered; the frame is found through the form's
// current frame after the seventh speed button is clicked.
TEST_F(ReportsButton, HostsTheReportFrameWithItsListsFilled) {
    collect(4, "TABLES", "5", "2025-01-09");
    RegisterReports(*form);
    form->showRibbon();
    form->sSpeedButton7->click();
    auto* frame = dynamic_cast<TReport_Frames*>(form->currentFrame());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->parentWidget(), form->PanelContainer);
    EXPECT_EQ(items(frame->sComboBox3), QStringList{QStringLiteral("2025")});
    EXPECT_EQ(items(frame->sComboBox1), QStringList{QStringLiteral("Monthly")});
}

class ClassificationDocument : public ReportsTest {};

TEST_F(ClassificationDocument, OpensInAPreviewWindowThatSavesItAsPdf) {
    classificationFixture();
    QWidget owner;
    // an item classified after start-up is listed at once
    db().exec("INSERT INTO main1_doc (main1_desc, main_docid) VALUES ('Fresh node', 2)");
    // A QPointer is used because the window deletes itself when closed, which the end of the test
    // checks.
    QPointer<QWidget> window = ShowClassificationDocument(*DataCon, &owner);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    auto* preview = window->findChild<TReportPreview*>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->pageCount(), 1);
    EXPECT_EQ(placed(preview->report()->pages[0], QStringLiteral("Fresh node")).size(), 1u);

    QTemporaryDir dir;
    TReportPreview::setSaveFileChooser(
        [&](QWidget*, const QString& path) { return dir.filePath(QFileInfo(path).fileName()); });
    QTest::mouseClick(preview->spbPreviewSavePdf, Qt::LeftButton);
    TReportPreview::setSaveFileChooser({});
    // The file name proposed by the preview is also the name the chooser saved under in the
    // directory.
    const QString text = pdfText(dir.filePath(preview->pdfFileName()));
    EXPECT_TRUE(preview->pdfFileName().startsWith(QStringLiteral("Expenditure classification")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("EXPENDITURES")));
    EXPECT_TRUE(text.contains(QStringLiteral("Fresh node")));

    window->close();
    // Processing the DeferredDelete events runs the window's pending deleteLater, after which the
    // QPointer is null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window) << "the window frees itself when closed";
}

TEST_F(ClassificationDocument, TheDataModuleCountsTheReportComponents) {
    for (const char* name : {"Zuvezizu_MonReport", "TempletReport", "ppLabel10", "ppSubReport1",
                             "ppSubReport3", "ppDetailBand4"})
        EXPECT_NE(DataCon->component(QString::fromLatin1(name)), nullptr) << name;
    // database_com equals the number of DataCon components minus one.
    EXPECT_EQ(database_com, DataCon->components().size() - 1);
    const int before = int(DataCon->components().size());
    AddReportComponents(*DataCon);
    // A second AddReportComponents call adds nothing.
    EXPECT_EQ(DataCon->components().size(), before) << "added once";
}

} // namespace
