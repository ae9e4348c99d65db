/*
 * Runs the collection screens' statements over the data module's first connection: lookups for the
 * frame's boxes and caption, reads of a month's Monthly and daily amounts, and the writes. Each
 * write (saveDaily, deleteDaily, saveMonthly) opens a transaction, changes op_collection with an
 * upsert or a delete, then calls rollUp for that row's month. rollUp takes the office-month lock
 * before it reads the month's sum from op_collection_month, so it sees the write made just before
 * it. Every read opens a SqlQuery of its own and returns values as the server's text.
 */
#include "encoding/CollectionStore.h"

#include "data/DataConn.h"
#include "data/DbError.h"

#include <QDate>

namespace CollectionStore {

namespace {

// Keeps the first seven characters of a "yyyy-mm-dd" day and appends "-01", so "yyyy-mm-dd"
// becomes "yyyy-mm-01"; the cut is by position, so the day must be zero-padded.
QString monthOf(const QString& day) {
    return day.left(7) + QStringLiteral("-01");
}

// The one amount of a category and day (a "Monthly" amount: of the month's first day), entered or
// replaced.
void storeRow(TDataCon& data, const QString& office, const QString& category, const QString& day,
              const QString& amount, const QString& user) {
    // The ON CONFLICT target needs the unique index on (officeid, coll_descrip, dates). A second
    // save of the same category and day overwrites the amount, user and encode time instead of
    // adding a row, and the key columns stay as they were.
    data.UniConnection1().exec(
        QStringLiteral("Insert into op_collection(coll_descrip,amounts,officeid,end_userid,"
                       "dates,date_encode) values(:descpri,:amount,:office,:user,:dates,now()) "
                       "ON CONFLICT (officeid, coll_descrip, dates) DO UPDATE SET amounts = "
                       "excluded.amounts, end_userid = excluded.end_userid, date_encode = "
                       "excluded.date_encode"),
        {{QStringLiteral("descpri"), category},
         {QStringLiteral("amount"), amount},
         {QStringLiteral("office"), office},
         {QStringLiteral("user"), user},
         {QStringLiteral("dates"), day}});
}

} // namespace

QString officeCaption(TDataCon& data, const QString& office) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("CollectionStore"));
    // The office's name is upper-cased and " COLLECTIONS" is appended, so an office named "north"
    // gives "NORTH COLLECTIONS".
    q.exec(QStringLiteral("SELECT concat(UPPER(off_name),' COLLECTIONS') as dest from offices "
                          "WHERE officeid = :office"),
           {{QStringLiteral("office"), office}});
    return q.fieldAsString(QStringLiteral("dest"));
}

QStringList otherOfficeNames(TDataCon& data) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("CollectionStore"));
    // Office 5 is left out because it is the office that enters amounts for the others.
    q.exec(QStringLiteral("SELECT off_name from offices WHERE officeid not in(5)"));
    QStringList names;
    for (q.first(); !q.eof(); q.next())
        names.append(q.fieldAsString(QStringLiteral("off_name")));
    q.close();
    return names;
}

QStringList pastYears(TDataCon& data) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("CollectionStore"));
    // The series holds one date per first of January, from 2019 up to the first of January of the
    // server's current year, so the current year is listed even on its first day; to_char turns
    // each date into its four-digit year.
    q.exec(QStringLiteral(
        "SELECT to_char(generate_series('2019-01-01'::date, concat(EXTRACT(year from now()),"
        "'-01-01')::date, '1 year'), 'yyyy') as result ORDER BY result desc"));
    QStringList years;
    for (q.first(); !q.eof(); q.next())
        years.append(q.fieldAsString(QStringLiteral("result")));
    q.close();
    return years;
}

QStringList monthsWithoutDailyRows(TDataCon& data, const QString& office, const QString& year) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("CollectionStore"));
    // Twelve month starts of the given year are generated, and a month is dropped when the summary
    // has daily rows for it; to_char with 'MON' gives three-letter upper-case names, which the
    // frame maps back to month numbers.
    q.exec(
        QStringLiteral("SELECT to_char(results, 'MON') AS final_result FROM (SELECT "
                       "generate_series(concat(:years::text,'-01-01')::date, "
                       "concat(:years::text,'-12-01')::date, '1 month') as results) as r WHERE "
                       "EXTRACT(month from results) not in(SELECT month from op_collection_month "
                       "WHERE officeid = :office and year = EXTRACT(year from now())::integer and "
                       "daily_row_count > 0)"),
        {{QStringLiteral("years"), year}, {QStringLiteral("office"), office}});
    QStringList months;
    for (q.first(); !q.eof(); q.next())
        months.append(q.fieldAsString(QStringLiteral("final_result")));
    q.close();
    return months;
}

std::optional<QString> monthlyAmount(TDataCon& data, const QString& office,
                                     const QString& monthStart) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("CollectionStore"));
    q.exec(QStringLiteral("SELECT amounts from op_collection WHERE coll_descrip = 'Monthly' and "
                          "officeid = :office and dates = :month::date"),
           {{QStringLiteral("office"), office}, {QStringLiteral("month"), monthStart}});
    // No row means no Monthly amount is stored yet; the frame uses this to open its window in save
    // mode rather than update mode.
    if (q.recordCount() == 0)
        return std::nullopt;
    return q.fieldAsString(QStringLiteral("amounts"));
}

DailyRows dailyRowsOfMonth(TDataCon& data, const QString& office, const QString& monthStart) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("CollectionStore"));
    // An aggregate without GROUP BY always returns one row, and coalesce turns the empty month's
    // null sum into 0, so a month with no daily rows reads as count 0 and total "0". The "Monthly"
    // row is excluded by its category.
    q.exec(QStringLiteral("SELECT count(*) as rows, coalesce(sum(amounts), 0) as total from "
                          "op_collection WHERE officeid = :office and dates >= :month::date and "
                          // a date bound, so that the index on office and day ends the month
                          "dates < (:month::date + interval '1 month')::date and coll_descrip <> "
                          "'Monthly'"),
           {{QStringLiteral("office"), office}, {QStringLiteral("month"), monthStart}});
    return {q.fieldAsInteger(QStringLiteral("rows")), q.fieldAsString(QStringLiteral("total"))};
}

void saveDaily(TDataCon& data, const QString& office, const QString& category, const QString& day,
               const QString& amount, const QString& user) {
    data.UniConnection1().transaction([&] {
        const PgResult held = data.UniConnection1().exec(
            QStringLiteral("SELECT 1 FROM op_category WHERE officeid = :office::integer AND "
                           "descriptions = :descpri FOR SHARE"),
            {{QStringLiteral("office"), office}, {QStringLiteral("descpri"), category}});
        // The check runs before any write, and the throw leaves the transaction's lambda, so
        // neither the row nor the total is changed.
        if (held.rowCount() == 0)
            throw DbError("The category is no longer in the list.", EntryGoneState);
        storeRow(data, office, category, day, amount, user);
        // The roll-up comes after the upsert, so the month's sum already includes the amount just
        // stored.
        rollUp(data, office, monthOf(day), user);
    });
}

void deleteDaily(TDataCon& data, const QString& office, const QString& category, const QString& day,
                 const QString& user) {
    data.UniConnection1().transaction([&] {
        // Deleting a row that is not there removes nothing, but the roll-up below still runs and
        // rewrites the month's total.
        data.UniConnection1().exec(
            QStringLiteral("Delete from op_collection where coll_descrip = :descpri AND officeid "
                           "= :office AND dates = :dates"),
            {{QStringLiteral("descpri"), category},
             {QStringLiteral("office"), office},
             {QStringLiteral("dates"), day}});
        // The month's total follows the delete at once.
        rollUp(data, office, monthOf(day), user);
    });
}

void saveMonthly(TDataCon& data, const QString& office, const QString& monthStart,
                 const QString& amount, const QString& user) {
    data.UniConnection1().transaction([&] {
        // The Monthly amount is stored as the category "Monthly" on the month's first day, so the
        // same conflict key keeps one such row per office and month.
        storeRow(data, office, QStringLiteral("Monthly"), monthStart, amount, user);
        rollUp(data, office, monthStart, user);
    });
}

void rollUp(TDataCon& data, const QString& office, const QString& monthStart, const QString& user) {
    // The lock is taken before the sum is read. Without it, two clerks saving the same
    // office-month could each sum before the other commits, and the later write would store a
    // total missing the other's row.
    data.UniConnection1().transaction([&] {
        // Held to the end of the transaction: the next writer of this office-month sums only
        // after this one has committed, so its sum sees this one's rows.
        // The database takes the lock itself, for an office this account may write.
        data.UniConnection1().exec(
            QStringLiteral("SELECT vestrel_lock_month(:office::integer, :month::date)"),
            {{QStringLiteral("office"), office}, {QStringLiteral("month"), monthStart}});
        // The month's row is the office's row of expense item 1, whatever its text says. Its
        // amount is the month's sum as the summary holds it, which this transaction's writes
        // have already changed.
        data.UniConnection1().exec(
            QStringLiteral(
                "Insert into op_transation(trans_descrip,amounts,officeid,end_userid,dates,"
                "date_encode,op_expensesid) SELECT 'Total Collection', coalesce((SELECT amounts "
                "FROM op_collection_month WHERE officeid = :office::integer and year = "
                "EXTRACT(year from :month::date)::integer and month = EXTRACT(month from "
                ":month::date)::integer), "
                "0), :office::integer, :user::integer, :month::date, now(), 1 ON CONFLICT "
                "(officeid, dates) WHERE "
                "op_expensesid = 1 DO UPDATE SET trans_descrip = excluded.trans_descrip, amounts "
                "= excluded.amounts, end_userid = excluded.end_userid, date_encode = "
                "excluded.date_encode"),
            {{QStringLiteral("office"), office},
             {QStringLiteral("user"), user},
             {QStringLiteral("month"), monthStart}});
    });
}

} // namespace CollectionStore
