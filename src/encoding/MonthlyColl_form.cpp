#include "encoding/MonthlyColl_form.h"

#include "app/Vestrel_app.h"
#include "data/DataConn.h"
#include "encoding/AmountKeyFilter.h"
#include "encoding/CollectionRollup.h"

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

TMonthlyColl_forms::TMonthlyColl_forms(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("MonthlyColl_forms"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    setFixedSize(298, 38);

    sLabel1 = new QLabel(QStringLiteral("<b>Amount : </b>"), this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sEdit1 = new QLineEdit(this);
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    sEdit1->setFixedWidth(121);
    sLabel1->setBuddy(sEdit1);
    sButton1 = new QPushButton(QStringLiteral("Save"), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    // Enter saves nothing here: only the button does.
    sButton1->setAutoDefault(false);
    sButton1->setDefault(false);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->addWidget(sLabel1);
    row->addWidget(sEdit1);
    row->addWidget(sButton1);
    row->addStretch();
    setTabOrder(sEdit1, sButton1);
    sEdit1->setFocus();

    new AmountKeyFilter(sEdit1, nullptr);
    connect(sButton1, &QPushButton::clicked, this, &TMonthlyColl_forms::sButton1Click);
}

QString TMonthlyColl_forms::targetOffice() const {
    return officeid == QLatin1String("5") ? inofficeid : officeid;
}

TMonthlyColl_forms::ModalRunner TMonthlyColl_forms::setModalRunner(ModalRunner runner) {
    return std::exchange(modalRunner(), std::move(runner));
}

void TMonthlyColl_forms::ShowModal() {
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
    sEdit1->setText(op_amount);
}

void TMonthlyColl_forms::sButton1Click() {
    const QString amount = sEdit1->text();
    if (!AcceptAmountText(amount))
        return;
    const QString office = targetOffice();
    const QString user = userid;
    const QString month = months;
    const bool insert = op_stat == QLatin1String("save");
    const SqlParams params{{QStringLiteral("amount"), amount},
                           {QStringLiteral("office"), office},
                           {QStringLiteral("user"), user},
                           {QStringLiteral("months"), month}};
    DataCon->UniConnection1().transaction([&] {
        if (insert) {
            DataCon->TempQuery5->exec(
                QStringLiteral("Insert into op_collection(coll_descrip,amounts,officeid,"
                               "end_userid,dates,date_encode) values('Monthly',:amount,:office,"
                               ":user,:months,now())"),
                params);
        } else {
            // Only the "Monthly" row: a daily row dated on the first of the month keeps its amount.
            DataCon->TempQuery5->exec(
                QStringLiteral("Update op_collection set amounts = :amount,end_userid = :user,"
                               "date_encode = now() where officeid = :office and dates = :months "
                               "and coll_descrip ilike 'monthly'"),
                params);
        }
        RollUpCollections(office, month, user);
    });
    DataCon->Collections_office->refresh();
    close();
}
