/*
 * Writes one office's collection total for a month into op_transation within one transaction. It
 * sums op_collection over the calendar month of monthStart. It then updates the "Total Collection"
 * row dated monthStart, or inserts one when there is none. Both writes set the user, the time of
 * encoding and op_expensesid 1.
 */
#include "encoding/CollectionRollup.h"

#include "data/DataConn.h"

void RollUpCollections(const QString& office, const QString& monthStart, const QString& user) {
    DataCon->UniConnection1().transaction([&] {
        // A month whose last collection row was deleted sums to 0, not to NULL.
        DataCon->TempQuery3->exec(
            QStringLiteral("SELECT coalesce(sum(amounts), 0) as results from op_collection WHERE "
                           "extract(year from dates) = EXTRACT(year from :month::date) and "
                           "EXTRACT(month from dates) = EXTRACT(month from :month::date) and "
                           "officeid = :office"),
            {{QStringLiteral("month"), monthStart}, {QStringLiteral("office"), office}});
        // The sum arrives as the server's text and is bound back as text, so it never passes
        // through a client-side number type.
        const QString total = DataCon->TempQuery3->fieldAsString(QStringLiteral("results"));

        // The lookup matches only a row dated exactly monthStart; ilike makes the description
        // match in any letter case, as the UPDATE below does too.
        DataCon->TempQuery4->exec(
            QStringLiteral("SELECT op_transationid from op_transation WHERE trans_descrip ilike "
                           "'total collection' and dates::date = :month::date and officeid = "
                           ":office"),
            {{QStringLiteral("month"), monthStart}, {QStringLiteral("office"), office}});
        const SqlParams params{{QStringLiteral("total"), total},
                               {QStringLiteral("user"), user},
                               {QStringLiteral("office"), office},
                               {QStringLiteral("month"), monthStart}};
        // The row count chooses between update and insert; when more than one row matches, the
        // UPDATE changes them all.
        if (DataCon->TempQuery4->recordCount() > 0) {
            DataCon->TempQuery2->exec(
                QStringLiteral("Update op_transation set amounts = :total,end_userid = :user,"
                               "date_encode = now(),op_expensesid = 1 where trans_descrip ilike "
                               "'Total Collection' and officeid = :office and dates::date = "
                               ":month::date"),
                params);
        } else {
            // The new row is dated :month, the same date the lookup above compares against.
            DataCon->TempQuery2->exec(
                QStringLiteral("Insert into op_transation(trans_descrip,amounts,officeid,"
                               "end_userid,dates,date_encode,op_expensesid) values('Total "
                               "Collection',:total,:office,:user,:month,now(),1)"),
                params);
        }
    });
}
