-- 0000 legacy_base: the database as the offices had it before schema versions were kept.
--
-- Old-style tables: serial keys, plain varchar/text columns, amounts as numeric without a scale,
-- day values as timestamps at midnight, passwords in plain text, no unique index beyond the
-- primary keys and hardly any NOT NULL. The three views read the base tables directly. A fresh
-- install lays this down and 0001 brings it to the current tables at once; an existing database
-- of that age is recognised as version 0 and only gets 0001.
--
-- Plain SQL, applied as one statement string inside the upgrade's transaction.

CREATE TABLE offices (
    officeid integer PRIMARY KEY,
    off_name varchar(100)
);

CREATE TABLE end_user (
    end_userid serial PRIMARY KEY,
    end_fname varchar(50),
    end_lname varchar(50),
    usernames varchar(100),
    -- stored as typed
    passwords varchar(100),
    designation varchar(100),
    officeid integer,
    end_type integer,
    status_up integer DEFAULT 0,
    pid integer,
    client_port integer
);

CREATE TABLE op_category (
    op_categoryid serial PRIMARY KEY,
    descriptions varchar(80),
    officeid integer,
    end_userid integer
);

CREATE TABLE op_collection (
    op_collectionid serial PRIMARY KEY,
    coll_descrip text,
    amounts numeric,
    officeid integer,
    end_userid integer,
    -- the day at midnight; the first of the month for a "Monthly" amount
    dates timestamp,
    date_encode timestamp DEFAULT now()
);

CREATE TABLE main_doc (
    main_docid integer PRIMARY KEY,
    main_descrip varchar(150)
);

CREATE TABLE main1_doc (
    main1_docid serial PRIMARY KEY,
    main1_desc varchar(150),
    main_docid integer,
    status_desid integer DEFAULT 0
);

CREATE TABLE main2_doc (
    main2_docid serial PRIMARY KEY,
    main2_descrip varchar(150),
    main_docid integer,
    main1_docid integer
);

CREATE TABLE op_expenses (
    op_expensesid serial PRIMARY KEY,
    descriptions varchar(150),
    end_userid integer,
    main_docid integer,
    main1_docid integer DEFAULT 0,
    main2_docid integer DEFAULT 0
);

CREATE TABLE op_transation (
    op_transationid serial PRIMARY KEY,
    trans_descrip text,
    amounts numeric,
    officeid integer,
    end_userid integer,
    -- the first of the month at midnight
    dates timestamp,
    date_encode timestamp DEFAULT now(),
    op_expensesid integer
);

CREATE TABLE ops_update (
    update_ver varchar(20) PRIMARY KEY
);

-- An office's collections by year and month.
CREATE VIEW opview_office AS
SELECT EXTRACT(year FROM dates)::double precision AS "YEAR",
       sum(CASE WHEN EXTRACT(month FROM dates) = 1 THEN amounts END) AS "JAN",
       sum(CASE WHEN EXTRACT(month FROM dates) = 2 THEN amounts END) AS "FEB",
       sum(CASE WHEN EXTRACT(month FROM dates) = 3 THEN amounts END) AS "MAR",
       sum(CASE WHEN EXTRACT(month FROM dates) = 4 THEN amounts END) AS "APR",
       sum(CASE WHEN EXTRACT(month FROM dates) = 5 THEN amounts END) AS "MAY",
       sum(CASE WHEN EXTRACT(month FROM dates) = 6 THEN amounts END) AS "JUN",
       sum(CASE WHEN EXTRACT(month FROM dates) = 7 THEN amounts END) AS "JUL",
       sum(CASE WHEN EXTRACT(month FROM dates) = 8 THEN amounts END) AS "AUG",
       sum(CASE WHEN EXTRACT(month FROM dates) = 9 THEN amounts END) AS "SEP",
       sum(CASE WHEN EXTRACT(month FROM dates) = 10 THEN amounts END) AS "OCT",
       sum(CASE WHEN EXTRACT(month FROM dates) = 11 THEN amounts END) AS "NOV",
       sum(CASE WHEN EXTRACT(month FROM dates) = 12 THEN amounts END) AS "DEC",
       sum(amounts) AS "TOTAL",
       officeid
FROM op_collection
GROUP BY officeid, EXTRACT(year FROM dates)
ORDER BY officeid, EXTRACT(year FROM dates);

-- An office's expense rows of the current year by description and month.
CREATE VIEW expenses_office AS
SELECT officeid,
       trans_descrip::text AS trans_descrip,
       sum(CASE WHEN EXTRACT(month FROM dates) = 1 THEN amounts END) AS "JAN",
       sum(CASE WHEN EXTRACT(month FROM dates) = 2 THEN amounts END) AS "FEB",
       sum(CASE WHEN EXTRACT(month FROM dates) = 3 THEN amounts END) AS "MAR",
       sum(CASE WHEN EXTRACT(month FROM dates) = 4 THEN amounts END) AS "APR",
       sum(CASE WHEN EXTRACT(month FROM dates) = 5 THEN amounts END) AS "MAY",
       sum(CASE WHEN EXTRACT(month FROM dates) = 6 THEN amounts END) AS "JUN",
       sum(CASE WHEN EXTRACT(month FROM dates) = 7 THEN amounts END) AS "JUL",
       sum(CASE WHEN EXTRACT(month FROM dates) = 8 THEN amounts END) AS "AUG",
       sum(CASE WHEN EXTRACT(month FROM dates) = 9 THEN amounts END) AS "SEP",
       sum(CASE WHEN EXTRACT(month FROM dates) = 10 THEN amounts END) AS "OCT",
       sum(CASE WHEN EXTRACT(month FROM dates) = 11 THEN amounts END) AS "NOV",
       sum(CASE WHEN EXTRACT(month FROM dates) = 12 THEN amounts END) AS "DEC"
FROM op_transation
WHERE EXTRACT(year FROM dates) = EXTRACT(year FROM now())
GROUP BY officeid, trans_descrip
ORDER BY officeid, trans_descrip;

-- Office 4's daily income by category for the monthly report.
CREATE VIEW zuvezizu_monthly AS
SELECT dates::date AS dates,
       to_char(dates, 'FMDD') AS dates_day,
       coalesce(sum(CASE WHEN upper(coll_descrip) = 'TABLES' THEN amounts END), 0) AS "TABLES",
       coalesce(sum(CASE WHEN upper(coll_descrip) = 'ENT. VEGETABLES' THEN amounts END), 0)
           AS "ENT. VEGETABLES",
       coalesce(sum(CASE WHEN upper(coll_descrip) = 'LIGHT' THEN amounts END), 0) AS "LIGHT",
       coalesce(sum(CASE WHEN upper(coll_descrip) = 'C.R' THEN amounts END), 0) AS "C.R",
       coalesce(sum(CASE WHEN upper(coll_descrip) NOT IN ('TABLES', 'ENT. VEGETABLES', 'LIGHT',
                                                          'C.R') THEN amounts END), 0)
           AS "OTHERS / WATER",
       sum(amounts) AS "TOTAL"
FROM op_collection
WHERE officeid = 4 AND upper(coll_descrip) <> 'MONTHLY'
GROUP BY dates
ORDER BY dates;

-- Fixed rows.
INSERT INTO offices (officeid, off_name) VALUES
    (1, 'Treasury Office'),
    (2, 'Market Office'),
    (3, 'Slaughterhouse Office'),
    (4, 'Public Market'),
    (5, 'Central Accounting Office'),
    (6, 'Terminal Office');

INSERT INTO main_doc (main_docid, main_descrip) VALUES
    (1, 'PERSONAL SERVICES'),
    (2, 'MAINTENANCE AND OTHER OPERATING EXPENSES'),
    (3, 'CAPITAL OUTLAY');

INSERT INTO main1_doc (main1_desc, main_docid, status_desid) VALUES
    ('Salaries and Wages', 1, 1),
    ('Other Compensation', 1, 1),
    ('Travelling Expenses', 2, 1),
    ('Supplies and Materials Expenses', 2, 1),
    ('Utility Expenses', 2, 1),
    ('Repairs and Maintenance', 2, 1),
    ('Property, Plant and Equipment', 3, 1);

INSERT INTO op_expenses (op_expensesid, descriptions, main_docid, main1_docid, main2_docid)
    VALUES (1, 'Total Collection', NULL, 0, 0);
SELECT setval('op_expenses_op_expensesid_seq', 1);
