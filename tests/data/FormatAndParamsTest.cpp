/*
 * Database-free unit tests for the data layer's helpers: amount display formatting,
 * named-parameter rewriting, read detection, the ini cipher, IniFile reads and writes, parameter
 * text conversion and LIKE escaping. Each test feeds a table of inputs to one helper and checks
 * the exact output or the exception.
 */
#include "data/AmountFormat.h"
#include "data/Cipher.h"
#include "data/DbError.h"
#include "data/IniFile.h"
#include "data/PgSession.h"
#include "data/SqlParams.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(AmountFormat, FormatsServerNumbersLikeTheDisplayFormat) {
    // Amounts are rounded to two decimals and grouped by thousands. 999.995 rounds up and carries
    // into a new group as 1,000.00. -0.001 rounds to 0.00 without a sign. Empty and non-numeric
    // text come back unchanged.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"0", "0.00"},           {"1500", "1,500.00"},
        {"1500.5", "1,500.50"},  {"1234567.891", "1,234,567.89"},
        {"999.995", "1,000.00"}, {"-1234.5", "-1,234.50"},
        {"-0.001", "0.00"},      {".5", "0.50"},
        {"12.", "12.00"},        {"", ""},
        {"abc", "abc"},          {"100000000000.00", "100,000,000,000.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(AmountFormat::format(QString::fromLatin1(c.in)), QString::fromLatin1(c.out));
    }
}

// The workstation's separators, "," and "." where its language is English or C.
TEST(AmountFormat, UsesTheWorkstationsSeparators) {
    // Each case sets the process-wide default locale, and format follows its group and decimal
    // separators.
    struct Case {
        QLocale locale;
        const char* out;
    } cases[] = {
        {QLocale::c(), "-1,234,567.50"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "-1,234,567.50"},
        {QLocale(QLocale::German, QLocale::Germany), "-1.234.567,50"},
    };
    // Copies the default locale before the loop. It is restored afterwards so that later tests run
    // under the original one; a failing EXPECT does not skip the restore.
    const QLocale kept;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        EXPECT_EQ(AmountFormat::format(QStringLiteral("-1234567.5")), QString::fromUtf8(c.out));
    }
    QLocale::setDefault(kept);
}

TEST(NamedParameters, BecomeNumberedWithoutTouchingCastsQuotesOrComments) {
    // prepareNamed numbers each distinct name in order of first use and reuses the number when the
    // name repeats. A "::" cast, single-quoted text with doubled quotes, a double-quoted
    // identifier and a "--" comment are left untouched.
    struct Case {
        const char* in;
        const char* out;
        std::vector<QString> order;
    } cases[] = {
        {"select :a, :b, :a", "select $1, $2, $1", {"a", "b"}},
        {"x = :value::date", "x = $1::date", {"value"}},
        {"dates::date = :dates::date", "dates::date = $1::date", {"dates"}},
        {"ilike ':not' and \":nor\" = :yes", "ilike ':not' and \":nor\" = $1", {"yes"}},
        {"'it''s :x' || :y", "'it''s :x' || $1", {"y"}},
        {"-- :c\nselect :d", "-- :c\nselect $1", {"d"}},
        {"select 1", "select 1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const PreparedSql p = prepareNamed(QString::fromLatin1(c.in));
        EXPECT_EQ(p.text, QByteArray(c.out));
        EXPECT_EQ(p.order, c.order);
    }
}

// A read is sent again after a lost connection; anything else runs in a transaction of its own
// and is never sent twice.
TEST(PgSession, OnlyStatementsStartingWithAReadKeywordAreReads) {
    // A statement is a read if, after leading whitespace, it starts with SELECT, SHOW, SET or
    // VALUES in any case, followed by a non-identifier character or the end. A WITH that deletes,
    // a parenthesised SELECT, longer words like SELECTED, and empty or blank text are not reads.
    const std::pair<const char*, bool> cases[] = {
        {"SELECT 1", true},
        {"  \n\t select x FROM t", true},
        {"Show server_version", true},
        {"SET LOCAL lock_timeout = 0", true},
        {"VALUES(1)", true},
        {"SELECT", true},
        {"INSERT INTO t VALUES (1)", false},
        {"WITH gone AS (DELETE FROM t RETURNING 1) SELECT 1", false},
        {"SELECTED", false},
        {"SET_x", false},
        {"SELECT1", false},
        {"(SELECT 1)", false},
        {"", false},
        {"   ", false},
    };
    for (const auto& [sql, read] : cases)
        EXPECT_EQ(PgSession::isRead(QString::fromUtf8(sql)), read) << sql;
}

TEST(Cipher, DecryptsEmptyTextAndUsesOnlyTheLowByte) {
    // Empty text decrypts to empty with any key.
    EXPECT_EQ(Cipher::DecryptStr(QString(), 1234), QString());
    const QString plain = QStringLiteral("secret");
    const QString enc = Cipher::EncryptStr(plain, 4711);
    EXPECT_EQ(Cipher::DecryptStr(enc, 4711), plain);
    EXPECT_NE(Cipher::DecryptStr(enc, 4712), plain);
    // A character above 255 is read from its low byte alone.
    QString wide = enc;
    // Setting bit 8 of one character leaves the plain text unchanged, since only the low byte of
    // each character is used.
    wide[2] = QChar(char16_t(0x0100 | wide[2].unicode()));
    EXPECT_EQ(Cipher::DecryptStr(wide, 4711), plain);
}

TEST(Cipher, PickedKeysKeepTheTextIntactInTheIniFile) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("System_Control.ini"));
    const QString values[] = {QStringLiteral("localhost"), QStringLiteral("/tmp/some folder"),
                              QStringLiteral("p@ss;w=rd with blanks "), QStringLiteral("x"),
                              QStringLiteral("ÄÖÜ-äöü-ß")};
    for (const QString& v : values) {
        SCOPED_TRACE(v.toStdString());
        // pickKey finds a key whose enciphered text survives writing to and reading from the ini.
        // The values include blanks, a trailing blank, ';', '=' and letters outside ASCII.
        const auto key = Cipher::pickKey(v, 0);
        ASSERT_TRUE(key.has_value());
        const QString enc = Cipher::EncryptStr(v, *key);
        EXPECT_TRUE(Cipher::survivesIniFile(enc));
        IniFile::writeString(ini, QStringLiteral("Sql_config"), QStringLiteral("Password"), enc);
        EXPECT_EQ(Cipher::DecryptStr(IniFile::readString(ini, QStringLiteral("Sql_config"),
                                                         QStringLiteral("Password")),
                                     *key),
                  v);
    }
}

TEST(IniFile, IntegerRules) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("System_Control.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Values that cannot be read as an integer include an empty one, letters, surrounding blanks
    // and a 0x prefix.
    f.write("[Control]\nTop=120\nLeft=\nWidth=abc\nHeight= 300 \nNeg=-5\nHex=0x10\n");
    f.close();
    struct Case {
        const char* key;
        int def;
        int expected;
    } cases[] = {
        {"Top", -1, 120},   {"Left", 7, 7}, {"Missing", 9, 9}, {"Width", 5, -1},
        {"Height", 0, 300}, {"Neg", 0, -5}, {"Hex", 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(
            IniFile::readInteger(ini, QStringLiteral("Control"), QString::fromLatin1(c.key), c.def),
            c.expected);
    }
    // A file that does not exist also gives the default.
    EXPECT_EQ(IniFile::readInteger(dir.filePath(QStringLiteral("absent.ini")),
                                   QStringLiteral("Control"), QStringLiteral("Top"), -1),
              -1);
}

TEST(IniFile, WritingOneKeyKeepsTheRestAndAReadOnlyFileFails) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("System_Control.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("; kept comment\n[upControl]\nversion=1.0\nUpname=upd.exe\n[Other]\nx=1\n");
    f.close();
    // Adding a key rewrites only that entry. Other keys, other sections and the leading comment
    // line remain.
    IniFile::writeString(ini, QStringLiteral("upControl"), QStringLiteral("versionup"),
                         QStringLiteral("1.1"));
    EXPECT_EQ(IniFile::readString(ini, QStringLiteral("upControl"), QStringLiteral("version")),
              QStringLiteral("1.0"));
    EXPECT_EQ(IniFile::readString(ini, QStringLiteral("Other"), QStringLiteral("x")),
              QStringLiteral("1"));
    EXPECT_EQ(IniFile::readString(ini, QStringLiteral("upControl"), QStringLiteral("versionup")),
              QStringLiteral("1.1"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("; kept comment"));
    f.close();

    // Root can write a read-only file anyway, so this check runs only for other users.
    if (geteuid() != 0) { // root writes read-only files anyway
        QFile::setPermissions(ini, QFile::ReadOwner);
        EXPECT_THROW(IniFile::writeString(ini, QStringLiteral("Control"), QStringLiteral("Top"),
                                          QStringLiteral("1")),
                     std::runtime_error);
    }
    // A path whose folders do not exist also makes the write throw.
    EXPECT_THROW(IniFile::writeString(dir.filePath(QStringLiteral("no/such/dir/x.ini")),
                                      QStringLiteral("Control"), QStringLiteral("Top"),
                                      QStringLiteral("1")),
                 std::runtime_error);
}

TEST(SqlParams, TextWithANulCharacterIsRefusedRatherThanCut) {
    // A NUL in the middle would cut the text short if sent as a C string. paramText throws a
    // DbError naming NUL, not marked as a lost connection; without a NUL it returns the UTF-8
    // bytes.
    const QString cut = QStringLiteral("ana@office.ph") + QChar(u'\0') + QStringLiteral("x");
    try {
        paramText(cut);
        ADD_FAILURE() << "the text would be sent cut short at the NUL";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.connectionLost());
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("NUL"))) << e.what();
    }
    EXPECT_EQ(paramText(QStringLiteral("ana@office.ph")), QByteArray("ana@office.ph"));
}

TEST(EscapeLike, TypedNamesMatchOnlyThemselves) {
    // Percent, underscore and the backslash itself each get a backslash, so typed text matches
    // only itself in a LIKE pattern.
    EXPECT_EQ(escapeLike(QStringLiteral("a%b_c\\d")), QStringLiteral("a\\%b\\_c\\\\d"));
    EXPECT_EQ(escapeLike(QStringLiteral("plain")), QStringLiteral("plain"));
}
