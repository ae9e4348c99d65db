/*
 * Exercises the sign-up window by typing into its fields with QTest, choosing an office by key
 * presses and clicking Sign Up. Each test then checks the count of end_user rows, the reason
 * label, the focus and the messages the fixture recorded. The fixture renames two offices to show
 * the upper-case list, and adds one account, so a count of 1 means nothing was saved. open()
 * stores the window in both the QPointer and the Signup_forms global and sends an activation,
 * because the office list refills whenever the window becomes active. LoggedSignup turns on the
 * server's statement log to check that the password never appears in it.
 */
#include "AccountsFixture.h"

#include "accounts/Login_form.h"
#include "accounts/SignupStore.h"
#include "accounts/Signup_form.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Each test gets one existing account and offices whose names differ in case from the list the
// window shows.
class Signup : public AccountsTest {
protected:
    void SetUp() override {
        AccountsTest::SetUp();
        // Office 1 stays mixed-case and office 4 becomes lower-case, so only the window's
        // upper-casing can make them match the list.
        db().admin().exec("UPDATE offices SET off_name = 'Treasury Office' WHERE officeid = 1;"
                          "UPDATE offices SET off_name = 'public market' WHERE officeid = 4;");
        // The account every count of 1 refers to, and the taken log-in name in the test below.
        addAccount("Maria.Santos@Office.ph", "maria-pass");
    }

    void TearDown() override {
        // window is a QPointer, so a window that freed itself leaves nothing to delete here.
        delete window.data();
        AccountsTest::TearDown();
    }

    TSignup_forms& open() {
        window = new TSignup_forms(*DataCon);
        // The global is checked later to read null once the window is freed.
        Signup_forms = window;
        window->show();
        // The window fills its office list on activation, so this fill happens before any test
        // reads the list.
        activate();
        return *window;
    }

    // The window becoming the active one again, after another had the focus.
    void activate() {
        // Deactivated first, so the activation that follows is a real change of state.
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(window.data(), &deactivate);
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(window.data(), &activate);
    }

    void chooseOffice(const QString& name) {
        QComboBox* list = window->sComboBox1;
        // The list holds upper-case text, so callers pass names in upper case.
        const int target = list->findText(name);
        ASSERT_GE(target, 0) << name.toStdString();
        // Down from no selection lands on the first item; each further Down moves one on.
        for (int i = 0; i <= target; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        ASSERT_EQ(list->currentIndex(), target);
    }

    // Types in field order: first name, last name, log-in name, password, position.
    void fill(const char* first, const char* last, const char* name, const char* password,
              const char* position) {
        QTest::keyClicks(window->sEdit1, first);
        QTest::keyClicks(window->sEdit2, last);
        QTest::keyClicks(window->sEdit3, name);
        QTest::keyClicks(window->sEdit4, password);
        QTest::keyClicks(window->sEdit5, position);
    }

    // The number of end_user rows, read from the database.
    int accounts() { return std::stoi(db().scalar("SELECT count(*) FROM end_user")); }

    QPointer<TSignup_forms> window;
};

TEST_F(Signup, OfficeListIsUpperCaseAndRefilledWithoutSelectionOnEveryActivation) {
    open();
    QStringList expected;
    // Expected list: every office name upper-cased and sorted, as the database sorts them.
    for (const auto& row : db().rows("SELECT upper(off_name) FROM offices ORDER BY 1"))
        expected << QString::fromStdString(row[0]);
    QStringList shown;
    for (int i = 0; i < window->sComboBox1->count(); ++i)
        shown << window->sComboBox1->itemText(i);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(window->sComboBox1->currentIndex(), -1);
    EXPECT_TRUE(window->isModal());

    // The upper-case text finds the office whatever its stored case.
    chooseOffice("PUBLIC MARKET");
    // The chosen office is kept as its id in text form.
    EXPECT_EQ(window->officeid, "4");

    // An office added while the window is open appears only after the next activation, which also
    // clears the choice.
    db().admin().exec("INSERT INTO offices VALUES (9, 'Assessor Office')");
    activate();
    EXPECT_TRUE(window->sComboBox1->findText("ASSESSOR OFFICE") >= 0);
    EXPECT_EQ(window->sComboBox1->currentIndex(), -1);

    // The office must be chosen again before "Sign Up" does anything.
    fill("Juan", "Cruz", "juan@office.ph", "pass-word", "Clerk");
    // Every value is given except the office, cleared by the activation above, so the click saves
    // nothing and the window stays.
    QTest::mouseClick(window->sButton1, Qt::LeftButton);
    EXPECT_EQ(accounts(), 1);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(Signup, SignUpSaysWhichRequiredValueIsMissingAndSavesNothing) {
    // Each case leaves one value out and names the reason text and the widget that should get the
    // focus.
    struct Case {
        const char* missing;
        const char *first, *last, *name, *password;
        bool office;
        const char* says;
        const char* focus;
    };
    const char* first = "Enter your first name.";
    const char* login = "Enter your mobile number or email: it is your log-in name.";
    // Blank text counts as missing; in the last case the two-letter password is never reported,
    // since the blank log-in name is caught first.
    const Case cases[] = {
        {"first name", "", "Cruz", "juan@office.ph", "pass-word", true, first, "sEdit1"},
        {"last name", "Juan", "", "juan@office.ph", "pass-word", true, "Enter your last name.",
         "sEdit2"},
        {"log-in name", "Juan", "Cruz", "", "pass-word", true, login, "sEdit3"},
        {"password", "Juan", "Cruz", "juan@office.ph", "", true, "Enter a new password.", "sEdit4"},
        {"office", "Juan", "Cruz", "juan@office.ph", "pass-word", false,
         "Choose your office from the list.", "sComboBox1"},
        {"first name of blanks", "  ", "Cruz", "juan@office.ph", "pass-word", true, first,
         "sEdit1"},
        {"log-in name of blanks", "Juan", "Cruz", "   ", "pw", true, login, "sEdit3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        // A fresh window per case, so no text from the previous case is carried over.
        delete window.data();
        open();
        fill(c.first, c.last, c.name, c.password, "Clerk");
        if (c.office)
            chooseOffice("TREASURY OFFICE");
        QTest::mouseClick(window->sButton1, Qt::LeftButton);
        EXPECT_EQ(accounts(), 1);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->ReasonLabel->text(), c.says);
        // The focus moves to the field that needs a value, given here by object name.
        EXPECT_EQ(window->focusWidget() ? window->focusWidget()->objectName() : QString(),
                  QString::fromLatin1(c.focus));
        // Missing values are told in the label alone, with no message box.
        EXPECT_TRUE(messages.messages().empty());
    }
}

// The one warning every NUL case must produce, with an empty second field.
const NotifierMessage NulRefused{
    "A field holds a NUL character, which cannot be saved. Please remove it and try again.", "",
    MessageIcon::Warning};

TEST_F(Signup, ATextWithANulCharacterIsRefusedWithAMessageNotCut) {
    const QString nul(QChar(u'\0'));
    // Pointers to members pick the first-name, log-in, password and position fields in turn.
    for (QLineEdit* TSignup_forms::*edit : {&TSignup_forms::sEdit1, &TSignup_forms::sEdit3,
                                            &TSignup_forms::sEdit4, &TSignup_forms::sEdit5}) {
        delete window.data();
        messages.clear();
        open();
        fill("Juan", "Cruz", "juan@office.ph", "pass-word", "Clerk");
        QLineEdit* target = window.data()->*edit;
        SCOPED_TRACE(target->objectName().toStdString());
        // Text follows the NUL, so a value cut at the NUL would differ from what was typed.
        const QString typed = target->text() + nul + QStringLiteral("more");
        target->setText(typed);
        // A NUL in the field does not disable Sign Up; the refusal comes on the click.
        EXPECT_TRUE(window->sButton1->isEnabled());
        chooseOffice("TREASURY OFFICE");
        QTest::mouseClick(window->sButton1, Qt::LeftButton);
        EXPECT_EQ(messages.messages(), std::vector<NotifierMessage>{NulRefused});
        EXPECT_EQ(accounts(), 1);
        EXPECT_TRUE(window->isVisible());
        // The field keeps everything typed, NUL included.
        EXPECT_EQ(target->text(), typed);
    }
    // The store refuses such an account itself, whoever calls it.
    EXPECT_THROW(
        SignupStore::insertAccount(*DataCon, {"Juan", "Cruz", "juan" + nul, "pw", "", "1"}),
        std::invalid_argument);
    EXPECT_THROW(
        SignupStore::insertAccount(*DataCon, {"Juan", " ", "juan@office.ph", "pw", "", "1"}),
        std::invalid_argument);
    EXPECT_EQ(accounts(), 1);
}

TEST_F(Signup, TakenLogInNameDisablesSignUpIgnoringCaseButLiterally) {
    open();
    // Nothing has been typed yet, so no name has been found taken.
    EXPECT_TRUE(window->sButton1->isEnabled()) << "enabled before the first change";
    struct Case {
        const char* name;
        bool taken;
    };
    // Matching ignores case but treats % and _ as plain characters, not as patterns; a trailing
    // space or a shorter name is a different name.
    const Case cases[] = {
        {"maria.santos@office.ph", true},
        {"MARIA.SANTOS@OFFICE.PH", true},
        {"Maria.Santos@Office.ph", true},
        {"%", false},
        {"Maria%", false},
        {"_aria.santos@office.ph", false},
        {"maria.santos@office.ph ", false},
        {"maria.santos", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->sEdit3->clear();
        QTest::keyClicks(window->sEdit3, c.name);
        EXPECT_EQ(window->sButton1->isEnabled(), !c.taken);
        // The reason label shows TakenText only for a taken name and is empty otherwise.
        EXPECT_EQ(window->ReasonLabel->text(), c.taken ? TSignup_forms::TakenText : QString());
    }

    // A disabled "Sign Up" saves nothing, even with every value given.
    window->sEdit3->clear();
    // A taken name in mixed case, with every other value given and the position left empty.
    fill("Maria", "Reyes", "MARIA.SANTOS@office.ph", "pass-word", "");
    chooseOffice("TREASURY OFFICE");
    QTest::mouseClick(window->sButton1, Qt::LeftButton);
    EXPECT_EQ(accounts(), 1);
}

TEST_F(Signup, APasswordTooShortOrEqualToTheLogInNameIsRefusedWithAMessage) {
    struct Case {
        const char* password;
        const char* says;
    } cases[] = {
        {"seven77", "at least 8 characters"},
        {"JUAN@office.ph", "must not be the log-in name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        delete window.data();
        messages.clear();
        open();
        fill("Juan", "Cruz", "juan@office.ph", c.password, "");
        chooseOffice("TREASURY OFFICE");
        QTest::mouseClick(window->sButton1, Qt::LeftButton);
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_TRUE(messages.messages()[0].text.contains(QLatin1String(c.says)))
            << messages.messages()[0].text.toStdString();
        EXPECT_TRUE(window->isVisible());
        // The window keeps the refused password so it can be corrected.
        EXPECT_EQ(window->sEdit4->text(), c.password) << "the typed password stays";
        EXPECT_EQ(accounts(), 1);
    }
}

// Sign Up only asks: the account waits for an approver, then logs in with its password.
TEST_F(Signup, TheRequestWaitsForAnApproverThenLogsIn) {
    open();
    // Apostrophes and a space in the saved values, which must reach the database unchanged.
    fill("Juan", "O'Brien", "juan@office.ph", "Pa'ss word", "");
    chooseOffice("PUBLIC MARKET");
    QTest::mouseClick(window->sButton1, Qt::LeftButton);
    // The window frees itself with deleteLater, so pending deletions are run before checking.
    flushDeletes();

    EXPECT_FALSE(window) << "the window is freed once saved";
    EXPECT_EQ(Signup_forms, nullptr);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.messages()[0].text.contains(QLatin1String("waits for approval")));
    // Columns: id, first name, last name, designation, office id, state, type and recorded
    // session, the last two as empty text when null.
    const pgtest::Rows rows =
        db().rows("SELECT end_userid::text, end_fname, end_lname, designation, officeid::text, "
                  "account_state, coalesce(end_type::text, ''), coalesce(status_up::text, '') "
                  "FROM end_user WHERE usernames = 'juan@office.ph'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "Juan");
    EXPECT_EQ(rows[0][2], "O'Brien");
    EXPECT_EQ(rows[0][4], "4");
    EXPECT_EQ(rows[0][5], "pending");
    EXPECT_EQ(rows[0][6], "") << "no account type";
    EXPECT_EQ(rows[0][7], "") << "no recorded session";
    // the server holds the password's verifier only
    EXPECT_EQ(db().scalar("SELECT left(rolpassword, 14) FROM pg_authid WHERE rolname = $1",
                          {pgtest::accountRole("juan@office.ph")}),
              "SCRAM-SHA-256$");

    // Each try uses a new log-in window, typed into and clicked like a user, then freed.
    auto logIn = [&] {
        messages.clear();
        QPointer<TLogin_forms> login = new TLogin_forms(*DataCon);
        login->show();
        QTest::keyClicks(login->sEdit1, "juan@office.ph");
        QTest::keyClicks(login->sEdit2, "Pa'ss word");
        QTest::mouseClick(login->sButton1, Qt::LeftButton);
        delete login.data();
    };
    // While pending, the log-in is refused with the same wait message and no ribbon.
    logIn();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.messages()[0].text.contains(QLatin1String("waits for approval")));
    EXPECT_FALSE(ribbonShown());

    // An approver account made in this test, whose role then decides the request through the
    // server function.
    addAccount("boss@office.ph", "boss-pass-1", 5, "1");
    pgtest::Session approver(
        pgtest::connectAs(pgtest::accountRole("boss@office.ph"), "boss-pass-1", db().name()));
    approver.exec("SELECT vestrel_decide_request(" + rows[0][0] + ", true)");
    logIn();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(ribbonShown());
    // The welcome text is the name in upper case, apostrophe kept.
    EXPECT_EQ(MainWindow()->statusText(1), "WELCOME : JUAN O'BRIEN");
    EXPECT_TRUE(buttonShown("sSpeedButton2")) << "an ordinary user of an office";
    EXPECT_FALSE(buttonShown("sSpeedButton6"));
}

// Every statement of the program's connection goes to the server's log with its values, as
// where an administrator logs statements.
class LoggedSignup : public Signup {
public:
    // Both settings are set on the database, so only sessions opened afterwards log every
    // statement with full-length parameter values.
    static void SetUpTestSuite() {
        Signup::SetUpTestSuite();
        db().admin().exec("ALTER DATABASE " + db().name() + " SET log_statement = 'all';" +
                          "ALTER DATABASE " + db().name() + " SET log_parameter_max_length = -1;");
    }
};

TEST_F(LoggedSignup, ThePasswordNeverReachesTheServer) {
    // a new session takes the database's log settings
    DataCon->UniConnection1().close();
    DataCon->connectStep(iniName());
    const std::string secret = "Never-Logged-4417";
    const QString log = QString::fromStdString(pgtest::server().host + "/server.log");
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << log.toStdString();
    // Only what is written after this offset is read, so older log lines do not count.
    const qint64 from = file.size();

    open();
    fill("Lena", "Cruz", "lena@office.ph", secret.c_str(), "");
    chooseOffice("TREASURY OFFICE");
    QTest::mouseClick(window->sButton1, Qt::LeftButton);
    // The account is saved before the log is read.
    ASSERT_EQ(db().scalar("SELECT count(*) FROM end_user WHERE usernames = 'lena@office.ph'"), "1");

    ASSERT_TRUE(file.seek(from));
    const QByteArray written = file.readAll();
    // the log does hold the request and its values...
    EXPECT_TRUE(written.contains("vestrel_sign_up")) << written.constData();
    EXPECT_TRUE(written.contains("'lena@office.ph'")) << written.constData();
    // ...but never the password
    EXPECT_FALSE(written.contains(secret.c_str())) << written.constData();
}

TEST_F(Signup, ClosingFreesTheWindowSoTheNextOneStartsEmpty) {
    open();
    QTest::keyClicks(window->sEdit1, "Juan");
    // Closing frees the window: no row is saved and the half-typed name is gone with it.
    window->close();
    flushDeletes();
    EXPECT_FALSE(window);
    EXPECT_EQ(Signup_forms, nullptr);
    EXPECT_EQ(accounts(), 1);
}

} // namespace
