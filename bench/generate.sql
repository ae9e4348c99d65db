-- Fills a database that holds db/schema.sql (and nothing else) with a large organisation:
-- :offices offices (default 30) of :categories categories each (default 40), a collection row
-- for every category on every day from the first of January six years ago up to yesterday (about 3 million op_collection rows), the Total Collection
-- row of every office and month and 40 expense items entered every month (about 100 thousand
-- op_transation rows), and the change history of every daily amount (two rows per amount, about
-- 6 million; -v history_months=N: only the amounts of the last N months). Amounts are derived from the row's numbers, so every run is the same.
-- With -v offices=150 -v categories=30 it holds about 10 million op_collection rows.
--   psql -v ON_ERROR_STOP=1 -d vestrel_bench -f bench/generate.sql

\if :{?offices}
\else
\set offices 30
\endif
\if :{?categories}
\else
\set categories 40
\endif
-- the change history covers the daily amounts of the last :history_months months (default: all)
\if :{?history_months}
\else
\set history_months 1000
\endif

SET client_min_messages = warning;

-- Six years of rows arrive here in one go: the change history records what clerks change from
-- now on, not the years before it, and no month is closed yet. The month summary's triggers stay
-- on and fill it as the rows go in.
ALTER TABLE op_collection DISABLE TRIGGER op_collection_history;
ALTER TABLE op_collection DISABLE TRIGGER op_collection_closed_month;
ALTER TABLE op_transation DISABLE TRIGGER op_transation_history;
ALTER TABLE op_transation DISABLE TRIGGER op_transation_closed_month;

INSERT INTO offices (officeid, off_name)
SELECT o, 'Office ' || o FROM generate_series(7, :offices) o;

-- the clerk who wrote every row: an account with a role of its own, as the administrator makes it
SELECT vestrel_create_account('bench@bench.local', 'Bench', 'Clerk', '', 1, 0, 'bench-clerk-1', 1);

-- The public market keeps the report's categories; every office has the same number.
INSERT INTO op_category (descriptions, officeid, end_userid)
SELECT CASE WHEN o = 4 AND c <= 5
            THEN (ARRAY['TABLES', 'ENT. VEGETABLES', 'LIGHT', 'C.R', 'WATER'])[c]
            ELSE 'Fee ' || lpad(c::text, 2, '0') END,
       o, 1
FROM generate_series(1, :offices) o, generate_series(1, :categories) c
WHERE o <> 5;

-- Daily rows in day order, as they arrive in real use. The last six offices gave single "Monthly"
-- amounts in their first year instead.
INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates, date_encode)
SELECT k.descriptions,
       100 + (k.officeid * 7919 + k.op_categoryid * 104729
              + (day.d - DATE '2000-01-01') * 31) % 5000
           + 0.25 * ((k.op_categoryid + (day.d - DATE '2000-01-01')) % 4),
       k.officeid, 1, day.d, day.d + interval '16 hours'
FROM (SELECT g::date AS d
      FROM generate_series(date_trunc('year', current_date)::date - interval '6 years',
                           current_date - 1, interval '1 day') g) day
CROSS JOIN op_category k
WHERE NOT (k.officeid > :offices - 6 AND day.d < date_trunc('year', current_date)::date - interval '5 years')
ORDER BY day.d, k.officeid, k.op_categoryid;

INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates, date_encode)
SELECT 'Monthly', 1000000 + o * 1000 + m, o, 1, mo::date, mo + interval '1 month 3 days'
FROM generate_series(:offices - 5, :offices) o,
     generate_series(date_trunc('year', current_date)::date - interval '6 years',
                     date_trunc('year', current_date)::date - interval '5 years 1 month',
                     interval '1 month') mo,
     LATERAL (SELECT EXTRACT(month FROM mo)::integer AS m) x;

INSERT INTO op_transation (trans_descrip, amounts, officeid, end_userid, dates, date_encode,
                           op_expensesid)
SELECT 'Total Collection', sum(amounts), officeid, 1, date_trunc('month', dates)::date,
       max(date_encode), 1
FROM op_collection
GROUP BY officeid, date_trunc('month', dates);

INSERT INTO op_expenses (descriptions, end_userid, main_docid, main1_docid, main2_docid)
SELECT 'Expense ' || lpad(i::text, 2, '0'), 1, 2, 0, 0 FROM generate_series(1, 40) i;

INSERT INTO op_transation (trans_descrip, amounts, officeid, end_userid, dates, date_encode,
                           op_expensesid)
SELECT e.descriptions, 500 + (e.op_expensesid * 37 + t.officeid * 11) % 9000, t.officeid, 1,
       t.dates, t.dates + interval '1 month 5 days', e.op_expensesid
FROM op_transation t
CROSS JOIN op_expenses e
WHERE t.op_expensesid = 1 AND e.op_expensesid <> 1
ORDER BY t.dates, t.officeid, e.op_expensesid;

-- The change history as if every daily amount had gone through the program: the amount's
-- insert and the update of its month's Total Collection, in the order they were entered.
INSERT INTO change_history (changed_at, end_userid, workstation, action, kind, officeid, dates,
                            row_key, old_amount, new_amount)
SELECT e.at, 1, 'bench', e.action, e.kind, e.officeid, e.dates, e.row_key, e.old_amount,
       e.new_amount
FROM op_collection c
CROSS JOIN LATERAL (VALUES
    (c.date_encode, 'insert', 'collection', c.officeid, c.dates, c.coll_descrip,
     NULL::numeric, c.amounts, 1),
    (c.date_encode, 'update', 'total', c.officeid, date_trunc('month', c.dates)::date,
     'Total Collection', 1000.00, 1000.00 + c.amounts, 2))
    AS e (at, action, kind, officeid, dates, row_key, old_amount, new_amount, n)
WHERE c.coll_descrip <> 'Monthly'
  AND c.dates >= date_trunc('month', current_date) - make_interval(months => :history_months)
ORDER BY c.date_encode, c.officeid, c.op_collectionid, e.n;

ALTER TABLE op_collection ENABLE TRIGGER op_collection_history;
ALTER TABLE op_collection ENABLE TRIGGER op_collection_closed_month;
ALTER TABLE op_transation ENABLE TRIGGER op_transation_history;
ALTER TABLE op_transation ENABLE TRIGGER op_transation_closed_month;

VACUUM ANALYZE;
