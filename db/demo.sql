-- Vestrel Desk demo organisation: offices, accounts, collection categories, two years of
-- collections up to yesterday, the monthly "Total Collection" roll-up rows, expense items and
-- monthly expenses. Loaded once after schema.sql into a new database.
--
-- Every date is computed from current_date, so the demo is current whenever it is loaded; every
-- amount is derived from hashtext() of the row's office, category and day, so two loads on the
-- same day give the same figures.
--
-- Log-ins (password demo1234 for all three; loaded by a superuser, which makes their roles):
--   market@demo.local     Public Market, ordinary user
--   central@demo.local    Central Accounting Office, account type 1 (approves new accounts)
--   treasury@demo.local   Treasury Office, ordinary user

SET client_min_messages = warning;

BEGIN;

-- Two more ordinary offices, so that the central office has seven to act for.
INSERT INTO offices (officeid, off_name) VALUES
    (7, 'Business Permits and Licensing Office'),
    (8, 'Waterworks Office');

-- Each account is a role of its own whose password the server checks (SCRAM-SHA-256); the
-- accounts carry fixed numbers so the rows below can name their clerk.
DO $accounts$
BEGIN
    PERFORM vestrel_create_account(login, first_name, last_name, designation, office, end_type,
                                   'demo1234', account_id)
    FROM (VALUES
        (1, 'market@demo.local', 'Lorna', 'Dimaculangan', 'Market Supervisor', 4, NULL::integer),
        (2, 'central@demo.local', 'Ramon', 'Esguerra', 'Chief Accountant', 5, 1),
        (3, 'treasury@demo.local', 'Teresita', 'Villanueva', 'Revenue Collection Clerk', 1, NULL))
        AS a(account_id, login, first_name, last_name, designation, office, end_type)
    ORDER BY account_id;
END
$accounts$;

-- Who encodes for each ordinary office, and how large its spending is. Offices without an
-- account of their own are encoded by the central office.
CREATE TEMP TABLE demo_office (
    officeid integer PRIMARY KEY,
    clerk integer NOT NULL,
    size numeric NOT NULL
) ON COMMIT DROP;
INSERT INTO demo_office VALUES
    (1, 3, 1.6), (2, 2, 1.0), (3, 2, 0.7), (4, 1, 0.8), (6, 2, 0.8), (7, 2, 0.9), (8, 2, 1.1);

-- Collection categories with the shape of their daily takings: a typical day's amount, the share
-- of working days with any collection, whether the office is open on Saturdays, and the months in
-- which payments peak.
CREATE TEMP TABLE demo_category (
    officeid integer NOT NULL,
    descriptions varchar(80) NOT NULL,
    base numeric NOT NULL,
    share integer NOT NULL,
    saturdays boolean NOT NULL,
    peak_months integer[] NOT NULL DEFAULT '{}',
    peak_factor numeric NOT NULL DEFAULT 1
) ON COMMIT DROP;
INSERT INTO demo_category VALUES
    (1, 'Real Property Tax', 18000, 95, false, '{1,2,3}', 2.2),
    (1, 'Community Tax', 2500, 90, false, '{1,2}', 3),
    (1, 'Business Tax', 9000, 85, false, '{1}', 4),
    (1, 'Transfer Tax', 6000, 35, false, '{}', 1),
    (1, 'Professional Tax', 1200, 20, false, '{1}', 2),
    (2, 'Stall Rentals', 4200, 90, true, '{12}', 1.3),
    (2, 'Market Entrance Fees', 1500, 100, true, '{12}', 1.4),
    (2, 'Fish Landing Fees', 900, 85, true, '{}', 1),
    (2, 'Garbage Fees', 350, 70, true, '{}', 1),
    (3, 'Slaughter Fees', 3800, 100, true, '{12}', 1.8),
    (3, 'Corral Fees', 600, 90, true, '{12}', 1.5),
    (3, 'Meat Inspection Fees', 1100, 100, true, '{12}', 1.8),
    (3, 'Post-Mortem Fees', 450, 60, true, '{}', 1),
    (4, 'TABLES', 2200, 100, true, '{12}', 1.3),
    (4, 'ENT. VEGETABLES', 1300, 100, true, '{12}', 1.2),
    (4, 'LIGHT', 520, 80, true, '{}', 1),
    (4, 'C.R', 310, 100, true, '{}', 1),
    (4, 'WATER', 180, 75, true, '{}', 1),
    (6, 'Terminal Fees', 2600, 100, true, '{4,12}', 1.5),
    (6, 'Parking Fees', 950, 100, true, '{12}', 1.3),
    (6, 'Loading and Unloading Fees', 700, 80, true, '{}', 1),
    (7, 'Business Permits', 7500, 80, false, '{1,2}', 3.5),
    (7, 'Mayor''s Permit Fees', 2100, 75, false, '{1}', 2.5),
    (7, 'Sanitary Permit Fees', 800, 70, false, '{1}', 2),
    (7, 'Zoning Clearance', 1500, 30, false, '{}', 1),
    (8, 'Water Bills', 11000, 95, false, '{4,5}', 1.3),
    (8, 'Connection Fees', 1800, 30, false, '{}', 1),
    (8, 'Reconnection Fees', 400, 40, false, '{}', 1);

INSERT INTO op_category (descriptions, officeid, end_userid)
SELECT c.descriptions, c.officeid, o.clerk
FROM demo_category c JOIN demo_office o USING (officeid)
ORDER BY c.officeid, c.descriptions;

-- Months in which an office gave one amount for the whole month instead of daily entries:
-- last year Waterworks all year, the slaughterhouse before its daily encoding began, the
-- terminal during its renovation, the market office at its year-end closing; this year
-- Waterworks still, and the treasury in March and April while its cashier was on leave. The
-- treasury has not yet encoded May of this year at all, so its clerk has a month to record.
CREATE TEMP TABLE demo_monthly_month (
    officeid integer NOT NULL,
    year integer NOT NULL,
    month integer NOT NULL,
    encoder integer NOT NULL
) ON COMMIT DROP;
INSERT INTO demo_monthly_month
SELECT officeid, EXTRACT(year FROM current_date)::integer + year_offset, month, encoder
FROM (SELECT 8 AS officeid, -1 AS year_offset, m AS month, 2 AS encoder
      FROM generate_series(1, 12) m
      UNION ALL SELECT 3, -1, m, 2 FROM generate_series(1, 3) m
      UNION ALL VALUES (6, -1, 6, 2), (6, -1, 7, 2), (2, -1, 12, 2)
      UNION ALL SELECT 8, 0, m, 2 FROM generate_series(1, 12) m
      UNION ALL VALUES (1, 0, 3, 3), (1, 0, 4, 3)) plan
-- a month's amount is given once the month is over
WHERE make_date(EXTRACT(year FROM current_date)::integer + year_offset, month, 1)
      < date_trunc('month', current_date)::date;

CREATE TEMP TABLE demo_unrecorded_month (officeid integer, year integer, month integer)
    ON COMMIT DROP;
INSERT INTO demo_unrecorded_month VALUES (1, EXTRACT(year FROM current_date)::integer, 5);

-- Every day's takings of every category from the first of January of last year to yesterday:
-- Sundays and a few holidays closed, Saturdays only where the office is open, a little growth
-- this year, amounts rounded to whole pesos or fifty centavos.
CREATE TEMP TABLE demo_day ON COMMIT DROP AS
SELECT c.officeid,
       c.descriptions,
       d.day,
       round(c.base
             * (CASE WHEN EXTRACT(month FROM d.day)::integer = ANY (c.peak_months)
                     THEN c.peak_factor ELSE 1 END)
             * (CASE WHEN d.day >= date_trunc('year', current_date)::date THEN 1.06 ELSE 1 END)
             * (75 + abs(hashtext(c.descriptions || '|' || d.day)::bigint) % 51) / 100)
           + (CASE WHEN abs(hashtext(d.day || '|' || c.descriptions)::bigint) % 4 = 0
                   THEN 0.50 ELSE 0 END)
           AS amount,
       -- the clerk encodes in the afternoon of the day itself
       d.day + interval '15 hours'
           + (abs(hashtext(c.officeid || '|' || d.day)::bigint) % 150) * interval '1 minute'
           AS encoded
FROM demo_category c
CROSS JOIN (
    SELECT g::date AS day
    FROM generate_series(date_trunc('year', current_date) - interval '1 year',
                         current_date - 1, interval '1 day') g
) d
WHERE EXTRACT(isodow FROM d.day) <> 7
  AND (EXTRACT(isodow FROM d.day) <> 6 OR c.saturdays)
  AND to_char(d.day, 'MM-DD') NOT IN ('01-01', '04-09', '06-12', '11-01', '12-25', '12-30')
  AND abs(hashtext(c.officeid || '|' || c.descriptions || '|' || d.day)::bigint) % 100 < c.share;

INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates, date_encode)
SELECT d.descriptions, d.amount, d.officeid, o.clerk, d.day, d.encoded
FROM demo_day d
JOIN demo_office o USING (officeid)
WHERE NOT EXISTS (
    SELECT 1 FROM demo_monthly_month m
    WHERE m.officeid = d.officeid
      AND m.year = EXTRACT(year FROM d.day)
      AND m.month = EXTRACT(month FROM d.day))
  AND NOT EXISTS (
    SELECT 1 FROM demo_unrecorded_month u
    WHERE u.officeid = d.officeid
      AND u.year = EXTRACT(year FROM d.day)
      AND u.month = EXTRACT(month FROM d.day))
ORDER BY d.day, d.officeid, d.descriptions;

-- The month's single amount, entered early in the following month.
INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates, date_encode)
SELECT 'Monthly', round(sum(d.amount), -1), d.officeid, min(m.encoder),
       date_trunc('month', d.day)::date,
       date_trunc('month', d.day) + interval '1 month 3 days 10 hours'
FROM demo_day d
JOIN demo_monthly_month m
  ON m.officeid = d.officeid
 AND m.year = EXTRACT(year FROM d.day)
 AND m.month = EXTRACT(month FROM d.day)
GROUP BY d.officeid, date_trunc('month', d.day)
ORDER BY 4, 5;

-- The roll-up: one "Total Collection" row per office and month, the sum of every collection row
-- of the month, stamped with the last entry that recomputed it.
INSERT INTO op_transation (trans_descrip, amounts, officeid, end_userid, dates, date_encode,
                           op_expensesid)
SELECT 'Total Collection', sum(c.amounts), c.officeid,
       (array_agg(c.end_userid ORDER BY c.date_encode DESC))[1],
       date_trunc('month', c.dates)::date, max(c.date_encode), 1
FROM op_collection c
GROUP BY c.officeid, date_trunc('month', c.dates)
ORDER BY 5, 3;

-- Expense items, added by the central office the way its Expenses window adds them: an item
-- under a sub-group gets a third-level node under that sub-group; an item under a main group
-- alone gets a second-level node of its own (default status_desid, never offered as a
-- sub-group) and main2_docid 0.
CREATE TEMP TABLE demo_item (
    descriptions text PRIMARY KEY,
    main_docid integer NOT NULL,
    subgroup text,          -- main1_desc of a status_desid 1 sub-group, or NULL
    base numeric NOT NULL,  -- a month's amount for an office of size 1
    share integer NOT NULL  -- share of offices that spend on the item
) ON COMMIT DROP;
INSERT INTO demo_item VALUES
    ('Salaries - Regular Employees', 1, 'Salaries and Wages', 48000, 100),
    ('Salaries - Casual Employees', 1, 'Salaries and Wages', 16500, 70),
    ('Personnel Economic Relief Allowance', 1, 'Other Compensation', 4000, 100),
    ('Overtime and Night Pay', 1, 'Other Compensation', 3500, 50),
    ('Local Travel', 2, 'Travelling Expenses', 2500, 60),
    ('Office Supplies', 2, 'Supplies and Materials Expenses', 3200, 100),
    ('Fuel, Oil and Lubricants', 2, 'Supplies and Materials Expenses', 4200, 60),
    ('Electricity', 2, 'Utility Expenses', 7800, 100),
    ('Water Consumption', 2, 'Utility Expenses', 1500, 100),
    ('Repairs - Buildings', 2, 'Repairs and Maintenance', 5200, 40),
    ('Office Equipment', 3, 'Property, Plant and Equipment', 15000, 15),
    ('Honoraria', 1, NULL, 6000, 30),
    ('Janitorial Services', 2, NULL, 9500, 60),
    ('Security Services', 2, NULL, 12000, 50),
    ('Telephone and Internet', 2, NULL, 2300, 100);

WITH node AS (
    INSERT INTO main2_doc (main2_descrip, main_docid, main1_docid)
    SELECT i.descriptions, i.main_docid, s.main1_docid
    FROM demo_item i
    JOIN main1_doc s
      ON s.main1_desc = i.subgroup AND s.main_docid = i.main_docid AND s.status_desid = 1
    ORDER BY i.descriptions
    RETURNING main2_docid, main2_descrip, main_docid, main1_docid
)
INSERT INTO op_expenses (descriptions, end_userid, main_docid, main1_docid, main2_docid)
SELECT main2_descrip, 2, main_docid, main1_docid, main2_docid
FROM node
ORDER BY main2_descrip;

WITH node AS (
    INSERT INTO main1_doc (main1_desc, main_docid)
    SELECT i.descriptions, i.main_docid
    FROM demo_item i
    WHERE i.subgroup IS NULL
    ORDER BY i.descriptions
    RETURNING main1_docid, main1_desc, main_docid
)
INSERT INTO op_expenses (descriptions, end_userid, main_docid, main1_docid, main2_docid)
SELECT main1_desc, 2, main_docid, main1_docid, 0
FROM node
ORDER BY main1_desc;

-- Each office's expenses for every finished month that has its Total Collection row (the
-- transaction screen offers a month only then), entered in the first days of the next month.
INSERT INTO op_transation (trans_descrip, amounts, officeid, end_userid, dates, date_encode,
                           op_expensesid)
SELECT e.descriptions,
       round(i.base * o.size
             * (90 + abs(hashtext(e.descriptions || '|' || t.officeid || '|' || t.dates)::bigint) % 21)
             / 100, 2),
       t.officeid, o.clerk, t.dates,
       t.dates + interval '1 month 4 days 9 hours'
           + (abs(hashtext(e.descriptions || '|' || t.dates)::bigint) % 420) * interval '1 minute',
       e.op_expensesid
FROM op_transation t
JOIN demo_office o USING (officeid)
CROSS JOIN op_expenses e
JOIN demo_item i USING (descriptions)
WHERE t.op_expensesid = 1
  AND t.dates < date_trunc('month', current_date)::date
  AND abs(hashtext(e.descriptions || '|' || t.officeid)::bigint) % 100 < i.share
ORDER BY t.dates, t.officeid, e.descriptions;

-- The month cycle: every office submitted each month up to the one before last early in the next
-- month (now and then after the due day, the 10th) and the central office accepted it two days
-- later, which closed it; a month without entries was declared "nothing to report". Of the month
-- before last, the Waterworks Office's was returned with a reason and the Business Permits
-- office's waits for acceptance. Last month is still the offices' to submit.
INSERT INTO month_state (officeid, month, state, nothing_to_report, collections, expenses,
                         submitted_by, submitted_at, first_submitted_at, decided_by, decided_at,
                         reason)
SELECT o.officeid, m.month, st.state, f.officeid IS NULL, f.collections, f.expenses, o.clerk,
       s.at, s.at, CASE WHEN st.state <> 'submitted' THEN 2 END,
       CASE WHEN st.state <> 'submitted' THEN s.at + interval '2 days' END,
       CASE WHEN st.state = 'returned' THEN 'The electricity bill of the month is missing.' END
FROM demo_office o
CROSS JOIN generate_series(date_trunc('month', (SELECT min(dates) FROM op_collection)),
                           date_trunc('month', current_date) - interval '2 months',
                           interval '1 month') AS m0(start)
CROSS JOIN LATERAL (SELECT m0.start::date AS month) AS m
LEFT JOIN office_month_figures f
    ON f.officeid = o.officeid AND f.year = EXTRACT(year FROM m.month)
   AND f.month = EXTRACT(month FROM m.month)
CROSS JOIN LATERAL (
    SELECT m.month + interval '1 month 9 hours'
           + (4 + abs(hashtext(o.officeid || '|' || m.month)::bigint) % 8) * interval '1 day'
               AS at) AS s
CROSS JOIN LATERAL (
    SELECT CASE WHEN m.month < date_trunc('month', current_date) - interval '2 months'
                    THEN 'accepted'
                WHEN o.officeid = 8 THEN 'returned'
                WHEN o.officeid = 7 THEN 'submitted'
                ELSE 'accepted'
           END AS state) AS st
ORDER BY 1, 2;

INSERT INTO closed_month (officeid, month, end_userid, closed_at)
SELECT officeid, month, decided_by, decided_at FROM month_state WHERE state = 'accepted'
ORDER BY 1, 2;

-- ops_update stays empty: the demo publishes no newer program version, so the start-up never
-- launches the updater.

COMMIT;

ANALYZE;
