/*
 * Connects the "Reports" ribbon button to the report frame, and opens the expenditure
 * classification document in a preview window of its own. ShowClassificationDocument generates the
 * document first. It then builds a margin-less window around a TReportPreview and sizes it. Only
 * after the window is shown does it hand over the document and fit the page to the window's width.
 * EscapeCloses is owned by the window it watches, so it is freed together with that window.
 */
#include "reports/ReportActions.h"

#include "reports/ReportLayouts.h"
#include "reports/ReportPreview.h"
#include "reports/Report_Frame.h"
#include "widgets/Shell.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Closes its window on an Escape that no control of the window took for itself.
class EscapeCloses : public QObject {
public:
    explicit EscapeCloses(QWidget* window) : QObject(window), window_(window) {}

protected:
    // Only key presses delivered to the window itself are caught; returning true consumes the
    // Escape so nothing else acts on it after the close.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            window_->close();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
};

} // namespace

void RegisterReports(Shell& mainForm) {
    // The lambda captures mainForm by reference, so the Shell must outlive the button's action.
    mainForm.setButtonAction(QStringLiteral("sSpeedButton7"), [&mainForm] {
        ShowReportFrame(mainForm.speedButton(QStringLiteral("sSpeedButton7")));
    });
}

void ShowReportFrame(QObject* sender) {
    MainForm->CreateNewFrame<TReport_Frames>(sender);
}

QWidget* ShowClassificationDocument(TDataCon& data, QWidget* parent) {
    Reports::GeneratedReport document = GenerateClassificationDocument(data);

    auto* window = new QWidget(parent, Qt::Window);
    window->setObjectName(QStringLiteral("ClassificationPreview"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(document.title);
    // Escape closes the preview, as it closes a dialog
    window->installEventFilter(new EscapeCloses(window));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* preview = new TReportPreview(window);
    layout->addWidget(preview);
    preview->setPdfFileName(document.title + QStringLiteral(".pdf"));

    // The preferred 900 x 760 size is capped at 90% of the primary screen's available area, and is
    // kept as is when there is no primary screen.
    QSize size(900, 760);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 0.9);
    window->resize(size);
    // The window is shown and resized before the report is set, so the page-width fit below works
    // from the viewer's final size.
    window->show();
    preview->setReport(std::move(document));
    preview->spbPreviewWidthClick();
    return window;
}
