#pragma once

#include "data/IniFile.h"
#include "reports/BandReport.h"
#include "reports/ReportLayouts.h"
#include "shell/Vestrel_app.h"
#include "support/DataConFixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

namespace reptest {

// A word of a PDF page as pdftotext -bbox reads it, in millimetres from the page's top-left.
struct PdfWord {
    int page = 0; // from 0
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    double xCentre() const { return (xMin + xMax) / 2; }
};

inline std::vector<PdfWord> pdfWords(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    std::vector<PdfWord> words;
    const double mm = 25.4 / 72.0;
    int page = -1;
    static const QRegularExpression token(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words.push_back({page, text, m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm,
                         m.captured(3).toDouble() * mm, m.captured(4).toDouble() * mm});
    }
    return words;
}

// Text of every page of a PDF (pdftotext -layout).
inline QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Placed texts of a generated page, by text.
inline std::vector<Reports::PlacedText> placed(const Reports::ReportPage& page,
                                               const QString& text) {
    std::vector<Reports::PlacedText> out;
    for (const auto& t : page.texts)
        if (t.text == text)
            out.push_back(t);
    return out;
}

// Picks an item from a box's drop-down list the way a user does.
inline void pick(QComboBox* box, const QString& text) {
    const int row = box->findText(text);
    ASSERT_GE(row, 0) << text.toStdString() << " is not in " << box->objectName().toStdString();
    box->showPopup();
    QAbstractItemView* list = box->view();
    list->setCurrentIndex(list->model()->index(row, box->modelColumn()));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_FALSE(list->isVisible());
}

inline QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// A test group with the report definitions in its data module, a clerk of office 4 logged in,
// and empty collection and classification tables.
class ReportsTest : public pgtest::DataConTest {
protected:
    void SetUp() override {
        RegisterReportComponents();
        DataConTest::SetUp();
        db().admin().exec("TRUNCATE op_collection, op_transation, main2_doc, main1_doc, main_doc, "
                          "op_expenses RESTART IDENTITY CASCADE;");
        pgtest::replaceAccounts(
            db(), {pgtest::Clerk4Account, pgtest::Clerk2Account, pgtest::CentralAccount});
        const pgtest::LoggedIn in = pgtest::logInAs(QStringLiteral("41"));
        userid = in.userid;
        officeid = in.officeid;
        IniName = iniName();
    }

    void TearDown() override {
        userid.clear();
        officeid.clear();
        IniName.clear();
        DataConTest::TearDown();
    }

    // One collection row of an office: category, amount, day.
    static void collect(int office, const std::string& category, const std::string& amount,
                        const std::string& day) {
        db().rows("INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) VALUES "
                  "($1, $2::numeric, $3::int, $4::date)",
                  {category, amount, std::to_string(office), day});
    }

    // Groups A (A1 with A1a and A1b, A2 without children), B (no second level), C (C1 with C1a).
    static void classificationFixture() {
        db().admin().exec(
            "INSERT INTO main_doc (main_docid, main_descrip) VALUES "
            "(1, 'GROUP A'), (2, 'GROUP B'), (3, 'GROUP C');"
            "INSERT INTO main1_doc (main1_docid, main1_desc, main_docid, status_desid) "
            "VALUES (1, 'Node A1', 1, 1), (2, 'Node A2', 1, 1), (3, 'Node C1', 3, 1);"
            "INSERT INTO main2_doc (main2_descrip, main_docid, main1_docid) VALUES "
            "('Leaf A1a', 1, 1), ('Leaf A1b', 1, 1), ('Leaf C1a', 3, 3);"
            "SELECT setval(pg_get_serial_sequence('main1_doc', 'main1_docid'), 3);");
    }
};

} // namespace reptest
