#include "reports/ReportStore.h"

#include "data/DataConn.h"
#include "reports/BandReport.h"

#include <map>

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
    const PgResult categories = data.UniConnection1().exec(
        QStringLiteral("SELECT op_categoryid, descriptions FROM op_category WHERE officeid = "
                       ":office::integer ORDER BY op_categoryid"),
        params);
    for (int row = 0; row < categories.rowCount(); ++row) {
        columnOf[categories.text(row, 0)] = int(out.columns.size());
        out.columns.push_back({categories.text(row, 0), categories.text(row, 1)});
    }

    const PgResult r = data.UniConnection1().exec(
        QStringLiteral(
            "SELECT CASE WHEN lower(o.coll_descrip) = 'monthly' THEN 'Monthly' "
            "ELSE to_char(o.dates, 'FMDD') END AS day, "
            "coalesce(c.op_categoryid::text, 'name:' || o.coll_descrip) AS key, "
            "sum(o.amounts) AS amount "
            "FROM op_collection o "
            // each name's category (the lowest number of a name) looked up once, not per row:
            // under row-level security lower() is no index condition
            "LEFT JOIN (SELECT lower(descriptions) AS name, min(op_categoryid) AS op_categoryid "
            "FROM op_category WHERE officeid = :office::integer GROUP BY 1) c "
            "ON c.name = lower(o.coll_descrip) "
            "WHERE o.officeid = :office::integer AND o.dates >= :month::date "
            "AND o.dates < (:month::date + interval '1 month')::date "
            "GROUP BY 1, 2, lower(o.coll_descrip) = 'monthly', o.dates "
            "ORDER BY lower(o.coll_descrip) = 'monthly', o.dates, 2"),
        params);
    std::map<QString, int> dayOf;
    for (int row = 0; row < r.rowCount(); ++row) {
        const QString key = r.text(row, 1);
        auto col = columnOf.find(key);
        if (col == columnOf.end()) {
            col = columnOf.emplace(key, int(out.columns.size())).first;
            out.columns.push_back({key, key.mid(5)});
        }
        const QString label = r.text(row, 0);
        auto day = dayOf.find(label);
        if (day == dayOf.end()) {
            day = dayOf.emplace(label, int(out.days.size())).first;
            out.days.push_back({label, {}, {}});
        }
        MonthlyIncome::Day& d = out.days[day->second];
        while (d.amounts.size() < out.columns.size())
            d.amounts << QString();
        d.amounts[col->second] = Reports::sumNumericTexts({d.amounts[col->second], r.text(row, 2)});
    }
    for (MonthlyIncome::Day& d : out.days) {
        while (d.amounts.size() < out.columns.size())
            d.amounts << QString();
        d.total = Reports::sumNumericTexts(d.amounts);
    }
    return out;
}

} // namespace ReportStore
