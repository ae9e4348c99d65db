#pragma once

#include "data/DataConn.h"
#include "shell/Vestrel_app.h"
#include "widgets/DSiWin32_own.h"
#include "widgets/Notifier.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A main window on a configuration file of its own in a temporary folder, with message boxes
// captured, the end of the program counted instead of done, and power commands recorded (as on
// a system where they would run).
class MainFormTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        iniPath = dir_.filePath("System_Control.ini");
        QApplication::setQuitOnLastWindowClosed(false);
        // a window's skin reaches the whole application: each test leaves it as it found it
        sheetBefore_ = qApp->styleSheet();
        savedRunners_ = DSiPowerCommandRunners();
        DSiPowerCommandRunners().windowsVersion = [] { return std::uint8_t{19}; };
        DSiPowerCommandRunners().execute = [this](const QString& cmd) {
            powerCommands.push_back(cmd);
            return 0U;
        };
    }

    void TearDown() override {
        form.reset();
        qApp->setStyleSheet(sheetBefore_);
        DSiPowerCommandRunners() = savedRunners_;
    }

    TMainForm::StartOptions options() {
        TMainForm::StartOptions o;
        o.data = DataCon;
        o.iniName = iniPath;
        o.clockInterval = clockInterval;
        o.terminate = [this] { ++terminations; };
        return o;
    }

    TMainForm& createForm() {
        form = std::make_unique<TMainForm>(options());
        MainForm = form.get();
        return *form;
    }

    void writeIni(const QByteArray& text) {
        QFile f(iniPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    QByteArray readIni() {
        QFile f(iniPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString iniPath;
    std::chrono::milliseconds clockInterval{std::chrono::hours(1)};
    int terminations = 0;
    std::vector<QString> powerCommands;
    NotifierCapture messages;
    std::unique_ptr<TMainForm> form;

private:
    QString sheetBefore_;
    QTemporaryDir dir_;
    PowerCommandRunners savedRunners_;
};
