#pragma once

#include <QString>

class QLabel;
class QStatusBar;
class QWidget;

// The main window's status bar: four panels of fixed widths, each showing its text cut to its
// width with an ellipsis, the whole text as tool tip and accessible name.
class StatusPanels {
public:
    static constexpr int Count = 4;

    // Makes the bar and its panels into `window`.
    QStatusBar* make(QWidget* window);
    // Out-of-range panels are ignored (set) or read as empty (text).
    void set(int panel, const QString& text);
    QString text(int panel) const;
    // Cuts every text to its panel again (after a change of the skin's font).
    void showAll();
    // A message over the panels (empty: the panels again), painted at once: the main thread may
    // be busy reconnecting to the database while it shows. From another thread it is passed on
    // to the bar's.
    void showMessageNow(const QString& message);

private:
    void show(int panel);

    QStatusBar* bar_ = nullptr;
    QLabel* labels_[Count] = {};
    QString texts_[Count];
};
