-- Rows of a database of the legacy base (load after db/migrations/0000_legacy_base.sql), with
-- every kind of row that db/migrations/0001 has to mend and every kind of account that 0002 turns
-- into a role. Plain SQL, one statement string.
--
-- What 0001 should do with them:
--   accounts 1 and 4 "market@demo.local" / "MARKET@demo.local": 4 is renamed
--   account 5 has no log-in name and no password; account 6 has no office (set aside)
--   account 7's password is an Argon2 hash (0002 gives it a role without a password)
--   office 9 is missing (placeholder), account 42 is missing (cleared)
--   office 4, TABLES, 2024-01-05: three rows, merged into 1500.00; "tables" stays apart
--   office 4, TABLES, 2024-02-10: one row at 15:30 and one at midnight, merged into 1000.00
--   LIGHT 120.456 and office 2's 33.333 and Office Supplies 99.999 are rounded
--   a collection without an office and one without a day are set aside
--   office 4, 2024-01: two Total Collection rows, merged into the month's collections;
--   office 6, 2024-01 (no collections): two, merged into the one written last (350.00)
--   office 4, 2024-02: a roll-up row labelled "Total collection" is relabelled
--   Electricity of office 4 on 2024-01-01 and on 2024-01-20: moved and merged into 750.00
--   item 4 "total collection " is renamed "total collection (item 4)", its rows relabelled
--   item 2's row of office 1 labelled "Total Collection" becomes "Electricity"
--   item 12 is missing (placeholder "Janitorial"); group 7 is missing (placeholder)
--   a roll-up row of office 2 without an item number gets item 1

INSERT INTO end_user (end_userid, end_fname, end_lname, usernames, passwords, designation,
                      officeid, end_type, status_up) VALUES
    (1, 'Lorna', 'Dimaculangan', 'market@demo.local', 'lorna1', 'Market Supervisor', 4, NULL, 0),
    (2, 'Ramon', 'Esguerra', 'central@demo.local', 'ramon1', 'Chief Accountant', 5, 1, 0),
    (3, 'Teresita', 'Villanueva', 'treasury@demo.local', 'tere1', 'Clerk', 1, NULL, 1),
    (4, 'Lorna', 'D.', 'MARKET@demo.local', 'lorna2', NULL, 4, NULL, NULL),
    (5, NULL, NULL, NULL, NULL, NULL, 2, NULL, NULL),
    (6, 'Nobody', 'Anywhere', 'nobody@demo.local', 'x', 'Guest', NULL, NULL, NULL),
    (7, 'Arturo', 'Gomez', 'arturo@demo.local',
     '$argon2id$v=19$m=65536,t=2,p=1$ntztvfsItB/DUoUbbnlK2Q$ccQsEhhUgGKt3Q/Ybghto82Nmx1R2ZyFGag6miC4RT0',
     'Clerk', 2, NULL, NULL);

INSERT INTO op_category (descriptions, officeid, end_userid) VALUES
    ('TABLES', 4, 1),
    ('ENT. VEGETABLES', 4, 1),
    ('LIGHT', 4, 1),
    ('C.R', 4, 1),
    ('Business Tax', 1, 3),
    ('Fees', 9, 42),
    (NULL, 2, NULL),
    ('Orphan', NULL, 1);

INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates, date_encode)
VALUES
    ('TABLES', 1000, 4, 1, '2024-01-05', '2024-01-05 17:00'),
    ('TABLES', 300, 4, 1, '2024-01-05', '2024-01-05 17:05'),
    ('TABLES', 200, 4, 4, '2024-01-05', '2024-01-06 08:00'),
    ('tables', 10, 4, 1, '2024-01-05', '2024-01-05 17:10'),
    ('LIGHT', 120.456, 4, 1, '2024-01-05', '2024-01-05 17:20'),
    ('ENT. VEGETABLES', NULL, 4, 1, '2024-01-06', NULL),
    ('C.R', 80, 4, 1, '2024-02-10', '2024-02-10 17:00'),
    ('TABLES', 400, 4, 1, '2024-02-10 15:30', '2024-02-10 17:00'),
    ('TABLES', 600, 4, 1, '2024-02-10', '2024-02-11 09:00'),
    ('Monthly', 5000, 1, 3, '2024-03-01', '2024-04-02 10:00'),
    ('Business Tax', 2500, 1, 3, '2024-01-03', '2024-01-03 16:00'),
    ('Business Tax', 1200.5, 1, 42, '2024-02-07', '2024-02-07 16:00'),
    ('Fees', 100, 9, NULL, '2024-01-08', '2024-01-08 12:00'),
    (NULL, 50, 2, 5, '2024-01-10', '2024-01-10 12:00'),
    ('Permits', 33.333, 2, 5, '2024-01-10', '2024-01-10 12:00'),
    ('Permits', NULL, 2, 5, '2024-02-12', '2024-02-12 12:00'),
    ('TABLES', 75, NULL, 1, '2024-01-05', '2024-01-05 18:00'),
    ('LIGHT', 20, 4, 1, NULL, '2024-01-07 18:00');

INSERT INTO main_doc (main_docid, main_descrip) VALUES (4, NULL);

INSERT INTO main1_doc (main1_docid, main1_desc, main_docid, status_desid) VALUES
    (20, 'Janitorial Services', 2, NULL),
    (21, 'Special repairs', 7, 0),
    (22, 'Nowhere', NULL, 0);

INSERT INTO main2_doc (main2_docid, main2_descrip, main_docid, main1_docid) VALUES
    (1, 'Bond paper', 2, 4),
    (2, NULL, 2, NULL),
    (3, 'Fuel', NULL, 3);

INSERT INTO op_expenses (op_expensesid, descriptions, end_userid, main_docid, main1_docid,
                         main2_docid) VALUES
    (2, 'Electricity', 2, 2, 5, 0),
    (3, 'Office Supplies', 2, 2, 4, NULL),
    (4, 'total collection ', 2, 2, 0, 0),
    (5, 'Salaries', 42, 1, 1, 0),
    (6, 'Repairs', 2, 7, 21, 0),
    (7, NULL, 2, 4, NULL, 0);

INSERT INTO op_transation (trans_descrip, amounts, officeid, end_userid, dates, date_encode,
                           op_expensesid) VALUES
    ('Total Collection', 1800, 4, 1, '2024-01-01', '2024-01-31 17:00', 1),
    ('Total Collection', 1900, 4, 4, '2024-01-01', '2024-01-31 18:00', 1),
    ('Total collection', 1080, 4, 1, '2024-02-01', '2024-02-29 17:00', 1),
    ('Total Collection', 300, 6, 2, '2024-01-01', '2024-02-01 09:00', 1),
    ('Total Collection', 350, 6, 2, '2024-01-01', '2024-02-03 09:00', 1),
    ('Total Collection', 50, 2, 5, '2024-01-01', '2024-01-31 17:00', NULL),
    ('Electricity', 500, 4, 2, '2024-01-01', '2024-01-25 10:00', 2),
    ('Electricity', 250, 4, 2, '2024-01-20', '2024-01-26 10:00', 2),
    ('Office Supplies', 99.999, 4, 2, '2024-02-01', '2024-02-05 10:00', 3),
    ('total collection ', 40, 4, 2, '2024-01-01', '2024-01-25 10:00', 4),
    ('Total Collection', 60, 1, 2, '2024-02-01', '2024-02-25 10:00', 2),
    ('Electricity', 100, 2, 2, '2024-02-01', '2024-02-25 10:00', 2),
    ('Electricity', 150, 2, 42, '2024-02-01', '2024-02-26 10:00', 2),
    ('Electricity', NULL, 2, 2, '2024-03-01', '2024-03-25 10:00', 2),
    (NULL, 800, 2, 2, '2024-02-01', NULL, 5),
    ('Salaries', 1000, 9, 2, '2024-01-01', '2024-01-25 10:00', 5),
    ('Janitorial', 300, 2, 2, '2024-03-01', '2024-03-25 10:00', 12),
    ('Repairs', 45, 3, 2, '2024-03-01 08:15', '2024-03-25 10:00', 6),
    ('Repairs', 70, NULL, 2, '2024-03-01', '2024-03-25 10:00', 6);

INSERT INTO ops_update (update_ver) VALUES ('1.9'), ('1.10'), ('1.2');
