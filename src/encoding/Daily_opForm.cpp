#include "encoding/Daily_opForm.h"

#include "app/Vestrel_app.h"
#include "data/DataConn.h"
#include "encoding/AmountKeyFilter.h"
#include "encoding/CollectionRollup.h"
#include "encoding/EncodingGlyphs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

TDaily_opForms* Daily_opForms = nullptr;

TDaily_opForms::TDaily_opForms(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Daily_opForms"));
    setWindowTitle(QStringLiteral("Daily_opForms"));
    resize(272, 60);

    sLabel1 = new QLabel(QStringLiteral("<b>Amount : </b>"), this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sEdit1 = new QLineEdit(this);
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    sEdit1->setFixedWidth(121);
    sLabel1->setBuddy(sEdit1);
    sSpeedButton1 = GlyphButton(QStringLiteral("sSpeedButton1"), GlyphPencil, this);
    sSpeedButton1->setToolTip(tr("Save"));
    sSpeedButton2 = GlyphButton(QStringLiteral("sSpeedButton2"), GlyphTrash, this);
    sSpeedButton2->setToolTip(tr("Delete"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(3);
    row->addWidget(sLabel1);
    row->addWidget(sEdit1);
    row->addWidget(sSpeedButton1);
    row->addWidget(sSpeedButton2);
    row->addStretch();
    setTabOrder(sEdit1, sSpeedButton1);
    setTabOrder(sSpeedButton1, sSpeedButton2);

    new AmountKeyFilter(sEdit1, [this] { sEdit1Enter(); });
    connect(sSpeedButton1, &QToolButton::clicked, this, &TDaily_opForms::sSpeedButton1Click);
    connect(sSpeedButton2, &QToolButton::clicked, this, &TDaily_opForms::sSpeedButton2Click);
}

void TDaily_opForms::removeBorder() {
    if (!hasBorder_)
        return;
    hasBorder_ = false;
    const QSize size(width() - 4, height() - 28);
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    resize(size);
}

void TDaily_opForms::popupAt(const QPoint& pos) {
    if (QWidget* other = QApplication::activePopupWidget(); other && other != this)
        other->close();
    if (!(windowFlags() & Qt::Popup) && !hasBorder_)
        setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    move(pos);
    show();
    activateWindow();
    sEdit1->setFocus();
}

void TDaily_opForms::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Without its window border the strip draws a hairline edge of its own, so it stands apart
    // from the grid it pops up over.
    if (!hasBorder_) {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TDaily_opForms::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TDaily_opForms::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

void TDaily_opForms::FormShow() {
    sEdit1->setText(amount_op);
    dt = QDate::fromString(dates, QStringLiteral("yyyy-MM-dd"));
}

void TDaily_opForms::FormClose() {
    amount_op.clear();
}

void TDaily_opForms::sEdit1Enter() {
    // Enter with an empty box only closes; a refused amount keeps the window open with its text.
    if (save())
        close();
}

void TDaily_opForms::sSpeedButton1Click() {
    save();
}

bool TDaily_opForms::save() {
    const QString amount = sEdit1->text();
    if (amount.isEmpty())
        return true;
    if (!AcceptAmountText(amount))
        return false;
    const QString office = officeid;
    const QString user = userid;
    const QString month = dt.toString(QStringLiteral("yyyy-MM-01"));
    const bool insert = amount_op.isEmpty();
    const SqlParams params{{QStringLiteral("descpri"), descpri},
                           {QStringLiteral("amount"), amount},
                           {QStringLiteral("office"), office},
                           {QStringLiteral("user"), user},
                           {QStringLiteral("dates"), dates}};
    DataCon->UniConnection1().transaction([&] {
        if (insert) {
            DataCon->TempQuery5->exec(
                QStringLiteral("Insert into op_collection(coll_descrip,amounts,officeid,"
                               "end_userid,dates,date_encode) values(:descpri,:amount,:office,"
                               ":user,:dates,now())"),
                params);
        } else {
            DataCon->TempQuery5->exec(
                QStringLiteral("UPDATE op_collection SET amounts = :amount ,end_userid = :user,"
                               "date_encode = now() WHERE coll_descrip = :descpri AND officeid = "
                               ":office AND dates = :dates"),
                params);
        }
        RollUpCollections(office, month, user);
    });
    DataCon->Collections_office->refresh();
    DataCon->Add_opList->refresh();
    close();
    return true;
}

void TDaily_opForms::sSpeedButton2Click() {
    if (amount_op.isEmpty())
        return;
    const QString office = officeid;
    const QString user = userid;
    const QString month = dt.toString(QStringLiteral("yyyy-MM-01"));
    DataCon->UniConnection1().transaction([&] {
        DataCon->TempQuery1->exec(
            QStringLiteral("Delete from op_collection where coll_descrip = :descpri AND officeid "
                           "= :office AND dates = :dates"),
            {{QStringLiteral("descpri"), descpri},
             {QStringLiteral("office"), office},
             {QStringLiteral("dates"), dates}});
        // The month's total follows the delete at once.
        RollUpCollections(office, month, user);
    });
    DataCon->Collections_office->refresh();
    DataCon->Add_opList->refresh();
    close();
}
