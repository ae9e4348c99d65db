/*
 * Builds the daily collection strip, a caption line over an amount box with save and delete glyph
 * buttons, and ties it to the collection store. editDay copies the entry into the public fields,
 * sets the caption and pops the strip up; FormShow then fills the amount box and parses the day.
 * store() writes an amount under the entry's office, category and day and emits saved, while the
 * delete button asks first, then removes and emits removed. Both writes carry userid.
 */
#include "encoding/Daily_opForm.h"

#include "data/DataConn.h"
#include "encoding/AmountKeyFilter.h"
#include "encoding/CollectionStore.h"
#include "encoding/EncodingGlyphs.h"
#include "encoding/EntryMonths.h"
#include "widgets/Shell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

// Stays null until CreateDaily_opForms builds the single instance.
TDaily_opForms* Daily_opForms = nullptr;

TDaily_opForms::TDaily_opForms(TDataCon& data, QWidget* parent) : AmountPopup(parent), data_(data) {
    setObjectName(QStringLiteral("Daily_opForms"));
    setWindowTitle(QStringLiteral("Daily_opForms"));
    resize(320, 84);

    sCaption = new QLabel(this);
    sCaption->setObjectName(QStringLiteral("sCaption"));
    // Plain text, so a category description holding markup characters shows as stored.
    sCaption->setTextFormat(Qt::PlainText);

    sLabel1 = new QLabel(QStringLiteral("<b>Amount : </b>"), this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sEdit1 = new QLineEdit(this);
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    sEdit1->setFixedWidth(121);
    sLabel1->setBuddy(sEdit1);
    setAmountBox(sEdit1);
    sSpeedButton1 = GlyphButton(QStringLiteral("sSpeedButton1"), GlyphPencil, this);
    sSpeedButton1->setToolTip(tr("Save"));
    sSpeedButton2 = GlyphButton(QStringLiteral("sSpeedButton2"), GlyphTrash, this);
    sSpeedButton2->setToolTip(tr("Delete"));

    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(6, 4, 6, 4);
    lines->setSpacing(3);
    lines->addWidget(sCaption);
    auto* row = new QHBoxLayout();
    lines->addLayout(row);
    row->setSpacing(3);
    row->addWidget(sLabel1);
    row->addWidget(sEdit1);
    row->addWidget(sSpeedButton1);
    row->addWidget(sSpeedButton2);
    row->addStretch();
    setTabOrder(sEdit1, sSpeedButton1);
    setTabOrder(sSpeedButton1, sSpeedButton2);

    // The key filter on the amount box calls the base's saveOnEnter through this callback.
    new AmountKeyFilter(sEdit1, [this] { saveOnEnter(); });
    connect(sSpeedButton1, &QToolButton::clicked, this, &TDaily_opForms::sSpeedButton1Click);
    connect(sSpeedButton2, &QToolButton::clicked, this, &TDaily_opForms::sSpeedButton2Click);
}

void TDaily_opForms::editDay(const DailyEntry& entry, const QPoint& where) {
    office = entry.office;
    dates = entry.day;
    descpri = entry.category;
    amount_op = entry.stored;
    // What the amount is saved as: the category and the day.
    sCaption->setText(descpri + QStringLiteral(" \u2014 ") + EntryDayText(dates));
    // The border is dropped only while it is still there, so later popups do not shrink the strip
    // by another 28 px.
    if (hasBorder())
        removeBorder();
    popupAt(where);
}

void TDaily_opForms::FormShow() {
    // After a refused amount the strip comes back with what the clerk typed.
    sEdit1->setText(textToShow());
    // a stored amount is selected, so typing replaces it
    sEdit1->selectAll();
    // dt is a null date when dates is not in yyyy-MM-dd form.
    dt = QDate::fromString(dates, QStringLiteral("yyyy-MM-dd"));
}

void TDaily_opForms::sSpeedButton1Click() {
    save();
}

void TDaily_opForms::store(const QString& amount) {
    CollectionStore::saveDaily(data_, office, descpri, dates, amount, userid);
    emit saved();
}

void TDaily_opForms::sSpeedButton2Click() {
    // With no stored amount there is nothing to delete, so no question is asked.
    if (amount_op.isEmpty())
        return;
    askAndRemove(descpri, EntryDayText(dates), [this] {
        CollectionStore::deleteDaily(data_, office, descpri, dates, userid);
        emit removed();
    });
}

QString TDaily_opForms::entryName() const {
    return descpri;
}
