#pragma once

#include <QDialog>

class QTimer;

// A small "Please Wait" window with a turning arc. Kept for a long wait that may need it; no
// operation shows it today.
class Tloading_forms : public QDialog {
    Q_OBJECT
public:
    explicit Tloading_forms(QWidget* owner = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QTimer* spin_;
    int angle_ = 0;
};
