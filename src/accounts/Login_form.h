#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class TDataCon;

class QFrame;
class QLineEdit;
class QPushButton;
class QToolButton;

// The login window, the gate to the program: one live session per account, and the role
// visibility of the ribbon buttons. Application-modal and borderless; "X", or closing the window
// without a login, ends the program at once.
class TLogin_forms : public QDialog {
    Q_OBJECT
public:
    explicit TLogin_forms(TDataCon& data, QWidget* owner = nullptr);
    ~TLogin_forms() override;

    QToolButton* sSpeedButton1;
    QLineEdit* sEdit1;
    QLineEdit* sEdit2;
    QPushButton* sButton1;
    QFrame* sPanel1;
    QPushButton* sButton2;

    // The log-in attempt with the typed name and password, untrimmed.
    void login(const QString& username, const QString& passwords);
    bool accepted() const { return accepted_; }

    // Runs once, right after the window's first paint has gone to the screen.
    std::function<void()> afterFirstPaint;

signals:
    // A login was accepted: the program works on the account's session from now on.
    void loggedIn();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void sButton1Click();
    void sButton2Click();
    void sSpeedButton1Click();
    // Closes the window without a login, as the program ends.
    void giveWay();
    static void endProgram();
    void runAfterFirstPaint();

    bool accepted_ = false;
    bool painted_ = false;
    bool quitting_ = false;

private:
    TDataCon& data_;
};

extern TLogin_forms* Login_forms;
