/*
 * Asks for a reason to return or reopen a month. It can also ask for the day until which a
 * reopened month stays open. OK is enabled only while the trimmed reason is not empty. reason()
 * and until() give the answers. The static ask runs the dialog modally and copies both answers
 * into an Answer. Tests can replace it.
 */
#include "encoding/MonthDecision_form.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TMonthDecision_forms::TMonthDecision_forms(const QString& title, const QString& question,
                                           bool withUntil, const QDate& firstDay, QWidget* owner)
    : QDialog(owner) {
    setObjectName(QStringLiteral("MonthDecision_forms"));
    setWindowTitle(title);

    auto* text = new QLabel(question, this);
    text->setWordWrap(true);
    sEdit1 = new QLineEdit(this);
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    // At most 500 characters are accepted.
    sEdit1->setMaxLength(500);
    sEdit1->setPlaceholderText(tr("Why (the office sees this)"));

    sCheckBox1 = new QCheckBox(tr("Until"), this);
    sCheckBox1->setObjectName(QStringLiteral("sCheckBox1"));
    // Starts one day after firstDay and cannot go below firstDay. It stays disabled until the
    // "Until" box is ticked.
    sDateEdit1 = new QDateEdit(firstDay.addDays(1), this);
    sDateEdit1->setObjectName(QStringLiteral("sDateEdit1"));
    sDateEdit1->setCalendarPopup(true);
    sDateEdit1->setMinimumDate(firstDay);
    sDateEdit1->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
    sDateEdit1->setEnabled(false);
    auto* untilRow = new QHBoxLayout;
    untilRow->addWidget(sCheckBox1);
    untilRow->addWidget(sDateEdit1);
    untilRow->addWidget(new QLabel(tr("then it closes again by itself"), this), 1);

    auto* form = new QFormLayout;
    form->addRow(tr("Reason :"), sEdit1);
    // Without withUntil the box is hidden and never ticked, so until() returns empty.
    if (withUntil)
        form->addRow(QString(), untilRow);
    else {
        sCheckBox1->hide();
        sDateEdit1->hide();
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK is taken from the button box so it can stay disabled until a reason is typed.
    sButton1 = buttons->button(QDialogButtonBox::Ok);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(440);

    // Trimmed, so spaces alone do not enable OK.
    connect(sEdit1, &QLineEdit::textChanged, this,
            [this](const QString& t) { sButton1->setEnabled(!t.trimmed().isEmpty()); });
    connect(sCheckBox1, &QCheckBox::toggled, sDateEdit1, &QWidget::setEnabled);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString TMonthDecision_forms::reason() const {
    return sEdit1->text().trimmed();
}

QString TMonthDecision_forms::until() const {
    // Empty when the box is unticked, even if a date was picked before.
    return sCheckBox1->isChecked() ? sDateEdit1->date().toString(Qt::ISODate) : QString();
}

// The default asker. answer must point to an Answer, and it is written only on OK; on cancel it
// stays as it was.
TMonthDecision_forms::Asker TMonthDecision_forms::ask = [](const QString& title,
                                                           const QString& question, bool withUntil,
                                                           const QDate& firstDay, Answer* answer) {
    // Built with no owner.
    TMonthDecision_forms dialog(title, question, withUntil, firstDay);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    answer->reason = dialog.reason();
    answer->until = dialog.until();
    return true;
};
