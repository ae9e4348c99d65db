/*
 * Runs the built vestrel-report program as a separate process and checks its exit codes, its error
 * text and the text of the PDFs it writes. Each test seeds rows through the ReportsTest fixture,
 * then calls run, which adds an office-4 clerk's login and the account password unless the
 * arguments name another account. It then reads the PDF back with pdfText. Every PDF is written
 * into the fixture's own temporary directory.
 */
#include "ReportsFixture.h"

#include <QFile>

using namespace reptest;

namespace {

// The path is fixed at build time from VESTREL_BINARY_DIR, so the test runs the program built
// alongside it and not one found on PATH.
const QString Tool = QStringLiteral(VESTREL_BINARY_DIR "/bin/vestrel-report");

struct ToolRun {
    // Stays -1 when the process did not exit normally, so a crash never matches an expected code
    // of 0, 1 or 2.
    int code = -1;
    QString out, err;
};

// As an office-4 clerk, with the password in the environment.
ToolRun run(QStringList args) {
    // A caller's own --account wins; the clerk's login is appended only when none is given.
    if (!args.contains("--account"))
        args << "--account" << pgtest::Clerk4Account.login;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password reaches the tool only through this variable, added to a copy of the test's own
    // environment.
    env.insert("VESTREL_ACCOUNT_PASSWORD",
               QString::fromStdString(pgtest::server().accountPassword));
    p.setProcessEnvironment(env);
    p.start(Tool, args);
    p.waitForFinished(60000);
    ToolRun r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class ReportTool : public ReportsTest {
protected:
    QTemporaryDir dir;
    // Builds a path inside the fixture's temporary directory without creating the file; the
    // directory and its contents go when the fixture does.
    QString pdf(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(ReportTool, WritesTheMonthlyReportAndTheClassificationDocument) {
    collect(4, "TABLES", "1500", "2026-03-02");
    classificationFixture();
    IniFile::writeString(iniName(), QStringLiteral("Report"), QStringLiteral("PreparedBy"),
                         QStringLiteral("R. SANTOS"));

    ToolRun r = run({"--ini", iniName(), "--monthly", "2026-03", "--pdf", pdf("march.pdf")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QString text = pdfText(pdf("march.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("MARCH INCOME 2026")));
    // The collected 1500 comes back with a thousands separator and two decimals.
    EXPECT_TRUE(text.contains(QStringLiteral("1,500.00")));
    EXPECT_TRUE(text.contains(QStringLiteral("R. SANTOS")));

    // a month without income still prints its table, with zero totals
    r = run({"--ini", iniName(), "--monthly", "2026-04", "--pdf", pdf("april.pdf")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    text = pdfText(pdf("april.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("APRIL INCOME 2026")));
    // An exact count, so a missing total or an amount that should not be there changes the number.
    EXPECT_EQ(text.count(QStringLiteral("0.00")), 6) << text.toStdString();

    // office 5 names the office; a clerk's own office is the default, and another's is empty
    db().admin().exec("INSERT INTO op_category (descriptions, officeid) VALUES ('Permits', 2)");
    collect(2, "Permits", "2750", "2026-03-04");
    // The central account may ask for office 2, so that office's collected row shows up.
    r = run({"--ini", iniName(), "--monthly", "2026-03", "--office", "2", "--pdf",
             pdf("office2.pdf"), "--account", pgtest::CentralAccount.login});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    text = pdfText(pdf("office2.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("Permits")));
    EXPECT_TRUE(text.contains(QStringLiteral("2,750.00")));
    // With the default clerk account the same request still exits 0, but the other office's amount
    // is absent.
    r = run({"--ini", iniName(), "--monthly", "2026-03", "--office", "2", "--pdf",
             pdf("not-mine.pdf")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(pdfText(pdf("not-mine.pdf")).contains(QStringLiteral("2,750.00")));

    r = run({"--ini", iniName(), "--classification", "--pdf", pdf("doc.pdf")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    text = pdfText(pdf("doc.pdf"));
    for (const char* line : {"EXPENDITURES", "GROUP A", "Node A1", "Leaf A1b", "GROUP C"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(line))) << line;
}

TEST_F(ReportTool, ExplainsItselfAndFailsWithACodeAndAReason) {
    ToolRun r = run({"--help"});
    EXPECT_EQ(r.code, 0);
    for (const char* option : {"--ini", "--account", "--monthly", "--classification", "--pdf"})
        EXPECT_TRUE(r.out.contains(QString::fromLatin1(option))) << option;

    QTemporaryDir other;
    // A connection file in a separate directory naming the same database with a wrong password, so
    // the server rather than the tool refuses it.
    const QString wrongPassword = pgtest::writeConnectionIni(other, db().name(), "not-it");
    // Code 2 marks arguments or configuration the tool rejects itself; code 1 marks a refusal by
    // the server, an unknown account, or a file that cannot be written.
    struct Case {
        const char* name;
        QStringList args;
        int code;
    } cases[] = {
        {"no report chosen", {"--ini", iniName(), "--pdf", pdf("x.pdf")}, 2},
        {"both reports",
         {"--ini", iniName(), "--classification", "--monthly", "2026-03", "--pdf", pdf("x.pdf")},
         2},
        {"not a month", {"--ini", iniName(), "--monthly", "2026-13", "--pdf", pdf("x.pdf")}, 2},
        {"not an office",
         {"--ini", iniName(), "--monthly", "2026-03", "--office", "four", "--pdf", pdf("x.pdf")},
         2},
        {"no pdf", {"--ini", iniName(), "--classification"}, 2},
        {"missing configuration",
         {"--ini", dir.filePath("none.ini"), "--classification", "--pdf", pdf("x.pdf")},
         2},
        {"refused by the server",
         {"--ini", wrongPassword, "--classification", "--pdf", pdf("x.pdf")},
         1},
        {"an unknown account",
         {"--ini", iniName(), "--classification", "--pdf", pdf("x.pdf"), "--account",
          "nobody@example.org"},
         1},
        {"unwritable file",
         {"--ini", iniName(), "--classification", "--pdf", "/nonexistent-dir/x.pdf"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r = run(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.contains(QStringLiteral("vestrel-report: "))) << r.err.toStdString();
    }
    // Each case that could produce a file names x.pdf, so its absence shows that none of the
    // failures left one behind.
    EXPECT_FALSE(QFile::exists(pdf("x.pdf")));
}

} // namespace
