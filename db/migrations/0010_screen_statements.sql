-- 0010 screen_statements: the screens' reads stay small on a large database. An office-month's
-- figures are looked up by office and year instead of being joined whole; the months' states join
-- the two month summaries straight to the office-months they list and work out each month's due
-- day once, not once per office and column; the market office's report finds each name's column
-- once, not once per row and category; an account request's first day is found without reading
-- the whole change history (the accounts window).
-- Plain SQL, one transaction; a second run changes nothing.

-- Every office-month that has a collection row, a "Total Collection" row or an expense row. The
-- keys of the two summaries are united first, so a look-up by office, year or month reaches both
-- summaries' keys instead of joining every month of every office.
CREATE OR REPLACE VIEW office_month_figures WITH (security_invoker = true) AS
SELECT k.officeid, k.year, k.month,
       CASE WHEN c.row_count > 0 THEN c.amounts END AS collections,
       CASE WHEN t.total_rows > 0 THEN t.collections END AS total_collection,
       CASE WHEN t.expense_rows > 0 THEN t.expenses END AS expenses,
       coalesce(t.expense_rows, 0) AS expense_rows
FROM (SELECT officeid, year, month FROM op_collection_month WHERE row_count > 0
      UNION
      SELECT officeid, year, month FROM op_transation_month
      WHERE total_rows > 0 OR expense_rows > 0) AS k
LEFT JOIN op_collection_month c
    ON c.officeid = k.officeid AND c.year = k.year AND c.month = k.month
LEFT JOIN op_transation_month t
    ON t.officeid = k.officeid AND t.year = k.year AND t.month = k.month;

-- office 5's status grid reads one year of every office
CREATE INDEX IF NOT EXISTS op_collection_month_year ON op_collection_month (year);

CREATE OR REPLACE FUNCTION vestrel_month_cycle(year integer)
RETURNS TABLE (officeid integer, off_name text, month integer, state text,
               nothing_to_report boolean, late boolean, due date, on_time boolean,
               changed boolean, reason text, reopen_until date, collections numeric,
               total_collection numeric, expenses numeric, expense_rows bigint,
               submitted_collections numeric, submitted_expenses numeric)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    mine constant integer := vestrel_office();
    today constant date := vestrel_today();
BEGIN
    IF mine IS NULL THEN
        RAISE EXCEPTION 'Only a logged-in account reads the months'' states.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    PERFORM month_settle_reopened();
    RETURN QUERY
    SELECT o.officeid, o.off_name, m.m, st.state,
           coalesce(s.nothing_to_report, false),
           st.state IN ('open', 'returned') AND today > m.due,
           m.due,
           s.first_submitted_at::date <= m.due,
           s.submitted_at IS NOT NULL AND st.state IN ('submitted', 'reopened', 'accepted')
               AND (s.collections, s.expenses) IS DISTINCT FROM (f.collections, f.expenses),
           CASE WHEN st.state IN ('returned', 'reopened') THEN s.reason END,
           CASE WHEN st.state = 'reopened' THEN s.reopen_until END,
           f.collections, f.total_collection, f.expenses, coalesce(f.expense_rows, 0),
           s.collections, s.expenses
    FROM offices o
    -- the twelve months and their due days, worked out once (the OFFSET keeps the planner from
    -- copying the due day's function into every row)
    CROSS JOIN (SELECT g AS m, make_date(vestrel_month_cycle.year, g, 1) AS first_day,
                       month_due_date(make_date(vestrel_month_cycle.year, g, 1)) AS due
                FROM generate_series(1, 12) AS g OFFSET 0) AS m
    LEFT JOIN month_state s ON s.officeid = o.officeid AND s.month = m.first_day
    LEFT JOIN closed_month cm ON cm.officeid = o.officeid AND cm.month = m.first_day
    -- the month's figures as office_month_figures gives them, from the two summaries joined
    -- straight to the office-months listed
    LEFT JOIN op_collection_month c
        ON c.officeid = o.officeid AND c.year = vestrel_month_cycle.year AND c.month = m.m
    LEFT JOIN op_transation_month t
        ON t.officeid = o.officeid AND t.year = vestrel_month_cycle.year AND t.month = m.m
    CROSS JOIN LATERAL (
        SELECT CASE WHEN c.row_count > 0 THEN c.amounts END AS collections,
               CASE WHEN t.total_rows > 0 THEN t.collections END AS total_collection,
               CASE WHEN t.expense_rows > 0 THEN t.expenses END AS expenses,
               t.expense_rows) AS f
    CROSS JOIN LATERAL (
        SELECT CASE
                   WHEN m.first_day > today THEN 'future'
                   WHEN cm.officeid IS NOT NULL THEN 'accepted'
                   -- closed by the close window and reopened there, without a reason
                   WHEN s.state = 'accepted' THEN 'reopened'
                   ELSE coalesce(s.state, 'open')
               END AS state) AS st
    WHERE CASE WHEN mine = 5 THEN o.officeid <> 5 ELSE o.officeid = mine END
    ORDER BY o.off_name, o.officeid, m.m;
END
$$;

-- zuvezizu_monthly: as in 0008, with each name's column looked up once for the office instead of
-- once per row (under row-level security lower() cannot be an index condition, so the per-row
-- look-up read the office's categories in order for every row).
CREATE OR REPLACE VIEW zuvezizu_monthly WITH (security_invoker = true) AS
SELECT dates,
       to_char(dates, 'FMDD') AS dates_day,
       coalesce(sum(amounts) FILTER (WHERE u.name = 'TABLES'), 0) AS "TABLES",
       coalesce(sum(amounts) FILTER (WHERE u.name = 'ENT. VEGETABLES'), 0)
           AS "ENT. VEGETABLES",
       coalesce(sum(amounts) FILTER (WHERE u.name = 'LIGHT'), 0) AS "LIGHT",
       coalesce(sum(amounts) FILTER (WHERE u.name = 'C.R'), 0) AS "C.R",
       coalesce(sum(amounts) FILTER (
           WHERE u.name NOT IN ('TABLES', 'ENT. VEGETABLES', 'LIGHT', 'C.R')), 0)
           AS "OTHERS / WATER",
       sum(amounts) AS "TOTAL"
FROM op_collection o
     -- each name's column, from the lowest-numbered category of that name whatever its case,
     -- worked out once for the office (a look-up per row and category was most of the cost)
     CROSS JOIN (SELECT (SELECT jsonb_object_agg(n.name, coalesce(c.report_column, ''))
                         FROM (SELECT lower(k.descriptions) AS name,
                                      min(k.op_categoryid) AS op_categoryid
                               FROM op_category k
                               WHERE k.officeid = 4
                               GROUP BY 1) AS n
                         JOIN op_category c ON c.op_categoryid = n.op_categoryid) AS columns)
         AS k,
     -- the column's name, worked out once for the columns (the OFFSET keeps the planner from
     -- copying the expression into each of them); a row that no category claims keeps the
     -- column of its own name
     LATERAL (SELECT coalesce(k.columns ->> lower(o.coll_descrip), upper(o.coll_descrip))
                  AS name
              OFFSET 0) AS u
WHERE o.officeid = 4 AND upper(o.coll_descrip) <> 'MONTHLY'
GROUP BY dates
ORDER BY dates;

-- The accounts window's day of each account's request.
CREATE INDEX IF NOT EXISTS change_history_account_requests ON change_history (row_key, changed_at)
    WHERE kind = 'account' AND action = 'request';

SELECT vestrel_apply_rights();
