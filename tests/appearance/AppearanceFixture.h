#pragma once

#include "appearance/Scaling.h"
#include "appearance/SkinManager.h"
#include "data/ChangeAccount.h"
#include "data/DataConn.h"
#include "encoding/Daily_opForm.h"
#include "encoding/MonthExp_Form.h"
#include "shell/Vestrel_app.h"
#include "support/DataConFixture.h"
#include "widgets/Notifier.h"

#include <QApplication>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace looktest {

// The user is office 5's clerk (the office with the most controls on its screens), the main
// window is open with its ribbon, and the two amount windows exist as at program start. Skin and
// scaling changes reach the whole application and are undone afterwards.
class AppearanceTest : public pgtest::DataConTest {
protected:
    void SetUp() override {
        DataConTest::SetUp();
        db().admin().exec("TRUNCATE op_collection, op_transation, op_category RESTART IDENTITY;");
        // office 5's account approves accounts too, so every window of the program opens
        pgtest::replaceAccounts(db(), {pgtest::Clerk4Account, {51, "central@example.org", 5, 1}});
        db().admin().exec("INSERT INTO op_category (descriptions, officeid, end_userid) VALUES "
                          "('TABLES', 4, 41), ('Parking', 5, 51);");
        logIn("51", "5");
        palette_ = qApp->palette();
        font_ = qApp->font();
        sheet_ = qApp->styleSheet();
        QApplication::setQuitOnLastWindowClosed(false);
        TMainForm::StartOptions options;
        options.data = DataCon;
        options.iniName = dir_.filePath("System_Control.ini");
        options.terminate = [] {};
        options.clockInterval = std::chrono::hours(1);
        form = std::make_unique<TMainForm>(options);
        MainForm = form.get();
        form->showRibbon();
        Daily_opForms = new TDaily_opForms(*DataCon);
        MonthExp_Forms = new TMonthExp_Forms(*DataCon);
    }

    void TearDown() override {
        Scaling::setPixelsPerInch(96);
        delete Daily_opForms;
        Daily_opForms = nullptr;
        delete MonthExp_Forms;
        MonthExp_Forms = nullptr;
        form.reset();
        MainForm = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qApp->setStyleSheet(sheet_);
        qApp->setPalette(palette_);
        qApp->setFont(font_);
        userid.clear();
        officeid.clear();
        ChangeAccount::set({});
        DataConTest::TearDown();
    }

    // The program logs in as the account: its own session from now on.
    static void logIn(const char* user, const char* office) {
        const pgtest::LoggedIn in = pgtest::logInAs(QString::fromLatin1(user));
        userid = in.userid;
        officeid = in.officeid;
        EXPECT_EQ(officeid, QString::fromLatin1(office));
    }

    // A custom pixels-per-inch value chosen the way the scaling pop-up sets it.
    void setPixelsPerInch(int ppi) {
        form->sSkinManager1->customPixelsPerInch = ppi;
        form->sSkinManager1->scaleMode = SkinManager::ScaleMode::CustomPpi;
        form->applyScaling();
    }

    std::unique_ptr<TMainForm> form;
    NotifierCapture messages;

private:
    QTemporaryDir dir_;
    QPalette palette_;
    QFont font_;
    QString sheet_;
};

} // namespace looktest
