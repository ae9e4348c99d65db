-- 0012 month_grid: office 5's status grid reads one stored row per office-month. The row holds
-- what the grid shows of the month: the two month summaries' figures and the month's cycle
-- state (month_state, closed_month), copied there by triggers, so a read of one year is one
-- range of one index, whatever the number of years. A reopened month is settled by an index of
-- the reopened months.
-- Plain SQL, one transaction; a second run changes nothing.

-- Nothing writes the tables the stored rows come from while they are filled.
LOCK TABLE op_collection, op_transation, month_state, closed_month IN SHARE ROW EXCLUSIVE MODE;

-- office_month_status: one row per office-month that has a summary row, a cycle state or a
-- closing. Written only by the triggers below (owner's rights); read by the functions that give
-- the months' states. A row whose figures and state have all gone stays, like the summaries'
-- rows.
CREATE TABLE IF NOT EXISTS office_month_status (
    year integer NOT NULL,
    officeid integer NOT NULL,
    month integer NOT NULL,
    -- the month's figures as office_month_figures gives them (NULL: no row of their kind): the
    -- sum of its collection rows, its "Total Collection" roll-up and the sum of its expenses,
    -- and the number of its expense rows
    entries numeric,
    collections numeric,
    expenses numeric,
    expense_rows bigint NOT NULL DEFAULT 0,
    -- month_state (state NULL: no row, open and never submitted)
    state text,
    nothing_to_report boolean NOT NULL DEFAULT false,
    submitted_collections numeric(18, 2),
    submitted_expenses numeric(18, 2),
    submitted_at timestamp,
    -- the day of the next month on which the month was first submitted (0 or less: within the
    -- month itself), against which its due day is compared
    first_submitted_day integer,
    reason text,
    reopen_until date,
    -- closed_month holds the month
    closed boolean NOT NULL DEFAULT false,
    -- submitted (and not returned since) with other figures than it has now
    changed boolean GENERATED ALWAYS AS (
        submitted_at IS NOT NULL
        AND (closed OR state IN ('submitted', 'reopened', 'accepted'))
        AND (submitted_collections, submitted_expenses)
            IS DISTINCT FROM (entries, expenses)) STORED,
    -- its state in the cycle, as far as the day does not decide it: 'accepted' (closed),
    -- 'reopened', 'submitted', 'nothing' (submitted as "nothing to report"), 'returned', or
    -- NULL (open)
    cycle text GENERATED ALWAYS AS (
        CASE
            WHEN closed THEN 'accepted'
            -- closed by the close window and reopened there, without a reason
            WHEN state = 'accepted' THEN 'reopened'
            WHEN state = 'submitted' AND nothing_to_report THEN 'nothing'
            ELSE state
        END) STORED,
    -- led by the year: office 5's grid reads one year of every office
    PRIMARY KEY (year, officeid, month)
)
-- room in each page, so that a month's row changes in place (its key never changes)
WITH (fillfactor = 70);
-- A year is a small part of the rows even while they hold only a few years: the planner then
-- reads one year by the key's range, not the whole table.
ALTER TABLE office_month_status ALTER COLUMN year SET (n_distinct = 100);

-- An account reads its own office's stored months; office 5 every office's.
ALTER TABLE office_month_status ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS office_month_status_read ON office_month_status;
CREATE POLICY office_month_status_read ON office_month_status FOR SELECT
    USING ((SELECT vestrel_office()) IN (officeid, 5));

-- the months whose reopening may end, looked up on every read of the months' states
CREATE INDEX IF NOT EXISTS month_state_reopened ON month_state (reopen_until)
    WHERE state = 'reopened';

-- The two month summaries' rows, copied to their office-months' stored rows when the
-- transaction that changed them commits. So a save holds a stored row only while it commits,
-- when it holds its months' summary rows already: a collection save, whose roll-up then writes
-- the month's "Total Collection" row, and an expense save of the same month wait for each other
-- no longer than before, and never in opposite orders. Each copy takes the summary row's values
-- as they stand (a later change of the row in the same transaction copies again).
CREATE OR REPLACE FUNCTION office_month_status_entries() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    IF TG_OP = 'TRUNCATE' THEN
        UPDATE office_month_status SET entries = NULL WHERE entries IS NOT NULL;
    ELSIF TG_OP = 'DELETE' THEN
        UPDATE office_month_status SET entries = NULL
        WHERE year = OLD.year AND officeid = OLD.officeid AND month = OLD.month;
    ELSE
        INSERT INTO office_month_status AS s (year, officeid, month, entries)
        VALUES (NEW.year, NEW.officeid, NEW.month,
                CASE WHEN NEW.row_count > 0 THEN NEW.amounts END)
        ON CONFLICT (year, officeid, month) DO UPDATE
            SET entries = excluded.entries
            WHERE s.entries IS DISTINCT FROM excluded.entries;
    END IF;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS op_collection_month_status ON op_collection_month;
CREATE CONSTRAINT TRIGGER op_collection_month_status
    AFTER INSERT OR UPDATE OR DELETE ON op_collection_month
    DEFERRABLE INITIALLY DEFERRED
    FOR EACH ROW EXECUTE FUNCTION office_month_status_entries();
DROP TRIGGER IF EXISTS op_collection_month_status_truncate ON op_collection_month;
CREATE TRIGGER op_collection_month_status_truncate AFTER TRUNCATE ON op_collection_month
    FOR EACH STATEMENT EXECUTE FUNCTION office_month_status_entries();

CREATE OR REPLACE FUNCTION office_month_status_figures() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    IF TG_OP = 'TRUNCATE' THEN
        UPDATE office_month_status SET collections = NULL, expenses = NULL, expense_rows = 0
        WHERE collections IS NOT NULL OR expenses IS NOT NULL OR expense_rows <> 0;
    ELSIF TG_OP = 'DELETE' THEN
        UPDATE office_month_status SET collections = NULL, expenses = NULL, expense_rows = 0
        WHERE year = OLD.year AND officeid = OLD.officeid AND month = OLD.month;
    ELSE
        INSERT INTO office_month_status AS s (year, officeid, month, collections, expenses,
                                              expense_rows)
        VALUES (NEW.year, NEW.officeid, NEW.month,
                CASE WHEN NEW.total_rows > 0 THEN NEW.collections END,
                CASE WHEN NEW.expense_rows > 0 THEN NEW.expenses END, NEW.expense_rows)
        ON CONFLICT (year, officeid, month) DO UPDATE
            SET collections = excluded.collections, expenses = excluded.expenses,
                expense_rows = excluded.expense_rows
            WHERE (s.collections, s.expenses, s.expense_rows)
                  IS DISTINCT FROM (excluded.collections, excluded.expenses,
                                    excluded.expense_rows);
    END IF;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS op_transation_month_status ON op_transation_month;
CREATE CONSTRAINT TRIGGER op_transation_month_status
    AFTER INSERT OR UPDATE OR DELETE ON op_transation_month
    DEFERRABLE INITIALLY DEFERRED
    FOR EACH ROW EXECUTE FUNCTION office_month_status_figures();
DROP TRIGGER IF EXISTS op_transation_month_status_truncate ON op_transation_month;
CREATE TRIGGER op_transation_month_status_truncate AFTER TRUNCATE ON op_transation_month
    FOR EACH STATEMENT EXECUTE FUNCTION office_month_status_figures();

-- The day of the month after `month` that `at` falls on: 1 for its first day, 0 or less for a
-- day of `month` itself.
CREATE OR REPLACE FUNCTION month_submitted_day(month date, at timestamp) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
    SELECT at::date - (date_trunc('month', month) + interval '1 month')::date + 1;
$$;

-- month_state's row of an office-month, copied to its stored row (a deleted one clears it) at
-- once: the cycle's functions change it under the month's closing lock, which no save of the
-- month holds meanwhile.
CREATE OR REPLACE FUNCTION office_month_status_cycle() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    IF TG_OP = 'TRUNCATE' THEN
        UPDATE office_month_status
        SET state = NULL, nothing_to_report = false, submitted_collections = NULL,
            submitted_expenses = NULL, submitted_at = NULL, first_submitted_day = NULL,
            reason = NULL, reopen_until = NULL
        WHERE state IS NOT NULL;
        RETURN NULL;
    END IF;
    IF TG_OP = 'DELETE' OR (TG_OP = 'UPDATE' AND (OLD.officeid, OLD.month)
                                                 IS DISTINCT FROM (NEW.officeid, NEW.month)) THEN
        UPDATE office_month_status
        SET state = NULL, nothing_to_report = false, submitted_collections = NULL,
            submitted_expenses = NULL, submitted_at = NULL, first_submitted_day = NULL,
            reason = NULL, reopen_until = NULL
        WHERE year = EXTRACT(year FROM OLD.month) AND officeid = OLD.officeid
          AND month = EXTRACT(month FROM OLD.month);
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        INSERT INTO office_month_status AS s
            (year, officeid, month, state, nothing_to_report, submitted_collections,
             submitted_expenses, submitted_at, first_submitted_day, reason, reopen_until)
        VALUES (EXTRACT(year FROM NEW.month), NEW.officeid, EXTRACT(month FROM NEW.month),
                NEW.state, NEW.nothing_to_report, NEW.collections, NEW.expenses,
                NEW.submitted_at, month_submitted_day(NEW.month, NEW.first_submitted_at),
                NEW.reason, NEW.reopen_until)
        ON CONFLICT (year, officeid, month) DO UPDATE
            SET state = excluded.state, nothing_to_report = excluded.nothing_to_report,
                submitted_collections = excluded.submitted_collections,
                submitted_expenses = excluded.submitted_expenses,
                submitted_at = excluded.submitted_at,
                first_submitted_day = excluded.first_submitted_day,
                reason = excluded.reason, reopen_until = excluded.reopen_until;
    END IF;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS month_state_status ON month_state;
CREATE TRIGGER month_state_status AFTER INSERT OR UPDATE OR DELETE ON month_state
    FOR EACH ROW EXECUTE FUNCTION office_month_status_cycle();
DROP TRIGGER IF EXISTS month_state_status_truncate ON month_state;
CREATE TRIGGER month_state_status_truncate AFTER TRUNCATE ON month_state
    FOR EACH STATEMENT EXECUTE FUNCTION office_month_status_cycle();

-- closed_month's row of an office-month, as the stored row's closed.
CREATE OR REPLACE FUNCTION office_month_status_closed() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    IF TG_OP = 'TRUNCATE' THEN
        UPDATE office_month_status SET closed = false WHERE closed;
        RETURN NULL;
    END IF;
    IF TG_OP = 'DELETE' OR (TG_OP = 'UPDATE' AND (OLD.officeid, OLD.month)
                                                 IS DISTINCT FROM (NEW.officeid, NEW.month)) THEN
        UPDATE office_month_status SET closed = false
        WHERE year = EXTRACT(year FROM OLD.month) AND officeid = OLD.officeid
          AND month = EXTRACT(month FROM OLD.month);
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        INSERT INTO office_month_status AS s (year, officeid, month, closed)
        VALUES (EXTRACT(year FROM NEW.month), NEW.officeid, EXTRACT(month FROM NEW.month), true)
        ON CONFLICT (year, officeid, month) DO UPDATE SET closed = true;
    END IF;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS closed_month_status ON closed_month;
CREATE TRIGGER closed_month_status AFTER INSERT OR UPDATE OR DELETE ON closed_month
    FOR EACH ROW EXECUTE FUNCTION office_month_status_closed();
DROP TRIGGER IF EXISTS closed_month_status_truncate ON closed_month;
CREATE TRIGGER closed_month_status_truncate AFTER TRUNCATE ON closed_month
    FOR EACH STATEMENT EXECUTE FUNCTION office_month_status_closed();

-- The stored rows as the summaries and the cycle's tables hold them now (a second run writes
-- the same values again).
INSERT INTO office_month_status AS s
    (year, officeid, month, entries, collections, expenses, expense_rows, state,
     nothing_to_report, submitted_collections, submitted_expenses, submitted_at,
     first_submitted_day, reason, reopen_until, closed)
SELECT k.year, k.officeid, k.month,
       CASE WHEN c.row_count > 0 THEN c.amounts END,
       CASE WHEN t.total_rows > 0 THEN t.collections END,
       CASE WHEN t.expense_rows > 0 THEN t.expenses END, coalesce(t.expense_rows, 0),
       ms.state, coalesce(ms.nothing_to_report, false), ms.collections, ms.expenses,
       ms.submitted_at, month_submitted_day(ms.month, ms.first_submitted_at), ms.reason,
       ms.reopen_until, cm.officeid IS NOT NULL
FROM (SELECT year, officeid, month FROM op_collection_month
      UNION
      SELECT year, officeid, month FROM op_transation_month
      UNION
      SELECT EXTRACT(year FROM month)::integer, officeid, EXTRACT(month FROM month)::integer
      FROM month_state
      UNION
      SELECT EXTRACT(year FROM month)::integer, officeid, EXTRACT(month FROM month)::integer
      FROM closed_month) AS k
LEFT JOIN op_collection_month c
    ON c.officeid = k.officeid AND c.year = k.year AND c.month = k.month
LEFT JOIN op_transation_month t
    ON t.officeid = k.officeid AND t.year = k.year AND t.month = k.month
LEFT JOIN month_state ms
    ON ms.officeid = k.officeid AND ms.month = make_date(k.year, k.month, 1)
LEFT JOIN closed_month cm
    ON cm.officeid = k.officeid AND cm.month = make_date(k.year, k.month, 1)
-- in the order the grid reads them
ORDER BY k.year, k.officeid, k.month
ON CONFLICT (year, officeid, month) DO UPDATE
    SET entries = excluded.entries, collections = excluded.collections,
        expenses = excluded.expenses, expense_rows = excluded.expense_rows,
        state = excluded.state, nothing_to_report = excluded.nothing_to_report,
        submitted_collections = excluded.submitted_collections,
        submitted_expenses = excluded.submitted_expenses, submitted_at = excluded.submitted_at,
        first_submitted_day = excluded.first_submitted_day, reason = excluded.reason,
        reopen_until = excluded.reopen_until, closed = excluded.closed;

-- The twelve months of `year` of every office the session's account sees (office 5: every
-- office but its own; any other office: its own), with their cycle state by vestrel_today() and
-- their figures as office_month_figures gives them. state: 'future' (not begun), 'open',
-- 'submitted', 'returned', 'reopened', 'accepted'; late: open or returned after its due day;
-- on_time: first submitted by its due day (NULL: never submitted); changed: its figures differ
-- from those submitted.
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
    -- a month is due on this day of the next month
    day_due constant integer := (SELECT coalesce(max(c.due_day), 10) FROM cycle_setting c);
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
           s.first_submitted_day <= day_due,
           coalesce(s.changed, false) AND st.state <> 'future',
           CASE WHEN st.state IN ('returned', 'reopened') THEN s.reason END,
           CASE WHEN st.state = 'reopened' THEN s.reopen_until END,
           s.entries, s.collections, s.expenses, coalesce(s.expense_rows, 0),
           s.submitted_collections, s.submitted_expenses
    FROM offices o
    -- the twelve months and their due days, worked out once (the OFFSET keeps the planner from
    -- copying the due day's function into every row)
    CROSS JOIN (SELECT g AS m, make_date(vestrel_month_cycle.year, g, 1) AS first_day,
                       month_due_date(make_date(vestrel_month_cycle.year, g, 1)) AS due
                FROM generate_series(1, 12) AS g OFFSET 0) AS m
    LEFT JOIN office_month_status s
        ON s.year = vestrel_month_cycle.year AND s.officeid = o.officeid AND s.month = m.m
    -- the stored state, with "nothing to report" a submission like any other
    CROSS JOIN LATERAL (
        SELECT CASE
                   WHEN m.first_day > today THEN 'future'
                   WHEN s.cycle = 'nothing' THEN 'submitted'
                   ELSE coalesce(s.cycle, 'open')
               END AS state) AS st
    WHERE CASE WHEN mine = 5 THEN o.officeid <> 5 ELSE o.officeid = mine END
    ORDER BY o.off_name, o.officeid, m.m;
END
$$;

-- Office 5's status grid: the months of `year` of every office the session's account sees
-- (office 5: every office but its own; any other office: its own), in three kinds of row, in no
-- particular order:
--   an office: officeid, off_name and its place in the name order (month NULL);
--   a month: officeid NULL, month, due, due_passed (its due day has passed) and the state of a
--   month without a stored row;
--   a stored office-month: officeid, month, state, on_time, changed, its figures (NULL where
--   it has no row of their kind), the reason and the end of its last return or reopening
--   (which belong to a returned or reopened month), and the submitted figures only where they
--   differ from its own (changed).
-- state: 'future', 'open', 'late' (open after its due day), 'submitted', 'nothing' (submitted
-- as "nothing to report"), 'returned', 'reopened' or 'accepted', by vestrel_today(); a reopened
-- month whose day has passed reads as accepted, as the saves take it. A plain query under the
-- row policies, so the planner takes it into the caller's statement: one range of the stored
-- rows' index, whatever the number of years, and only the columns a cell needs.
DROP FUNCTION IF EXISTS vestrel_status_grid(integer);
CREATE FUNCTION vestrel_status_grid(year integer)
RETURNS TABLE (officeid integer, place bigint, off_name text, month integer, state text,
               due_passed boolean, due date, on_time boolean, changed boolean, reason text,
               reopen_until date, entries numeric, collections numeric, expenses numeric,
               expense_rows bigint, submitted_collections numeric, submitted_expenses numeric)
LANGUAGE sql STABLE AS $$
    WITH k AS MATERIALIZED (
        SELECT public.vestrel_office() AS office, public.vestrel_today() AS today,
               (SELECT coalesce(max(c.due_day), 10) FROM public.cycle_setting c) AS day_due),
    -- each month's due day, as month_due_date gives it
    m AS MATERIALIZED (
        SELECT g, k.today, make_date(vestrel_status_grid.year, g, 1) <= k.today AS begun,
               (make_date(vestrel_status_grid.year, g, 1) + interval '1 month')::date
                   + k.day_due - 1 AS due
        FROM k, generate_series(1, 12) AS g)
    SELECT o.officeid, o.place, o.off_name, NULL::integer, NULL::text, NULL::boolean,
           NULL::date, NULL::boolean, NULL::boolean, NULL::text, NULL::date, NULL::numeric,
           NULL::numeric, NULL::numeric, NULL::bigint, NULL::numeric, NULL::numeric
    FROM (SELECT f.officeid, f.off_name,
                 row_number() OVER (ORDER BY f.off_name, f.officeid) AS place
          FROM k, public.offices f
          WHERE CASE WHEN k.office = 5 THEN f.officeid <> 5 ELSE f.officeid = k.office END) AS o
    UNION ALL
    SELECT NULL, NULL, NULL, m.g,
           CASE WHEN NOT m.begun THEN 'future' WHEN m.due < m.today THEN 'late' ELSE 'open' END,
           m.due < m.today, m.due, NULL, false, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL
    FROM m
    UNION ALL
    SELECT s.officeid, NULL, NULL, s.month,
           CASE
               WHEN s.month > n.begun THEN 'future'
               -- a reopening whose day has passed
               WHEN s.state = 'reopened' AND s.reopen_until < n.today THEN 'accepted'
               WHEN s.cycle IS NOT NULL THEN s.cycle
               WHEN s.month <= n.overdue THEN 'late'
               ELSE 'open'
           END,
           NULL, NULL, s.first_submitted_day <= n.day_due, s.changed, s.reason, s.reopen_until,
           s.entries, s.collections, s.expenses, s.expense_rows,
           CASE WHEN s.changed THEN s.submitted_collections END,
           CASE WHEN s.changed THEN s.submitted_expenses END
    -- the number of months begun and of months past their due days (the first ones of the
    -- year in both cases), worked out once, so that each stored month is judged by whole
    -- numbers
    FROM (SELECT k.office, k.today, k.day_due,
                 (SELECT count(*) FROM m WHERE m.begun) AS begun,
                 (SELECT count(*) FROM m WHERE m.due < m.today) AS overdue
          FROM k) AS n
    CROSS JOIN public.office_month_status s
    WHERE s.year = vestrel_status_grid.year AND (s.officeid <> 5 OR n.office <> 5);
$$;

-- Recomputes the two month summaries and the "Total Collection" roll-up rows from the rows, and
-- the stored office-months from the summaries and the cycle's tables, and lists every
-- difference; with repair, puts each right and records the repair in the history. A
-- roll-up row of a closed month is listed but left as it is (reopen the month first).
-- The administrator's (vestrel-admin check).
CREATE OR REPLACE FUNCTION vestrel_check_summaries(repair boolean)
RETURNS TABLE (what text, officeid integer, year integer, month integer, kept text,
               recomputed text, repaired boolean)
LANGUAGE plpgsql SET search_path = public, pg_temp AS $$
DECLARE
    r record;
BEGIN
    IF NOT vestrel_is_administrator() THEN
        RAISE EXCEPTION 'Only the administrator checks the summaries.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    -- the summaries are written by the rows' triggers: no row changes while they are compared
    LOCK TABLE op_collection, op_transation, month_state, closed_month IN SHARE MODE;
    FOR r IN
        SELECT coalesce(k.officeid, w.officeid) AS officeid, coalesce(k.year, w.year) AS year,
               coalesce(k.month, w.month) AS month,
               concat_ws(' ', k.amounts, k.row_count, k.daily_row_count) AS kept,
               concat_ws(' ', coalesce(w.amounts, 0), coalesce(w.row_count, 0),
                         coalesce(w.daily_row_count, 0)) AS recomputed,
               w.amounts AS amounts, coalesce(w.row_count, 0) AS row_count,
               coalesce(w.daily_row_count, 0) AS daily_row_count
        FROM (SELECT * FROM op_collection_month WHERE row_count <> 0 OR amounts <> 0
                                                   OR daily_row_count <> 0) AS k
        FULL JOIN (SELECT c.officeid, EXTRACT(year FROM c.dates)::integer AS year,
                          EXTRACT(month FROM c.dates)::integer AS month,
                          sum(c.amounts) AS amounts, count(*) AS row_count,
                          count(*) FILTER (WHERE c.coll_descrip NOT ILIKE 'MONTHLY')
                              AS daily_row_count
                   FROM op_collection c GROUP BY 1, 2, 3) AS w
            ON w.officeid = k.officeid AND w.year = k.year AND w.month = k.month
        WHERE (k.amounts, k.row_count, k.daily_row_count)
              IS DISTINCT FROM (w.amounts, w.row_count, w.daily_row_count)
        ORDER BY 1, 2, 3
    LOOP
        IF repair THEN
            INSERT INTO op_collection_month AS s
                (officeid, year, month, amounts, row_count, daily_row_count)
            VALUES (r.officeid, r.year, r.month, coalesce(r.amounts, 0), r.row_count,
                    r.daily_row_count)
            ON CONFLICT ON CONSTRAINT op_collection_month_pkey DO UPDATE
                SET amounts = excluded.amounts, row_count = excluded.row_count,
                    daily_row_count = excluded.daily_row_count;
            INSERT INTO change_history (end_userid, workstation, action, kind, officeid, dates,
                                        row_key)
            VALUES (vestrel_account(), vestrel_workstation(), 'repair', 'summary', r.officeid,
                    make_date(r.year, r.month, 1),
                    'collections ' || r.kept || ' → ' || r.recomputed);
        END IF;
        RETURN QUERY SELECT 'collection summary'::text, r.officeid, r.year, r.month, r.kept,
                            r.recomputed, repair;
    END LOOP;

    FOR r IN
        SELECT coalesce(k.officeid, w.officeid) AS officeid, coalesce(k.year, w.year) AS year,
               coalesce(k.month, w.month) AS month,
               concat_ws(' ', k.total_rows, k.collections, k.expense_rows, k.expenses) AS kept,
               concat_ws(' ', coalesce(w.total_rows, 0), coalesce(w.collections, 0),
                         coalesce(w.expense_rows, 0), coalesce(w.expenses, 0)) AS recomputed,
               coalesce(w.total_rows, 0) AS total_rows, coalesce(w.collections, 0) AS collections,
               coalesce(w.expense_rows, 0) AS expense_rows, coalesce(w.expenses, 0) AS expenses
        FROM (SELECT * FROM op_transation_month WHERE total_rows <> 0 OR expense_rows <> 0
                                                   OR collections <> 0 OR expenses <> 0) AS k
        FULL JOIN (SELECT t.officeid, EXTRACT(year FROM t.dates)::integer AS year,
                          EXTRACT(month FROM t.dates)::integer AS month,
                          count(*) FILTER (WHERE t.op_expensesid = 1) AS total_rows,
                          coalesce(sum(t.amounts) FILTER (WHERE t.op_expensesid = 1), 0)
                              AS collections,
                          count(*) FILTER (WHERE t.op_expensesid <> 1) AS expense_rows,
                          coalesce(sum(t.amounts) FILTER (WHERE t.op_expensesid <> 1), 0)
                              AS expenses
                   FROM op_transation t GROUP BY 1, 2, 3) AS w
            ON w.officeid = k.officeid AND w.year = k.year AND w.month = k.month
        WHERE (k.total_rows, k.collections, k.expense_rows, k.expenses)
              IS DISTINCT FROM (w.total_rows, w.collections, w.expense_rows, w.expenses)
        ORDER BY 1, 2, 3
    LOOP
        IF repair THEN
            INSERT INTO op_transation_month AS s
                (officeid, year, month, total_rows, collections, expense_rows, expenses)
            VALUES (r.officeid, r.year, r.month, r.total_rows, r.collections, r.expense_rows,
                    r.expenses)
            ON CONFLICT ON CONSTRAINT op_transation_month_pkey DO UPDATE
                SET total_rows = excluded.total_rows, collections = excluded.collections,
                    expense_rows = excluded.expense_rows, expenses = excluded.expenses;
            INSERT INTO change_history (end_userid, workstation, action, kind, officeid, dates,
                                        row_key)
            VALUES (vestrel_account(), vestrel_workstation(), 'repair', 'summary', r.officeid,
                    make_date(r.year, r.month, 1),
                    'expenses ' || r.kept || ' → ' || r.recomputed);
        END IF;
        RETURN QUERY SELECT 'expense summary'::text, r.officeid, r.year, r.month, r.kept,
                            r.recomputed, repair;
    END LOOP;

    -- The roll-up: a month's "Total Collection" row holds the sum of its collection rows.
    FOR r IN
        SELECT t.op_transationid, t.officeid, t.dates, t.amounts,
               coalesce((SELECT sum(c.amounts) FROM op_collection c
                         WHERE c.officeid = t.officeid AND c.dates >= t.dates
                           AND c.dates < (t.dates + interval '1 month')::date), 0) AS recomputed,
               EXISTS (SELECT 1 FROM closed_month m
                       WHERE m.officeid = t.officeid
                         AND m.month = date_trunc('month', t.dates)::date) AS closed
        FROM op_transation t
        WHERE t.op_expensesid = 1
        ORDER BY t.officeid, t.dates
    LOOP
        CONTINUE WHEN r.amounts = r.recomputed;
        IF repair AND NOT r.closed THEN
            UPDATE op_transation SET amounts = r.recomputed
            WHERE op_transationid = r.op_transationid;
            INSERT INTO change_history (end_userid, workstation, action, kind, officeid, dates,
                                        row_key, old_amount, new_amount)
            VALUES (vestrel_account(), vestrel_workstation(), 'repair', 'total', r.officeid,
                    r.dates, 'Total Collection', r.amounts, r.recomputed);
        END IF;
        RETURN QUERY SELECT CASE WHEN r.closed THEN 'total collection (month closed)'
                                 ELSE 'total collection' END,
                            r.officeid, EXTRACT(year FROM r.dates)::integer,
                            EXTRACT(month FROM r.dates)::integer, r.amounts::text,
                            r.recomputed::text, repair AND NOT r.closed;
    END LOOP;

    -- The stored office-months: their figures as the two summaries hold them (the copies of
    -- the summary rows put right above are made first), their cycle state as month_state and
    -- closed_month hold it. A missing row counts as one with nothing.
    SET CONSTRAINTS op_collection_month_status, op_transation_month_status IMMEDIATE;
    FOR r IN
        SELECT coalesce(k.year, w.year) AS year, coalesce(k.officeid, w.officeid) AS officeid,
               coalesce(k.month, w.month) AS month,
               CASE WHEN k.year IS NULL THEN 'no row'
                    ELSE concat_ws(' ', coalesce(k.entries::text, '-'),
                                   coalesce(k.collections::text, '-'),
                                   coalesce(k.expenses::text, '-'), k.expense_rows,
                                   coalesce(k.state, '-'), k.closed)
               END AS kept,
               concat_ws(' ', coalesce(w.entries::text, '-'), coalesce(w.collections::text, '-'),
                         coalesce(w.expenses::text, '-'), coalesce(w.expense_rows, 0),
                         coalesce(w.state, '-'), coalesce(w.closed, false)) AS recomputed,
               w.entries, w.collections, w.expenses, w.expense_rows, w.state,
               w.nothing_to_report, w.submitted_collections, w.submitted_expenses,
               w.submitted_at, w.first_submitted_day, w.reason, w.reopen_until, w.closed
        FROM office_month_status AS k
        FULL JOIN (
            SELECT y.year, y.officeid, y.month,
                   CASE WHEN c.row_count > 0 THEN c.amounts END AS entries,
                   CASE WHEN t.total_rows > 0 THEN t.collections END AS collections,
                   CASE WHEN t.expense_rows > 0 THEN t.expenses END AS expenses,
                   t.expense_rows, ms.state, ms.nothing_to_report,
                   ms.collections AS submitted_collections,
                   ms.expenses AS submitted_expenses, ms.submitted_at,
                   month_submitted_day(ms.month, ms.first_submitted_at) AS first_submitted_day,
                   ms.reason, ms.reopen_until, cm.officeid IS NOT NULL AS closed
            FROM (SELECT a.year, a.officeid, a.month FROM op_collection_month a
                  UNION
                  SELECT b.year, b.officeid, b.month FROM op_transation_month b
                  UNION
                  SELECT EXTRACT(year FROM d.month)::integer, d.officeid,
                         EXTRACT(month FROM d.month)::integer
                  FROM month_state d
                  UNION
                  SELECT EXTRACT(year FROM e.month)::integer, e.officeid,
                         EXTRACT(month FROM e.month)::integer
                  FROM closed_month e) AS y
            LEFT JOIN op_collection_month c
                ON c.year = y.year AND c.officeid = y.officeid AND c.month = y.month
            LEFT JOIN op_transation_month t
                ON t.year = y.year AND t.officeid = y.officeid AND t.month = y.month
            LEFT JOIN month_state ms
                ON ms.officeid = y.officeid AND ms.month = make_date(y.year, y.month, 1)
            LEFT JOIN closed_month cm
                ON cm.officeid = y.officeid AND cm.month = make_date(y.year, y.month, 1)
        ) AS w ON w.year = k.year AND w.officeid = k.officeid AND w.month = k.month
        WHERE (k.entries, k.collections, k.expenses, coalesce(k.expense_rows, 0), k.state,
               coalesce(k.nothing_to_report, false), k.submitted_collections,
               k.submitted_expenses, k.submitted_at, k.first_submitted_day, k.reason,
               k.reopen_until, coalesce(k.closed, false))
              IS DISTINCT FROM
              (w.entries, w.collections, w.expenses, coalesce(w.expense_rows, 0), w.state,
               coalesce(w.nothing_to_report, false), w.submitted_collections,
               w.submitted_expenses, w.submitted_at, w.first_submitted_day, w.reason,
               w.reopen_until, coalesce(w.closed, false))
        ORDER BY 2, 1, 3
    LOOP
        IF repair THEN
            INSERT INTO office_month_status AS s
                (year, officeid, month, entries, collections, expenses, expense_rows, state,
                 nothing_to_report, submitted_collections, submitted_expenses, submitted_at,
                 first_submitted_day, reason, reopen_until, closed)
            VALUES (r.year, r.officeid, r.month, r.entries, r.collections, r.expenses,
                    coalesce(r.expense_rows, 0), r.state, coalesce(r.nothing_to_report, false),
                    r.submitted_collections, r.submitted_expenses, r.submitted_at,
                    r.first_submitted_day, r.reason, r.reopen_until, coalesce(r.closed, false))
            ON CONFLICT ON CONSTRAINT office_month_status_pkey DO UPDATE
                SET entries = excluded.entries, collections = excluded.collections,
                    expenses = excluded.expenses, expense_rows = excluded.expense_rows,
                    state = excluded.state, nothing_to_report = excluded.nothing_to_report,
                    submitted_collections = excluded.submitted_collections,
                    submitted_expenses = excluded.submitted_expenses,
                    submitted_at = excluded.submitted_at,
                    first_submitted_day = excluded.first_submitted_day,
                    reason = excluded.reason, reopen_until = excluded.reopen_until,
                    closed = excluded.closed;
            INSERT INTO change_history (end_userid, workstation, action, kind, officeid, dates,
                                        row_key)
            VALUES (vestrel_account(), vestrel_workstation(), 'repair', 'summary', r.officeid,
                    make_date(r.year, r.month, 1),
                    'month status ' || r.kept || ' → ' || r.recomputed);
        END IF;
        RETURN QUERY SELECT 'month status'::text, r.officeid, r.year, r.month, r.kept,
                            r.recomputed, repair;
    END LOOP;
END
$$;

-- Puts the roles, the ownership and every right of this database in place again: vestrel_admin
-- owns everything and never logs in; the sign-in role reads the office list and the update
-- information and asks for accounts; the groups hold the accounts' rights; every account's role
-- is in line with its row (made without a password if the server lacks it). Any other right in
-- this database (vestrel_clerk's of old versions, rights given by hand) is taken away. Running it
-- again changes nothing. A superuser runs all of it; vestrel_admin what it may.
CREATE OR REPLACE FUNCTION vestrel_apply_rights() RETURNS void
LANGUAGE plpgsql SET search_path = public, pg_temp AS $$
DECLARE
    superuser constant boolean :=
        coalesce((SELECT rolsuper FROM pg_roles WHERE rolname = current_user), false);
    db constant text := current_database();
    prefix text;
    signin text;
    clerk text;
    central text;
    approver text;
    site_roles text[];
    o record;
    r text;
BEGIN
    IF NOT vestrel_is_administrator() THEN
        RAISE EXCEPTION 'Only a superuser puts the rights of the program''s roles in place.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM vestrel_site) THEN
        INSERT INTO vestrel_site (site_key) VALUES (vestrel_fresh_site_key());
    END IF;
    prefix := vestrel_role_prefix();
    signin := prefix || '_signin';
    clerk := prefix || '_clerk';
    central := prefix || '_central';
    approver := prefix || '_approver';
    site_roles := ARRAY[signin, clerk, central, approver];

    IF superuser THEN
        -- The owner may make and change roles (its functions do), so it never logs in, holds only
        -- the two predefined roles that let its functions see and end sessions, and nobody but a
        -- superuser acts as it.
        IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vestrel_admin') THEN
            CREATE ROLE vestrel_admin NOLOGIN CREATEROLE;
        END IF;
        ALTER ROLE vestrel_admin NOLOGIN NOSUPERUSER NOCREATEDB CREATEROLE NOREPLICATION
            NOBYPASSRLS;
        FOR o IN
            SELECT g.rolname AS granted, m.rolname AS member
            FROM pg_auth_members a
            JOIN pg_roles g ON g.oid = a.roleid
            JOIN pg_roles m ON m.oid = a.member
            WHERE (m.rolname = 'vestrel_admin'
                   AND g.rolname NOT IN ('pg_read_all_stats', 'pg_signal_backend'))
               OR (g.rolname = 'vestrel_admin' AND NOT m.rolsuper)
        LOOP
            EXECUTE format('REVOKE %I FROM %I', o.granted, o.member);
        END LOOP;
        FOREACH r IN ARRAY ARRAY['pg_read_all_stats', 'pg_signal_backend'] LOOP
            IF NOT pg_has_role('vestrel_admin', r, 'MEMBER') THEN
                EXECUTE format('GRANT %I TO vestrel_admin', r);
            END IF;
        END LOOP;
    END IF;

    -- The site's roles: the sign-in role logs in, the groups do not; none holds another role,
    -- and only this database's accounts belong to the groups.
    PERFORM vestrel_make_site_roles();
    FOREACH r IN ARRAY site_roles LOOP
        EXECUTE format('ALTER ROLE %I %s', r, CASE WHEN r = signin THEN 'LOGIN' ELSE 'NOLOGIN' END);
        IF superuser THEN
            EXECUTE format('ALTER ROLE %I NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION '
                           'NOBYPASSRLS', r);
        END IF;
    END LOOP;
    EXECUTE format('ALTER ROLE %I SET lock_timeout = %L', signin, '5s');
    EXECUTE format('ALTER ROLE %I SET statement_timeout = %L', signin, '30s');
    FOR o IN
        SELECT g.rolname AS granted, m.rolname AS member
        FROM pg_auth_members a
        JOIN pg_roles g ON g.oid = a.roleid
        JOIN pg_roles m ON m.oid = a.member
        WHERE m.rolname = ANY (site_roles)
           OR g.rolname = signin
           OR (g.rolname = ANY (site_roles)
               AND NOT EXISTS (SELECT 1 FROM end_user u WHERE u.rolname = m.rolname))
    LOOP
        EXECUTE format('REVOKE %I FROM %I', o.granted, o.member);
    END LOOP;

    IF superuser THEN
        -- The database and everything in it belong to vestrel_admin. A table's identity
        -- sequences and indexes follow the table.
        EXECUTE format('ALTER DATABASE %I OWNER TO vestrel_admin', db);
        ALTER SCHEMA public OWNER TO vestrel_admin;
        FOR o IN
            SELECT c.oid::regclass AS name, c.relkind
            FROM pg_class c
            WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p', 'v', 'm', 'f')
        LOOP
            EXECUTE format('ALTER %s %s OWNER TO vestrel_admin',
                           CASE o.relkind
                               WHEN 'v' THEN 'VIEW'
                               WHEN 'm' THEN 'MATERIALIZED VIEW'
                               WHEN 'f' THEN 'FOREIGN TABLE'
                               ELSE 'TABLE'
                           END, o.name);
        END LOOP;
        FOR o IN
            SELECT c.oid::regclass AS name
            FROM pg_class c
            WHERE c.relnamespace = 'public'::regnamespace AND c.relkind = 'S'
              AND NOT EXISTS (SELECT 1 FROM pg_depend d
                              WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid
                                AND d.deptype IN ('a', 'i'))
        LOOP
            EXECUTE format('ALTER SEQUENCE %s OWNER TO vestrel_admin', o.name);
        END LOOP;
        FOR o IN SELECT p.oid::regprocedure AS name FROM pg_proc p
                 WHERE p.pronamespace = 'public'::regnamespace
        LOOP
            EXECUTE format('ALTER ROUTINE %s OWNER TO vestrel_admin', o.name);
        END LOOP;
        FOR o IN SELECT collname FROM pg_collation WHERE collnamespace = 'public'::regnamespace
        LOOP
            EXECUTE format('ALTER COLLATION public.%I OWNER TO vestrel_admin', o.collname);
        END LOOP;
    END IF;

    -- Nobody keeps a right of this database that is not granted below.
    EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', db);
    REVOKE ALL ON SCHEMA public FROM PUBLIC;
    REVOKE ALL ON ALL TABLES IN SCHEMA public FROM PUBLIC;
    REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM PUBLIC;
    REVOKE ALL ON ALL ROUTINES IN SCHEMA public FROM PUBLIC;
    FOR o IN
        SELECT DISTINCT a.grantee
        FROM (SELECT d.datacl AS acl, d.datdba AS owner FROM pg_database d WHERE d.datname = db
              UNION ALL
              SELECT n.nspacl, n.nspowner FROM pg_namespace n WHERE n.nspname = 'public'
              UNION ALL
              SELECT c.relacl, c.relowner FROM pg_class c
              WHERE c.relnamespace = 'public'::regnamespace
              UNION ALL
              SELECT t.attacl, c.relowner FROM pg_attribute t JOIN pg_class c ON c.oid = t.attrelid
              WHERE c.relnamespace = 'public'::regnamespace AND t.attacl IS NOT NULL
              UNION ALL
              SELECT p.proacl, p.proowner FROM pg_proc p
              WHERE p.pronamespace = 'public'::regnamespace) AS acls,
             aclexplode(acls.acl) AS a
        WHERE a.grantee <> 0 AND a.grantee <> acls.owner
    LOOP
        r := pg_get_userbyid(o.grantee);
        EXECUTE format('REVOKE ALL ON DATABASE %I FROM %I', db, r);
        EXECUTE format('REVOKE ALL ON SCHEMA public FROM %I', r);
        EXECUTE format('REVOKE ALL ON ALL TABLES IN SCHEMA public FROM %I', r);
        EXECUTE format('REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM %I', r);
        EXECUTE format('REVOKE ALL ON ALL ROUTINES IN SCHEMA public FROM %I', r);
    END LOOP;

    -- Only the sign-in role and the accounts connect; nobody creates anything.
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO %I, %I', db, signin, clerk);
    EXECUTE format('GRANT USAGE ON SCHEMA public TO %I, %I', signin, clerk);

    -- The sign-in role: the office list of the sign-up, the update check, the schema version and
    -- the site key of the role names.
    EXECUTE format('GRANT SELECT ON offices, ops_update, schema_version, vestrel_site TO %I',
                   signin);
    EXECUTE format('GRANT EXECUTE ON FUNCTION vestrel_role_prefix(), vestrel_login_role(text), '
                   'vestrel_sign_up(text, text, text, text, integer, text), '
                   'vestrel_login_taken(text), vestrel_account_state(text) TO %I', signin);

    -- Every account: reads what the screens show (the policies choose the rows), writes its
    -- office's categories, collections and expenses; the summaries, the history, the closed
    -- months and the accounts are written only by the owner's functions and triggers.
    EXECUTE format('GRANT SELECT ON offices, main_doc, main1_doc, main2_doc, op_expenses, '
                   'ops_update, schema_version, vestrel_site, opview_office, expenses_office, '
                   'zuvezizu_monthly, op_collection_month, op_transation_month, closed_month, '
                   'change_history, end_user, office_month_status TO %I', clerk);
    EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON op_collection, op_transation, '
                   'op_category TO %I', clerk);
    EXECUTE format('GRANT EXECUTE ON FUNCTION vestrel_role_prefix(), vestrel_login_role(text), '
                   'vestrel_account(), vestrel_office(), vestrel_record_login(text, integer), '
                   'vestrel_follow_session(integer), vestrel_change_password(text), '
                   'vestrel_lock_month(integer, date), vestrel_lock_categories(integer), '
                   'set_month_closed(integer, date, boolean) TO %I', clerk);
    -- the month cycle: every account submits its own office's months and reads their states
    EXECUTE format('GRANT SELECT ON office_month_figures, month_state, cycle_setting TO %I',
                   clerk);
    EXECUTE format('GRANT EXECUTE ON FUNCTION vestrel_today(), month_due_date(date), '
                   'vestrel_submit_month(date, boolean), vestrel_month_cycle(integer), '
                   'vestrel_status_grid(integer) TO %I', clerk);

    -- Office 5: the expense items and their classification (the policies hold it to office 5).
    EXECUTE format('GRANT INSERT, UPDATE, DELETE ON op_expenses, main1_doc, main2_doc TO %I',
                   central);
    EXECUTE format('GRANT EXECUTE ON FUNCTION vestrel_lock_expense_items() TO %I', central);
    EXECUTE format('GRANT EXECUTE ON FUNCTION vestrel_relabel_expense_rows(integer, text) TO %I',
                   central);
    EXECUTE format('GRANT EXECUTE ON FUNCTION vestrel_accept_month(integer, date), '
                   'vestrel_return_month(integer, date, text), '
                   'vestrel_reopen_month(integer, date, text, date) TO %I', central);

    -- Approvers: the accounts (each function checks its caller again).
    EXECUTE format('GRANT EXECUTE ON FUNCTION vestrel_pending_accounts(), vestrel_accounts(), '
                   'vestrel_decide_request(integer, boolean), '
                   'vestrel_set_account_enabled(integer, boolean), '
                   'vestrel_reset_password(integer, text), '
                   'vestrel_move_account(integer, integer) TO %I', approver);

    IF superuser THEN
        -- The advisory locks are the owner's alone in this database: an account takes the
        -- program's locks only through the functions above, which check that it may, and holds
        -- none by hand.
        FOR o IN
            SELECT p.oid::regprocedure AS name
            FROM pg_proc p
            WHERE p.pronamespace = 'pg_catalog'::regnamespace
              AND p.proname ~ '^pg_(try_)?advisory_(xact_)?lock(_shared)?$'
        LOOP
            EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', o.name);
            EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO vestrel_admin', o.name);
        END LOOP;
    END IF;

    -- Every account's role in line with its row; one the server lacks (a database restored on
    -- another server) is made without a password.
    FOR o IN SELECT u.end_userid, u.usernames, u.rolname FROM end_user u
             WHERE u.rolname IS NOT NULL ORDER BY u.end_userid
    LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = o.rolname) THEN
            PERFORM vestrel_make_account_role(o.rolname, NULL);
            UPDATE end_user SET must_change_password = true WHERE end_userid = o.end_userid;
            RAISE NOTICE 'Made the missing role of account % "%" without a password: it logs in once an approver or vestrel-admin set-password gives it one.',
                o.end_userid, o.usernames;
        END IF;
        PERFORM vestrel_sync_account_role(o.end_userid);
    END LOOP;
END
$$;

SELECT vestrel_apply_rights();
