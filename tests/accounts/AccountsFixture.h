#pragma once

#include "shell/Vestrel_app.h"
#include "support/DataConFixture.h"
#include "widgets/Notifier.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QToolButton>

#include <memory>
#include <ostream>
#include <string>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const NotifierMessage& m, std::ostream* os) {
    *os << "{" << m.text.toStdString() << " | " << m.caption.toStdString() << " | "
        << static_cast<int>(m.icon) << "}";
}

// A connected data module on a database of the group's own, a main window with its ribbon still
// locked, message boxes captured and the end of the program counted instead of done. Every test
// starts with no accounts and no published versions.
class AccountsTest : public pgtest::DataConTest {
protected:
    void SetUp() override {
        DataConTest::SetUp();
        QApplication::setQuitOnLastWindowClosed(false);
        db().admin().exec("DELETE FROM end_user; DELETE FROM ops_update;");
        userid.clear();
        officeid.clear();
        pid.clear();
        newMainForm();
    }

    // A fresh main window, its ribbon locked and every button in its initial state.
    void newMainForm() {
        TMainForm::StartOptions o;
        o.data = DataCon;
        o.iniName = iniName();
        o.clockInterval = std::chrono::hours(1);
        o.terminate = [this] { ++terminations; };
        form = std::make_unique<TMainForm>(o);
        MainForm = form.get();
    }

    void TearDown() override {
        form.reset();
        MainForm = nullptr;
        DataConTest::TearDown();
    }

    // An approved account as the administrator makes it, with its role and `password`.
    std::string addAccount(const std::string& username, const std::string& password, int office = 1,
                           const std::string& endType = "", const std::string& first = "Ana",
                           const std::string& last = "Reyes") {
        const std::string id = db().scalar(
            "SELECT vestrel_create_account($1, $2, $3, '', $4::int, coalesce(nullif($5, '')::int, "
            "0), $6)::text",
            {username, first, last, std::to_string(office), endType, password});
        // an account made without a type keeps none, as a sign-up's does
        if (endType.empty())
            db().admin().exec("UPDATE end_user SET end_type = NULL WHERE end_userid = " + id);
        return id;
    }

    std::string column(const std::string& col, const std::string& id) {
        return db().scalar("SELECT " + col + "::text FROM end_user WHERE end_userid = $1::int",
                           {id});
    }

    // Windows closed with WA_DeleteOnClose go now rather than at the next event loop.
    static void flushDeletes() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool ribbonShown() const { return !MainWindow()->sPageControl1->isHidden(); }
    bool buttonShown(const char* name) const {
        return !MainForm->speedButton(QString::fromLatin1(name))->isHidden();
    }

    int terminations = 0;
    NotifierCapture messages;
    std::unique_ptr<TMainForm> form;
};
