-- 0007 month_cycle: the month cycle. An office submits its month (or declares it has nothing to
-- report), office 5 accepts it (which closes it) or returns it with a reason, and reopens an
-- accepted month with a reason, optionally until a day after which it is closed again by itself.
-- Months are due on a day of the next month (cycle_setting). office_month_figures is the one
-- source of an office-month's figures; vestrel_check_summaries recomputes the summaries and the
-- roll-up rows from the rows. Months closed before this version stay closed (accepted) and every
-- other month starts open. Plain SQL, one transaction; a second run changes nothing.

-- The month cycle. Each office says its month is complete (submits it, or declares that it has
-- nothing to report); office 5 accepts it, which closes it, or returns it with a reason; an
-- accepted month can be reopened by office 5 with a reason, optionally until a date, after which
-- it counts as accepted again by itself. Every decision is taken by the functions below, which
-- check the account of the server session and the month's state under the month's lock.

-- cycle_setting: the organisation's settings of the cycle, one row. A month is due on due_day of
-- the month after it.
CREATE TABLE IF NOT EXISTS cycle_setting (
    due_day integer NOT NULL DEFAULT 10 CHECK (due_day BETWEEN 1 AND 28)
);
CREATE UNIQUE INDEX IF NOT EXISTS cycle_setting_one_row ON cycle_setting ((true));

-- month_state: where an office-month stands in the cycle. No row: open, never submitted. An
-- accepted month also has its closed_month row; the closed_month row decides whether the month
-- takes changes.
CREATE TABLE IF NOT EXISTS month_state (
    officeid integer NOT NULL REFERENCES offices,
    -- the first day of the month
    month date NOT NULL CHECK (EXTRACT(day FROM month) = 1),
    state text NOT NULL CHECK (state IN ('submitted', 'accepted', 'returned', 'reopened')),
    -- submitted as "nothing to report": a declared zero, not a month nobody touched
    nothing_to_report boolean NOT NULL DEFAULT false,
    -- the month's figures as last submitted, so that a later change shows as a difference
    collections numeric(18, 2),
    expenses numeric(18, 2),
    submitted_by integer,
    submitted_at timestamp,
    -- the first submission of the month, by which its timeliness is judged
    first_submitted_at timestamp,
    decided_by integer,
    decided_at timestamp,
    -- the reason of the last return or reopening
    reason text,
    -- a reopened month counts as accepted again after this day
    reopen_until date,
    PRIMARY KEY (officeid, month)
);

-- The date the cycle goes by: the server's date, unless the owner gives this function a date of
-- its own (ALTER FUNCTION vestrel_today() SET vestrel.today = 'YYYY-MM-DD'), as a test does to
-- move the cycle's clock. The function's own setting hides whatever a session sets.
CREATE OR REPLACE FUNCTION vestrel_today() RETURNS date
LANGUAGE sql STABLE SET search_path = public, pg_temp SET vestrel.today = '' AS $$
    SELECT coalesce(nullif(current_setting('vestrel.today', true), '')::date, current_date);
$$;

-- The day a month is due: the setting's day of the next month.
CREATE OR REPLACE FUNCTION month_due_date(month date) RETURNS date
LANGUAGE sql STABLE SET search_path = public, pg_temp AS $$
    SELECT (date_trunc('month', month) + interval '1 month')::date
           + (SELECT coalesce(max(due_day), 10) FROM cycle_setting) - 1;
$$;

-- office_month_figures: an office-month's figures as every screen, export, report and the
-- submission read them: the sum of its collection rows, its "Total Collection" roll-up and the
-- sum of its expenses (NULL where the month has no such row), from the two month summaries.
CREATE OR REPLACE VIEW office_month_figures WITH (security_invoker = true) AS
SELECT coalesce(c.officeid, t.officeid) AS officeid,
       coalesce(c.year, t.year) AS year,
       coalesce(c.month, t.month) AS month,
       CASE WHEN c.row_count > 0 THEN c.amounts END AS collections,
       CASE WHEN t.total_rows > 0 THEN t.collections END AS total_collection,
       CASE WHEN t.expense_rows > 0 THEN t.expenses END AS expenses,
       coalesce(t.expense_rows, 0) AS expense_rows
FROM op_collection_month c
FULL JOIN op_transation_month t
    ON t.officeid = c.officeid AND t.year = c.year AND t.month = c.month
WHERE coalesce(c.row_count, 0) > 0 OR coalesce(t.total_rows, 0) > 0
   OR coalesce(t.expense_rows, 0) > 0;

-- A reopened month whose day has passed counts as accepted again: its state and closed_month
-- row are written, and the history says so (without an account: nobody did it). Each month is
-- settled under its lock, so a decision on it at the same time comes before or after.
CREATE OR REPLACE FUNCTION month_settle_reopened() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    r record;
    today constant date := vestrel_today();
BEGIN
    FOR r IN SELECT officeid, month FROM month_state
             WHERE state = 'reopened' AND reopen_until < today ORDER BY officeid, month
    LOOP
        PERFORM pg_advisory_xact_lock(closed_month_lock_key(r.officeid, r.month));
        UPDATE month_state SET state = 'accepted', decided_by = NULL, decided_at = now()
        WHERE officeid = r.officeid AND month = r.month
          AND state = 'reopened' AND reopen_until < today;
        IF FOUND THEN
            INSERT INTO closed_month (officeid, month, end_userid)
            VALUES (r.officeid, r.month, NULL) ON CONFLICT DO NOTHING;
            INSERT INTO change_history (end_userid, workstation, action, kind, officeid, dates,
                                        row_key)
            VALUES (NULL, '', 'close', 'month', r.officeid, r.month, 'reopening ended');
        END IF;
    END LOOP;
END
$$;

-- Submits the session's office's month as its entries stand now (nothing_to_report: declares a
-- month without any entry). A submitted month keeps taking changes until it is accepted;
-- submitting it again with the same figures changes nothing. Returns the month's state.
CREATE OR REPLACE FUNCTION vestrel_submit_month(month_start date,
    nothing_to_report boolean DEFAULT false)
RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    account constant integer := vestrel_account();
    office constant integer := vestrel_office();
    first_day constant date := date_trunc('month', month_start)::date;
    nothing constant boolean := coalesce(vestrel_submit_month.nothing_to_report, false);
    f record;
    s month_state;
BEGIN
    IF account IS NULL THEN
        RAISE EXCEPTION 'Only a logged-in account submits its office''s month.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF first_day IS NULL THEN
        RAISE EXCEPTION 'The month must be given.' USING ERRCODE = 'null_value_not_allowed';
    END IF;
    IF first_day > date_trunc('month', vestrel_today())::date THEN
        RAISE EXCEPTION '%s has not begun yet.', to_char(first_day, 'FMMonth YYYY')
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    PERFORM month_settle_reopened();
    PERFORM pg_advisory_xact_lock(closed_month_lock_key(office, first_day));
    IF EXISTS (SELECT 1 FROM closed_month WHERE officeid = office AND month = first_day) THEN
        RAISE EXCEPTION '% is accepted and closed.', to_char(first_day, 'FMMonth YYYY')
            USING ERRCODE = 'VD001';
    END IF;
    SELECT collections, expenses INTO f FROM office_month_figures
    WHERE officeid = office AND year = EXTRACT(year FROM first_day)
      AND month = EXTRACT(month FROM first_day);
    IF nothing AND FOUND THEN
        RAISE EXCEPTION '% has entries: submit them instead of "nothing to report".',
            to_char(first_day, 'FMMonth YYYY') USING ERRCODE = 'invalid_parameter_value';
    END IF;
    IF NOT nothing AND NOT FOUND THEN
        RAISE EXCEPTION '% has no entries: submit it as "nothing to report" if there is none.',
            to_char(first_day, 'FMMonth YYYY') USING ERRCODE = 'invalid_parameter_value';
    END IF;
    SELECT * INTO s FROM month_state WHERE officeid = office AND month = first_day;
    IF FOUND AND s.state = 'submitted' AND s.nothing_to_report = nothing
       AND (s.collections, s.expenses) IS NOT DISTINCT FROM (f.collections, f.expenses) THEN
        RETURN 'submitted';
    END IF;
    INSERT INTO month_state AS m (officeid, month, state, nothing_to_report, collections,
                                  expenses, submitted_by, submitted_at, first_submitted_at)
    VALUES (office, first_day, 'submitted', nothing, f.collections, f.expenses, account, now(),
            now())
    ON CONFLICT (officeid, month) DO UPDATE
        SET state = 'submitted', nothing_to_report = excluded.nothing_to_report,
            collections = excluded.collections, expenses = excluded.expenses,
            submitted_by = excluded.submitted_by, submitted_at = excluded.submitted_at,
            reopen_until = NULL;
    INSERT INTO change_history (end_userid, workstation, action, kind, officeid, dates, row_key,
                                old_amount, new_amount)
    VALUES (account, vestrel_workstation(), 'submit', 'month', office, first_day,
            CASE WHEN nothing THEN 'nothing to report' ELSE '' END, f.expenses, f.collections);
    RETURN 'submitted';
END
$$;

-- The office-5 account deciding on a month, after the cycle's common checks; the month is
-- locked and settled.
CREATE OR REPLACE FUNCTION month_decision_begin(office integer, first_day date) RETURNS integer
LANGUAGE plpgsql SET search_path = public, pg_temp AS $$
DECLARE
    account constant integer := vestrel_account();
BEGIN
    IF account IS NULL OR vestrel_office() IS DISTINCT FROM 5 THEN
        RAISE EXCEPTION 'Only a logged-in account of office 5 accepts, returns or reopens a month.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF office IS NULL OR first_day IS NULL THEN
        RAISE EXCEPTION 'The office and the month must be given.'
            USING ERRCODE = 'null_value_not_allowed';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM offices WHERE officeid = office) THEN
        RAISE EXCEPTION 'There is no office %.', office USING ERRCODE = 'foreign_key_violation';
    END IF;
    PERFORM month_settle_reopened();
    PERFORM pg_advisory_xact_lock(closed_month_lock_key(office, first_day));
    RETURN account;
END
$$;

-- Accepts a submitted (or returned, or reopened) month: it is closed. Accepting an accepted
-- month changes nothing.
CREATE OR REPLACE FUNCTION vestrel_accept_month(office integer, month_start date) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    first_day constant date := date_trunc('month', month_start)::date;
    account constant integer := month_decision_begin(office, first_day);
    closed constant boolean :=
        EXISTS (SELECT 1 FROM closed_month WHERE officeid = office AND month = first_day);
BEGIN
    IF NOT EXISTS (SELECT 1 FROM month_state WHERE officeid = office AND month = first_day) THEN
        IF closed THEN
            RETURN;
        END IF;
        RAISE EXCEPTION '% of office % has not been submitted.', to_char(first_day,
            'FMMonth YYYY'), office USING ERRCODE = 'object_not_in_prerequisite_state';
    END IF;
    IF closed AND (SELECT state FROM month_state WHERE officeid = office AND month = first_day)
                  = 'accepted' THEN
        RETURN;
    END IF;
    UPDATE month_state SET state = 'accepted', decided_by = account, decided_at = now(),
                           reopen_until = NULL
    WHERE officeid = office AND month = first_day;
    INSERT INTO closed_month (officeid, month, end_userid) VALUES (office, first_day, account)
        ON CONFLICT DO NOTHING;
    INSERT INTO change_history (end_userid, workstation, action, kind, officeid, dates)
    VALUES (account, vestrel_workstation(), 'accept', 'month', office, first_day);
END
$$;

-- Returns a submitted or accepted month to its office with a reason, which the office sees; the
-- month is open again.
CREATE OR REPLACE FUNCTION vestrel_return_month(office integer, month_start date, reason text)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    first_day constant date := date_trunc('month', month_start)::date;
    account constant integer := month_decision_begin(office, first_day);
    why constant text := left(btrim(coalesce(reason, '')), 500);
BEGIN
    IF why = '' THEN
        RAISE EXCEPTION 'A month is returned with a reason.'
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM month_state WHERE officeid = office AND month = first_day) THEN
        RAISE EXCEPTION '% of office % has not been submitted.', to_char(first_day,
            'FMMonth YYYY'), office USING ERRCODE = 'object_not_in_prerequisite_state';
    END IF;
    UPDATE month_state SET state = 'returned', reason = why, decided_by = account,
                           decided_at = now(), reopen_until = NULL
    WHERE officeid = office AND month = first_day;
    DELETE FROM closed_month WHERE officeid = office AND month = first_day;
    INSERT INTO change_history (end_userid, workstation, action, kind, officeid, dates, row_key)
    VALUES (account, vestrel_workstation(), 'return', 'month', office, first_day, why);
END
$$;

-- Reopens an accepted month for its office with a reason, until the end of `until` (NULL: until
-- office 5 accepts it again). A day in the past is refused.
CREATE OR REPLACE FUNCTION vestrel_reopen_month(office integer, month_start date, reason text,
    until date DEFAULT NULL)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    first_day constant date := date_trunc('month', month_start)::date;
    account constant integer := month_decision_begin(office, first_day);
    why constant text := left(btrim(coalesce(reason, '')), 500);
BEGIN
    IF why = '' THEN
        RAISE EXCEPTION 'A month is reopened with a reason.'
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    IF until < vestrel_today() THEN
        RAISE EXCEPTION 'A month cannot be reopened until a day that has passed (%).',
            to_char(until, 'FMMonth FMDD, YYYY') USING ERRCODE = 'invalid_parameter_value';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM closed_month WHERE officeid = office AND month = first_day) THEN
        RAISE EXCEPTION '% of office % is not closed.', to_char(first_day, 'FMMonth YYYY'),
            office USING ERRCODE = 'object_not_in_prerequisite_state';
    END IF;
    DELETE FROM closed_month WHERE officeid = office AND month = first_day;
    INSERT INTO month_state AS m (officeid, month, state, reason, reopen_until, decided_by,
                                  decided_at)
    VALUES (office, first_day, 'reopened', why, until, account, now())
    ON CONFLICT (officeid, month) DO UPDATE
        SET state = 'reopened', reason = excluded.reason, reopen_until = excluded.reopen_until,
            decided_by = excluded.decided_by, decided_at = excluded.decided_at;
    INSERT INTO change_history (end_userid, workstation, action, kind, officeid, dates, row_key)
    VALUES (account, vestrel_workstation(), 'reopen', 'month', office, first_day,
            why || CASE WHEN until IS NULL THEN ''
                        ELSE ' (until ' || to_char(until, 'YYYY-MM-DD') || ')' END);
END
$$;

-- The twelve months of `year` of every office the session's account sees (office 5: every
-- office but its own; any other office: its own), with their cycle state by vestrel_today() and
-- their figures from office_month_figures. state: 'future' (not begun), 'open', 'submitted',
-- 'returned', 'reopened', 'accepted'; late: open or returned after its due day; on_time: first
-- submitted by its due day (NULL: never submitted); changed: its figures differ from those
-- submitted.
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
           st.state IN ('open', 'returned') AND today > month_due_date(m.first_day),
           month_due_date(m.first_day),
           s.first_submitted_at::date <= month_due_date(m.first_day),
           s.submitted_at IS NOT NULL AND st.state IN ('submitted', 'reopened', 'accepted')
               AND (s.collections, s.expenses) IS DISTINCT FROM (f.collections, f.expenses),
           CASE WHEN st.state IN ('returned', 'reopened') THEN s.reason END,
           CASE WHEN st.state = 'reopened' THEN s.reopen_until END,
           f.collections, f.total_collection, f.expenses, coalesce(f.expense_rows, 0),
           s.collections, s.expenses
    FROM offices o
    CROSS JOIN LATERAL (SELECT g AS m, make_date(vestrel_month_cycle.year, g, 1) AS first_day
                        FROM generate_series(1, 12) AS g) AS m
    LEFT JOIN month_state s ON s.officeid = o.officeid AND s.month = m.first_day
    LEFT JOIN office_month_figures f
        ON f.officeid = o.officeid AND f.year = vestrel_month_cycle.year AND f.month = m.m
    CROSS JOIN LATERAL (
        SELECT CASE
                   WHEN m.first_day > today THEN 'future'
                   WHEN EXISTS (SELECT 1 FROM closed_month c
                                WHERE c.officeid = o.officeid AND c.month = m.first_day)
                       THEN 'accepted'
                   -- closed by the close window and reopened there, without a reason
                   WHEN s.state = 'accepted' THEN 'reopened'
                   ELSE coalesce(s.state, 'open')
               END AS state) AS st
    WHERE CASE WHEN mine = 5 THEN o.officeid <> 5 ELSE o.officeid = mine END
    ORDER BY o.off_name, o.officeid, m.m;
END
$$;

-- Recomputes the two month summaries and the "Total Collection" roll-up rows from the rows and
-- lists every difference; with repair, puts each right and records the repair in the history. A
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
    LOCK TABLE op_collection, op_transation IN SHARE MODE;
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
END
$$;

ALTER TABLE month_state ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS month_state_read ON month_state;
CREATE POLICY month_state_read ON month_state FOR SELECT
    USING ((SELECT vestrel_office()) IN (officeid, 5));

INSERT INTO cycle_setting (due_day) SELECT 10 WHERE NOT EXISTS (SELECT 1 FROM cycle_setting);

-- Changes of a reopened month whose day has passed are refused like those of a closed month.
CREATE OR REPLACE FUNCTION closed_month_check(office integer, day date) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    PERFORM pg_advisory_xact_lock_shared(closed_month_lock_key(office, day));
    -- a reopened month whose day has passed is closed again, whether or not it was settled yet
    IF EXISTS (SELECT 1 FROM closed_month
               WHERE officeid = office AND month = date_trunc('month', day)::date)
       OR EXISTS (SELECT 1 FROM month_state s
                  WHERE s.officeid = office AND s.month = date_trunc('month', day)::date
                    AND s.state = 'reopened' AND s.reopen_until < vestrel_today()) THEN
        RAISE EXCEPTION 'This month is closed for changes.'
            USING ERRCODE = 'VD001',
                  DETAIL = format('Office %s, %s.', office, to_char(day, 'FMMonth YYYY'));
    END IF;
END
$$;

-- The rights of the cycle's functions and tables join the others.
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
                   'change_history, end_user TO %I', clerk);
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
                   'vestrel_submit_month(date, boolean), vestrel_month_cycle(integer) TO %I',
                   clerk);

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
