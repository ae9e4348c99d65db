/*
 * Builds a status bar of Count fixed-width labels and keeps each panel's full text apart from what
 * its label shows, so the text can be cut again whenever font metrics change. set stores a text
 * and shows it, showAll shows every panel again, and showMessageNow lays a temporary message over
 * the panels, moving to the bar's thread first when needed. make must run before the other
 * methods, because show uses labels_.
 */
#include "shell/StatusPanels.h"

#include <QLabel>
#include <QStatusBar>
#include <QThread>

QStatusBar* StatusPanels::make(QWidget* window) {
    auto* bar = new QStatusBar(window);
    bar_ = bar;
    bar->setObjectName(QStringLiteral("sStatusBar1"));
    bar->setFixedHeight(23);
    // One width in pixels per panel; the array is sized by Count, so a new panel needs a width
    // here.
    const int widths[Count] = {220, 250, 150, 150};
    for (int i = 0; i < Count; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("sStatusBar1Panel%1").arg(i));
        panel->setFixedWidth(widths[i]);
        bar->addWidget(panel);
        labels_[i] = panel;
    }
    return bar;
}

void StatusPanels::set(int panel, const QString& text) {
    if (panel < 0 || panel >= Count)
        return;
    texts_[panel] = text;
    show(panel);
}

QString StatusPanels::text(int panel) const {
    return panel >= 0 && panel < Count ? texts_[panel] : QString();
}

void StatusPanels::showAll() {
    for (int i = 0; i < Count; ++i)
        show(i);
}

void StatusPanels::show(int panel) {
    // a text longer than its panel ends with an ellipsis; the whole text is the tool tip
    QLabel* label = labels_[panel];
    const QString& text = texts_[panel];
    const QMargins margins = label->contentsMargins();
    // Twelve pixels are kept free beyond the margins: a 220-wide label with margins of 2 and 2
    // leaves 204 for the text.
    const int room = label->width() - margins.left() - margins.right() - 12;
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, room);
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
    label->setAccessibleName(text);
}

void StatusPanels::showMessageNow(const QString& message) {
    if (!bar_)
        return;
    // Widgets are only touched on their own thread, so a call from another thread queues itself
    // again there. The lambda holds a copy of the message and this object must still exist when it
    // runs.
    if (QThread::currentThread() != bar_->thread()) {
        QMetaObject::invokeMethod(
            bar_, [this, message] { showMessageNow(message); }, Qt::QueuedConnection);
        return;
    }
    if (message.isEmpty())
        bar_->clearMessage();
    else
        bar_->showMessage(message);
    // repaint paints at once rather than scheduling a paint, so the message shows even while this
    // thread stays busy.
    bar_->repaint();
}
