#pragma once

#include "accounts/AccountStore.h"
#include "shell/Vestrel_app.h"
#include "support/DataConFixture.h"
#include "widgets/Notifier.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QApplication>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

// Rows of the grid read in a failure as the texts they are.
inline void PrintTo(const QStringList& cells, std::ostream* os) {
    *os << '[' << cells.join(QStringLiteral(" | ")).toStdString() << ']';
}

// The data module logged in as the template's approver (office 5, account type 1), messages
// captured, a main window whose end of the program is counted. Roles are the server's, shared by
// every database of the run, so the tests act only on accounts they make themselves, each under
// a log-in name of its own.
class AccountAdminTest : public pgtest::DataConTest {
protected:
    static constexpr const char* Pw = "Requested-pass-1";

    void SetUp() override {
        DataConTest::SetUp();
        QApplication::setQuitOnLastWindowClosed(false);
        TMainForm::StartOptions o;
        o.data = DataCon;
        o.iniName = iniName();
        o.clockInterval = std::chrono::hours(1);
        o.terminate = [this] { ++terminations; };
        form = std::make_unique<TMainForm>(o);
        MainForm = form.get();
        pgtest::logIn(pgtest::ApproverLogin);
    }

    void TearDown() override {
        form.reset();
        MainForm = nullptr;
        DataConTest::TearDown();
    }

    // A sign-up request with password Pw, as the sign-up window stores it.
    int request(const std::string& login, int office, const std::string& first = "Nora",
                const std::string& last = "Diaz") {
        const std::string role = pgtest::accountRole(login);
        char* verifier = PQencryptPasswordConn(db().conn(), Pw, role.c_str(), "scram-sha-256");
        if (!verifier)
            throw std::runtime_error(PQerrorMessage(db().conn()));
        const std::string v = verifier;
        PQfreemem(verifier);
        db().rows("SELECT vestrel_sign_up($1, $2, $3, 'Cashier', $4::int, $5)",
                  {first, last, login, std::to_string(office), v});
        return std::stoi(
            db().scalar("SELECT end_userid::text FROM end_user WHERE usernames = $1", {login}));
    }

    // An approved account with the tests' account password.
    int approved(const std::string& login, int office) {
        return std::stoi(db().addAccount(login, office, 0, 0, "Ben", "Cruz"));
    }

    // Whether the server lets the account's role log in with this password now.
    bool canLogIn(const std::string& login, const std::string& password) {
        try {
            pgtest::connectAs(pgtest::accountRole(login), password, db().name());
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
    }

    // The account as the approver's list has it.
    static std::optional<AccountStore::Account> listed(int id) {
        for (const AccountStore::Account& a : AccountStore::list(*DataCon))
            if (a.id == id)
                return a;
        return std::nullopt;
    }

    // The data module works on the account's session from now on.
    static void logInWith(const std::string& login, const QString& password) {
        std::unique_ptr<PgSession> s = DataCon->openAccountSession(
            QString::fromStdString(pgtest::accountRole(login)), password);
        DataCon->adoptAccountSession(*s);
    }

    int terminations = 0;
    NotifierCapture messages;
    std::unique_ptr<TMainForm> form;
};
