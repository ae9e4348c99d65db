/*
 * Checks, and with repair fixes, the stored month summaries and "Total Collection" rows against
 * the rows they come from. It runs the database function vestrel_check_summaries inside one
 * transaction and commits it before reading the result. It then prints one line per difference and
 * a closing summary. The exit code is 1 only while a difference remains unrepaired.
 */
#include "SummaryCheck.h"

namespace admin {

int checkSummaries(Target& t, bool repair) {
    QString error;
    Conn c = connectTo(t, t.database, &error);
    if (!c)
        return fail(error);
    // the check and its repairs are one transaction: all of them land, or none
    if (!query(c.get(), QStringLiteral("BEGIN"), {}, &error))
        return fail(error);
    // The function's argument is sent as the text "true" or "false" and cast to boolean, so the
    // same call serves both check and repair.
    const Result r = query(c.get(),
                           QStringLiteral("SELECT what, officeid, year, month, kept, recomputed, "
                                          "repaired FROM vestrel_check_summaries($1::boolean)"),
                           {repair ? QStringLiteral("true") : QStringLiteral("false")}, &error);
    if (!r)
        return fail(QStringLiteral("the check failed: %1").arg(error));
    // The result set is already fetched into r, so committing first loses nothing. A failed commit
    // reports that the repairs were not saved, even when only a check was run.
    if (!query(c.get(), QStringLiteral("COMMIT"), {}, &error))
        return fail(QStringLiteral("the repairs were not saved: %1").arg(error));
    int left = 0;
    const auto value = [&](int row, int col) {
        return QString::fromUtf8(PQgetvalue(r.get(), row, col));
    };
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        // PostgreSQL returns booleans as text, "t" or "f". Any other value, an empty NULL
        // included, counts as not repaired and adds to left.
        const bool repaired = value(i, 6) == QLatin1String("t");
        if (!repaired)
            ++left;
        // The month is padded to two digits, so a month of 3 prints as "03".
        say(QStringLiteral("%1 of office %2, %3-%4: kept %5, the rows give %6%7")
                .arg(value(i, 0), value(i, 1), value(i, 2), value(i, 3).rightJustified(2, '0'),
                     value(i, 4), value(i, 5),
                     repaired ? QStringLiteral(" (repaired)") : QString()));
    }
    // With no rows, everything agrees. With rows that were all repaired, left is 0, no closing
    // line is printed, and the exit code is 0.
    if (PQntuples(r.get()) == 0)
        say(QStringLiteral("The month summaries and the Total Collection rows agree with the "
                           "rows."));
    else if (left > 0)
        say(repair ? QStringLiteral("%1 difference(s) left: a closed month's Total Collection row "
                                    "is repaired once the month is reopened.")
                         .arg(left)
                   : QStringLiteral("%1 difference(s); run with --repair to put them right.")
                         .arg(left));
    return left > 0 ? 1 : 0;
}

} // namespace admin
