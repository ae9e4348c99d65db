#include "reports/ReportActions.h"

#include "app/Vestrel_app.h"
#include "reports/ReportLayouts.h"
#include "reports/ReportPreview.h"
#include "reports/Report_Frame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

void RegisterReports(TMainForm& mainForm) {
    mainForm.setButtonAction(QStringLiteral("sSpeedButton7"),
                             [&mainForm] { ShowReportFrame(mainForm.sSpeedButton7); });
}

void ShowReportFrame(QObject* sender) {
    MainForm->CreateNewFrame<TReport_Frames>(sender);
}

QWidget* ShowClassificationDocument(TDataCon& data, QWidget* parent) {
    Reports::GeneratedReport document = GenerateClassificationDocument(data);

    auto* window = new QWidget(parent, Qt::Window);
    window->setObjectName(QStringLiteral("ClassificationPreview"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Report"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* preview = new TReportPreview(window);
    layout->addWidget(preview);
    preview->setPdfFileName(QStringLiteral("Expenditures.pdf"));

    QSize size(900, 760);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 0.9);
    window->resize(size);
    window->show();
    preview->setReport(std::move(document));
    preview->spbPreviewWidthClick();
    return window;
}
