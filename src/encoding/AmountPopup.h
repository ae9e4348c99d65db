#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class DbError;
class QLineEdit;

// What a clerk is told when a save or removal of an amount failed, in plain words by the
// server's SQLSTATE: a closed month, an entry removed meanwhile, an amount or total too large, a
// lost connection, a wait that timed out. The server's own text is never shown; an unforeseen
// failure names its SQLSTATE for the administrator. `what` names the amount's entry (a category
// or an item).
QString SaveFailureText(const DbError& error, const QString& what);

// The question before an amount is removed: "Remove the amount of WHAT (AMOUNT) for WHEN?".
QString RemoveQuestionText(const QString& what, const QString& amount, const QString& when);

// The common ground of the entry windows popped up at the mouse (the daily collection strip and
// the monthly expense window): one instance each for the whole run, designed with a window border
// that the first use removes, an amount box pre-filled from `amount_op`, signals that say what
// was written, and a way through a message box. A message box takes the activation from a Qt
// pop-up, which then closes (and empties `amount_op`); hold() before the box and giveBack() after
// it return the window to the clerk as it was, typed text included.
class AmountPopup : public QWidget {
    Q_OBJECT
public:
    QString amount_op; // the stored amount of what the window edits; emptied on every close

    bool hasBorder() const { return hasBorder_; }

    // Pops the window up with its top left corner at `pos` (a global position), moved in where
    // it would reach past an edge of the screen, closing any other pop-up first. A click
    // outside or Escape closes it; the focus then goes back to where it was.
    void popupAt(const QPoint& pos);

signals:
    // An amount was stored, or the stored one removed; whoever shows it reads it again.
    void saved();
    void removed();

protected:
    explicit AmountPopup(QWidget* parent);

    // The amount box, focused on every pop-up; set once by the window.
    void setAmountBox(QLineEdit* box) { box_ = box; }

    // Makes the window the borderless pop-up it is used as: 4 px narrower and `lowerBy` px lower.
    void dropBorder(int lowerBy);

    struct Held {
        QString stored;
        QString typed;
        QPoint at;
    };
    Held hold(const QString& typed) const;
    void giveBack(const Held& held);

    // What the amount box shows when the window is shown: the typed text after a refused amount,
    // `amount_op` otherwise.
    QString textToShow();

    // Saves what the amount box holds: nothing typed, nothing done; an amount is stored (store())
    // and the window closes; anything else is refused with a message, and the window comes back
    // with the typed text. A save the database refuses or cannot finish is told in plain words
    // (SaveFailureText) and the window comes back with the typed text too. Returns false when
    // the window must stay open.
    bool save();
    // The waste bin: asks RemoveQuestionText (No is the default); on Yes runs `remove` and
    // closes; on No, or when the removal failed, the window comes back as it was.
    void askAndRemove(const QString& what, const QString& when,
                      const std::function<void()>& remove);
    // Names the entry in failure messages.
    virtual QString entryName() const = 0;
    // Enter in the amount box: saves, and closes also when nothing was typed.
    void saveOnEnter();
    // Writes `amount`, an amount text, and says so (saved()).
    virtual void store(const QString& amount) = 0;

    virtual void FormShow() = 0;
    void FormClose();

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLineEdit* box_ = nullptr;
    bool hasBorder_ = true;
    QString typedBack_;             // shown instead of amount_op on the next show; null when none
    QPointer<QWidget> returnFocus_; // had the focus before the pop-up; gets it back on close
};
