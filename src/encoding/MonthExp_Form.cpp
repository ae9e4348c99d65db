/*
 * Pop-up for one expense item's amount in one month. A single instance is reused. editMonth()
 * loads an entry into the public fields and sizes the window for two or three classification
 * lines. It moves the amount row to match, then pops up at the given point. Saving goes through
 * AmountPopup into store(), which writes through ExpenseStore and emits saved(). The waste bin
 * asks first, then removes and emits removed().
 */
#include "encoding/MonthExp_Form.h"

#include "appearance/Scaling.h"
#include "data/AmountFormat.h"
#include "data/DataConn.h"
#include "encoding/AmountKeyFilter.h"
#include "encoding/EncodingGlyphs.h"
#include "encoding/EntryMonths.h"
#include "encoding/ExpenseStore.h"
#include "widgets/Notifier.h"
#include "widgets/Shell.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>

// Null until it is created at start-up.
TMonthExp_Forms* MonthExp_Forms = nullptr;

namespace {

// The designed client area; the bordered window is 4 px wider, 383.
constexpr int ClientWidth = 379;
constexpr int ClientHeight = 108;
constexpr int DesignRowTop = 77;

// Height of the window, and the top of its amount row, for an item with or without a third
// classification level.
constexpr int ThreeLevelHeight = 130;
constexpr int TwoLevelHeight = 100;
constexpr int ThreeLevelRowTop = 88;
// 5 below where the third line would be
constexpr int TwoLevelRowTop = 51;

// Each label reaches to 8 px from the right edge; for example, left 24 gives a width of 379 - 24 -
// 8 = 347. Its placeholder text is replaced by editMonth().
QLabel* classificationLabel(const QString& name, int left, int top, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("sLabel1"), parent);
    label->setObjectName(name);
    label->setGeometry(left, top, ClientWidth - left - 8, 17);
    return label;
}

} // namespace

TMonthExp_Forms::TMonthExp_Forms(TDataCon& data, QWidget* parent)
    : AmountPopup(parent), data_(data) {
    setObjectName(QStringLiteral("MonthExp_Forms"));
    setWindowTitle(QStringLiteral("MonthExp_Forms"));
    resize(ClientWidth + 4, ClientHeight);

    // A stepped tree: each level indented further than the one above it.
    sLabel1 = classificationLabel(QStringLiteral("sLabel1"), 8, 8, this);
    sLabel2 = classificationLabel(QStringLiteral("sLabel2"), 24, 27, this);
    sLabel3 = classificationLabel(QStringLiteral("sLabel3"), 40, 46, this);
    // the month the amount is saved for, at the top right beside the main group
    sMonth = new QLabel(this);
    sMonth->setObjectName(QStringLiteral("sMonth"));
    // Starts at 379 - 128 = 251 and is 120 wide, so it ends 8 px from the right edge.
    sMonth->setGeometry(ClientWidth - 128, 8, 120, 17);
    sMonth->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = sMonth->font();
    bold.setBold(true);
    sMonth->setFont(bold);
    // Narrows the main group from 363 to 239, so it ends at 247, 4 px left of sMonth at 251.
    sLabel1->resize(sLabel1->width() - 124, sLabel1->height());

    sEdit1Label = new QLabel(QStringLiteral("<b>Amount : </b>"), this);
    sEdit1Label->setObjectName(QStringLiteral("sEdit1Label"));
    sEdit1 = new QLineEdit(this);
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    sEdit1Label->setBuddy(sEdit1);
    setAmountBox(sEdit1);
    sSpeedButton1 = GlyphButton(QStringLiteral("sSpeedButton1"), GlyphPencil, this);
    sSpeedButton1->setToolTip(tr("Save"));
    sSpeedButton2 = GlyphButton(QStringLiteral("sSpeedButton2"), GlyphTrash, this);
    sSpeedButton2->setToolTip(tr("Remove the month's amount"));
    // The row's place before any entry; editMonth() moves it for two or three lines.
    setAmountRowTop(DesignRowTop);
    setTabOrder(sEdit1, sSpeedButton1);
    setTabOrder(sSpeedButton1, sSpeedButton2);

    // Enter in the amount box saves through saveOnEnter().
    new AmountKeyFilter(sEdit1, [this] { saveOnEnter(); });
    connect(sSpeedButton1, &QToolButton::clicked, this, &TMonthExp_Forms::sSpeedButton1Click);
    connect(sSpeedButton2, &QToolButton::clicked, this, &TMonthExp_Forms::sSpeedButton2Click);
}

void TMonthExp_Forms::setAmountRowTop(int designTop) {
    // The row's sizes follow the scale, but the label's left edge stays at 8.
    const int top = Scaling::scaled(designTop);
    const int editLeft = Scaling::scaled(82);
    const int editWidth = Scaling::scaled(161);
    const int rowHeight = Scaling::scaled(21);
    sEdit1Label->setGeometry(8, top, editLeft - 10, rowHeight);
    sEdit1Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sEdit1->setGeometry(editLeft, top, editWidth, rowHeight);
    // The save button sits 4 px right of the box, and the remove button 3 px right of the save
    // button.
    sSpeedButton1->move(editLeft + editWidth + Scaling::scaled(4), top);
    sSpeedButton2->move(sSpeedButton1->geometry().right() + Scaling::scaled(3), top);
}

void TMonthExp_Forms::editMonth(const MonthEntry& entry, const QPoint& where) {
    sLabel1->setText(entry.levels[0]);
    sLabel2->setText(entry.levels[1]);
    sLabel3->setText(entry.levels[2]);
    // Three levels make the window taller and move the row below sLabel3; two levels hide sLabel3
    // and move the row up.
    if (entry.threeLevels) {
        resize(width(), Scaling::scaled(ThreeLevelHeight));
        sLabel3->show();
        setAmountRowTop(ThreeLevelRowTop);
    } else {
        resize(width(), Scaling::scaled(TwoLevelHeight));
        sLabel3->hide();
        setAmountRowTop(TwoLevelRowTop);
    }
    office = entry.office;
    dates = entry.month;
    ids = entry.item;
    descpri = entry.description;
    // An empty stored amount is what stops the remove button in sSpeedButton2Click().
    amount_op = entry.stored;
    sMonth->setText(EntryMonthText(dates));
    // The border is dropped only on first use, so the window narrows by 4 px only once.
    if (hasBorder())
        removeBorder();
    popupAt(where);
}

void TMonthExp_Forms::FormShow() {
    // After a refused amount the window comes back with what the clerk typed.
    sEdit1->setText(textToShow());
    sEdit1->selectAll();
}

void TMonthExp_Forms::sSpeedButton1Click() {
    save();
}

void TMonthExp_Forms::store(const QString& amount) {
    // Writes the typed amount as the item's amount of the month; saved() lets the frame read its
    // data again.
    ExpenseStore::saveAmount(data_, office, ids, descpri, dates, amount, userid);
    emit saved();
}

void TMonthExp_Forms::sSpeedButton2Click() {
    // With no stored amount there is nothing to remove, and no question is asked.
    if (amount_op.isEmpty())
        return;
    // The removal and removed() are passed as a callback to askAndRemove, along with the
    // description and the month's text.
    askAndRemove(descpri, EntryMonthText(dates), [this] {
        ExpenseStore::removeAmount(data_, office, ids, dates);
        emit removed();
    });
}

QString TMonthExp_Forms::entryName() const {
    // The item's description is the name given to AmountPopup.
    return descpri;
}
