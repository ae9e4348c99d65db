#include "reports/ReportStore.h"

#include "data/DataConn.h"
#include "reports/BandReport.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

namespace ReportStore {

QStringList collectionYears(TDataCon& data, const QString& office) {
    const PgResult r = data.UniConnection1().exec(
        QStringLiteral("SELECT DISTINCT year as res FROM op_collection_month WHERE officeid = "
                       ":office and row_count > 0 ORDER BY year DESC"),
        {{QStringLiteral("office"), office}});
    QStringList years;
    for (int row = 0; row < r.rowCount(); ++row)
        years << r.text(row, 0);
    return years;
}

QList<Office> reportOffices(TDataCon& data) {
    // the offices whose categories the account may read: its own, or all of them for office 5
    // (the session's office is asked once, not once per office)
    const PgResult r = data.UniConnection1().exec(QStringLiteral(
        "SELECT o.officeid, o.off_name FROM offices o WHERE "
        "(o.officeid = (SELECT vestrel_office()) AND o.officeid <> 5) OR "
        "EXISTS (SELECT 1 FROM op_category c WHERE c.officeid = o.officeid) ORDER BY o.officeid"));
    QList<Office> offices;
    for (int row = 0; row < r.rowCount(); ++row)
        offices.push_back({r.text(row, 0), r.text(row, 1)});
    return offices;
}

QString officeName(TDataCon& data, const QString& office) {
    const PgResult r = data.UniConnection1().exec(
        QStringLiteral("SELECT off_name FROM offices WHERE officeid = :office::integer"),
        {{QStringLiteral("office"), office}});
    return r.rowCount() > 0 ? r.text(0, 0) : QString();
}

MonthlyIncome monthlyIncome(TDataCon& data, const QString& office, const QDate& month) {
    const SqlParams params{{QStringLiteral("office"), office},
                           {QStringLiteral("month"), month.toString(QStringLiteral("yyyy-MM-01"))}};
    MonthlyIncome out;
    std::map<QString, int> columnOf;
    // a name's category: the lowest number among the office's categories of that name, whatever
    // the letter case
    std::map<QString, QString> categoryOf;
    const PgResult categories = data.UniConnection1().exec(
        QStringLiteral("SELECT op_categoryid, descriptions FROM op_category WHERE officeid = "
                       ":office::integer ORDER BY op_categoryid"),
        params);
    for (int row = 0; row < categories.rowCount(); ++row) {
        const QString id = categories.text(row, 0);
        columnOf[id] = int(out.columns.size());
        out.columns.push_back({id, categories.text(row, 1)});
        categoryOf.emplace(categories.text(row, 1).toLower(), id);
    }

    // The month's rows as they are stored: the names are matched to the categories here, so the
    // server only reads one range of the (office, day) index.
    const PgResult r = data.UniConnection1().exec(
        QStringLiteral("SELECT extract(day FROM o.dates)::integer, o.coll_descrip, o.amounts "
                       "FROM op_collection o WHERE o.officeid = :office::integer "
                       "AND o.dates >= :month::date "
                       "AND o.dates < (:month::date + interval '1 month')::date"),
        params);
    struct Row {
        bool monthly;
        int day;
        QString key;
        QString amount;
    };
    std::vector<Row> rows;
    rows.reserve(std::size_t(r.rowCount()));
    for (int row = 0; row < r.rowCount(); ++row) {
        const QString name = r.text(row, 1);
        const QString lower = name.toLower();
        const bool monthly = lower == QLatin1String("monthly");
        const auto category = categoryOf.find(lower);
        rows.push_back(
            {monthly, r.text(row, 0).toInt(),
             category != categoryOf.end() ? category->second : QStringLiteral("name:") + name,
             r.text(row, 2)});
    }
    // the days in order and the "Monthly" amounts after them; a name no category claims gets its
    // column at its first day, such names of one day in alphabetical order (letter case aside)
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (std::tie(a.monthly, a.day) != std::tie(b.monthly, b.day))
            return std::tie(a.monthly, a.day) < std::tie(b.monthly, b.day);
        const int byLetters = a.key.compare(b.key, Qt::CaseInsensitive);
        return byLetters != 0 ? byLetters < 0 : a.key < b.key;
    });
    for (const Row& row : rows) {
        auto col = columnOf.find(row.key);
        if (col == columnOf.end()) {
            col = columnOf.emplace(row.key, int(out.columns.size())).first;
            out.columns.push_back({row.key, row.key.mid(5)});
        }
        // in that order a day's rows, and the "Monthly" ones, come together
        const QString label = row.monthly ? QStringLiteral("Monthly") : QString::number(row.day);
        if (out.days.isEmpty() || out.days.constLast().label != label)
            out.days.push_back({label, {}, {}});
        MonthlyIncome::Day& d = out.days.last();
        while (d.amounts.size() < out.columns.size())
            d.amounts << QString();
        d.amounts[col->second] = Reports::sumNumericTexts({d.amounts[col->second], row.amount});
    }
    for (MonthlyIncome::Day& d : out.days) {
        while (d.amounts.size() < out.columns.size())
            d.amounts << QString();
        d.total = Reports::sumNumericTexts(d.amounts);
    }
    return out;
}

} // namespace ReportStore
