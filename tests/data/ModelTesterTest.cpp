#include "data/ColumnTitles.h"
#include "data/DataConn.h"
#include "data/DbError.h"
#include "support/DataConFixture.h"

#include <QAbstractItemModelTester>
#include <QStringList>

namespace {

// Qt's model tester reports what breaks the model contract as warnings of "qt.modeltest"; they are
// gathered here for the test to read.
QStringList& modelWarnings() {
    static QStringList warnings;
    return warnings;
}

void gather(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtDebugMsg && context.category &&
        QLatin1String(context.category).startsWith(QLatin1String("qt.modeltest")))
        modelWarnings() << text;
}

// The datasets the grids bind to, and the titles put over them, checked by Qt's model tester
// through every way a dataset changes: a statement with rows, one with other columns and no
// rows, a failing one (the dataset keeps what it had), a close, and a reopen with parameters.
class ModelContract : public pgtest::DataConTest {
protected:
    void SetUp() override {
        pgtest::DataConTest::SetUp();
        modelWarnings().clear();
        previous_ = qInstallMessageHandler(gather);
    }
    void TearDown() override {
        qInstallMessageHandler(previous_);
        pgtest::DataConTest::TearDown();
    }

private:
    QtMessageHandler previous_ = nullptr;
};

TEST_F(ModelContract, DatasetsAndTheirTitlesKeepTheModelContractThroughEveryChange) {
    SqlQuery dataset(&DataCon->UniConnection1(), QStringLiteral("probe"));
    ColumnTitles titled({{QStringLiteral("off_name"), QStringLiteral("Office")}}, nullptr);
    titled.setSourceModel(&dataset);
    QAbstractItemModelTester datasetTester(&dataset,
                                           QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester titlesTester(&titled,
                                          QAbstractItemModelTester::FailureReportingMode::Warning);

    dataset.exec(QStringLiteral("SELECT officeid, off_name FROM offices ORDER BY officeid"));
    ASSERT_GT(dataset.rowCount(), 0);
    EXPECT_EQ(dataset.columnCount(), 2);
    EXPECT_EQ(titled.headerData(1, Qt::Horizontal).toString(), "Office");
    EXPECT_EQ(titled.headerData(0, Qt::Horizontal).toString(), "officeid");
    EXPECT_EQ(titled.index(0, 1).data().toString(), dataset.index(0, 1).data().toString());

    dataset.exec(QStringLiteral("SELECT 1 AS a, 2 AS b, 3 AS c WHERE false"));
    EXPECT_EQ(dataset.rowCount(), 0);
    EXPECT_EQ(titled.columnCount(), 3);

    EXPECT_THROW(dataset.exec(QStringLiteral("SELECT no_such_column FROM offices")), DbError);
    EXPECT_EQ(dataset.columnCount(), 3) << "a failing statement leaves the dataset as it was";

    dataset.close();
    EXPECT_EQ(titled.rowCount(), 0);

    dataset.setSql(QStringLiteral("SELECT off_name FROM offices WHERE officeid = :office"));
    dataset.setParam(QStringLiteral("office"), 4);
    dataset.open();
    EXPECT_EQ(titled.rowCount(), 1);
    dataset.refresh();
    EXPECT_EQ(titled.headerData(0, Qt::Horizontal).toString(), "Office");

    EXPECT_TRUE(modelWarnings().isEmpty()) << modelWarnings().join(u'\n').toStdString();
}

} // namespace
