#include "encoding/MonthlyColl_form.h"

#include "data/AmountFormat.h"
#include "data/DataConn.h"
#include "data/DbError.h"
#include "data/OfficeStore.h"
#include "encoding/AmountKeyFilter.h"
#include "encoding/AmountPopup.h"
#include "encoding/CollectionStore.h"
#include "encoding/EntryMonths.h"
#include "widgets/Notifier.h"
#include "widgets/Shell.h"

#include <QDate>
#include <QLocale>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QPointer<TMonthlyColl_forms> MonthlyColl_forms;

namespace {
TMonthlyColl_forms::ModalRunner& modalRunner() {
    static TMonthlyColl_forms::ModalRunner runner;
    return runner;
}
} // namespace

TMonthlyColl_forms::TMonthlyColl_forms(TDataCon& data, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      data_(data) {
    setObjectName(QStringLiteral("MonthlyColl_forms"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    setFixedSize(340, 38);

    sLabel1 = new QLabel(QStringLiteral("<b>Amount : </b>"), this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sEdit1 = new QLineEdit(this);
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    sEdit1->setFixedWidth(121);
    sLabel1->setBuddy(sEdit1);
    sButton1 = new QPushButton(QStringLiteral("Save"), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    // Enter in the amount box saves, as in the other entry windows (the key filter hands it
    // over); Enter on the focused button presses it.
    sButton1->setAutoDefault(true);
    sButton1->setDefault(false);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->addWidget(sLabel1);
    row->addWidget(sEdit1);
    row->addWidget(sButton1);
    row->addStretch();
    setTabOrder(sEdit1, sButton1);
    sEdit1->setFocus();

    new AmountKeyFilter(sEdit1, [this] { sButton1Click(); });
    connect(sButton1, &QPushButton::clicked, this, &TMonthlyColl_forms::sButton1Click);
}

QString TMonthlyColl_forms::targetOffice() const {
    return officeid == QLatin1String("5") ? inofficeid : officeid;
}

TMonthlyColl_forms::ModalRunner TMonthlyColl_forms::setModalRunner(ModalRunner runner) {
    return std::exchange(modalRunner(), std::move(runner));
}

void TMonthlyColl_forms::ShowModal() {
    nameTheMonth();
    if (modalRunner())
        modalRunner()(*this);
    else
        exec();
}

bool TMonthlyColl_forms::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

void TMonthlyColl_forms::FormActivate() {
    // Only when the window opens: a later activation (after a warning box, or back from another
    // window) must not put the stored amount over what the clerk typed.
    if (activated_)
        return;
    activated_ = true;
    sEdit1->setText(op_amount);
    sEdit1->selectAll();
    sEdit1->setFocus();
}

void TMonthlyColl_forms::nameTheMonth() {
    // The title says whose month is saved: the office and the month.
    const QString office = OfficeStore::nameById(data_, targetOffice());
    setWindowTitle(tr("Monthly collections: %1, %2").arg(office, EntryMonthText(months)));
}

void TMonthlyColl_forms::sButton1Click() {
    const QString amount = sEdit1->text();
    if (!AcceptAmountText(amount)) {
        sEdit1->setFocus();
        return;
    }
    const QString office = targetOffice();
    if (office != officeid && !confirmBesideDailyRows(office))
        return;
    try {
        CollectionStore::saveMonthly(data_, office, months, amount, userid);
    } catch (const DbError& error) {
        // The window stays, with what was typed, to be saved again or closed.
        Notifier::warning(SaveFailureText(error, QStringLiteral("Monthly")));
        sEdit1->setFocus();
        return;
    }
    data_.Collections_office->refresh();
    close();
}

bool TMonthlyColl_forms::confirmBesideDailyRows(const QString& office) {
    // The month's Total Collection counts the office's daily rows and its Monthly amount alike;
    // a Monthly amount entered for an office that records its days would count that money twice.
    const CollectionStore::DailyRows daily =
        CollectionStore::dailyRowsOfMonth(data_, office, months);
    if (daily.count == 0)
        return true;
    const QDate month = QDate::fromString(months, QStringLiteral("yyyy-MM-dd"));
    const QString monthName =
        QLocale(QLocale::English).toString(month, QStringLiteral("MMMM yyyy")).toUpper();
    return Notifier::ask(
        tr("This office already has daily collections of %1 in %2.\n\nA Monthly amount is "
           "counted in the month's Total Collection together with them. Save the Monthly "
           "amount anyway?")
            .arg(AmountFormat::format(daily.total), monthName));
}
