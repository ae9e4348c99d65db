-- 0001 current_schema: brings a database of the legacy base (0000), or one made by any earlier
-- db/schema.sql, to the current tables, keys, indexes, summaries, history, views and triggers.
--
-- Plain SQL, applied as one statement string inside the upgrade's transaction. Every step checks
-- what is already there, so it runs on any of those shapes, and a second run changes nothing.
--
-- Order:
--   1. (quiet) drop the views and the triggers, and every index but the primary keys; make the
--      new tables; turn serial keys into identity columns.
--   2. mend the rows the current keys and NOT NULLs would refuse, each mend saying what it did
--      in a NOTICE; every merged, rounded or moved amount row is written to change_history
--      with kind 'upgrade' (workstation 'schema upgrade', no account). The triggers are gone
--      meanwhile, so the mends are not recorded as ordinary changes and closed months do not
--      refuse them. No office-month's collection sum and no expense amount changes, apart
--      from rounding to cents, which is recorded.
--   3. (quiet) column types, NOT NULLs, defaults, foreign keys and indexes; the two month
--      summaries rebuilt from the rows; functions, views and, last, the triggers.
--
-- Only the mends' notices reach the administrator: the DDL steps run with client_min_messages
-- at warning (the "does not exist, skipping" kind), and the session's own level is put back for
-- the mends and at the end.

DO $quiet$
BEGIN
    PERFORM set_config('vestrel.upgrade_messages', current_setting('client_min_messages'), true);
    PERFORM set_config('client_min_messages', 'warning', true);
END
$quiet$;

-- A category name longer than the 80 characters of op_category.descriptions can only come from
-- a hand-written statement: it matches no category, and cutting it could make it equal to
-- another category's name and merge two categories' amounts. The upgrade stops instead and names
-- the rows; nothing has been changed when it does.
DO $too_long$
DECLARE
    found text;
BEGIN
    SELECT string_agg(what, '; ') INTO found
    FROM (SELECT format('collection row %s of office %s, %s (%s characters)', op_collectionid,
                        officeid, to_char(dates, 'YYYY-MM-DD'), length(coll_descrip)) AS what
          FROM op_collection
          WHERE length(coll_descrip) > 80
          UNION ALL
          SELECT format('category %s of office %s (%s characters)', op_categoryid, officeid,
                        length(descriptions))
          FROM op_category
          WHERE length(descriptions) > 80) AS long_names;
    IF found IS NOT NULL THEN
        RAISE EXCEPTION 'Category names may have at most 80 characters, and these are longer: %.',
            found
            USING HINT = 'Shorten them by hand (a collection row''s name must stay its category''s '
                         'name) and run the upgrade again. Nothing has been changed.';
    END IF;
END
$too_long$;

CREATE COLLATION IF NOT EXISTS version_order (provider = icu, locale = 'und-u-kn-true');

-- The views read columns whose types change below; they are made again at the end.
DROP VIEW IF EXISTS opview_office, expenses_office, zuvezizu_monthly;

-- Triggers and secondary indexes of the program's tables go too: the mends must not be recorded
-- or refused by the triggers, the unique indexes can only be built once the rows are mended, and
-- indexes of earlier versions (op_collection_office_year_month, op_transation_item) are gone
-- from the current schema. Primary keys stay.
DO $drop$
DECLARE
    program_tables constant text[] := ARRAY[
        'offices', 'end_user', 'op_category', 'op_collection', 'op_collection_month', 'main_doc',
        'main1_doc', 'main2_doc', 'op_expenses', 'op_transation', 'op_transation_month',
        'closed_month', 'change_history', 'ops_update', 'upgrade_set_aside'];
    o record;
BEGIN
    FOR o IN
        SELECT t.tgname, t.tgrelid::regclass AS tab
        FROM pg_trigger t
        JOIN pg_class c ON c.oid = t.tgrelid
        WHERE NOT t.tgisinternal
          AND c.relnamespace = 'public'::regnamespace AND c.relname = ANY (program_tables)
    LOOP
        EXECUTE format('DROP TRIGGER %I ON %s', o.tgname, o.tab);
    END LOOP;
    FOR o IN
        SELECT i.indexrelid::regclass AS idx
        FROM pg_index i
        JOIN pg_class c ON c.oid = i.indrelid
        WHERE c.relnamespace = 'public'::regnamespace AND c.relname = ANY (program_tables)
          AND NOT EXISTS (SELECT 1 FROM pg_constraint k
                          WHERE k.conrelid = i.indrelid AND k.conindid = i.indexrelid
                            AND k.contype IN ('p', 'u', 'x'))
    LOOP
        EXECUTE format('DROP INDEX %s', o.idx);
    END LOOP;
END
$drop$;

ALTER TABLE end_user ADD COLUMN IF NOT EXISTS workstation text;
ALTER TABLE end_user ADD COLUMN IF NOT EXISTS login_at timestamp;

CREATE TABLE IF NOT EXISTS op_collection_month (
    officeid integer NOT NULL,
    year integer NOT NULL,
    month integer NOT NULL,
    -- sum(amounts) of the month's rows, daily and "Monthly" alike
    amounts numeric NOT NULL,
    row_count bigint NOT NULL,
    -- rows other than a "Monthly" amount (coll_descrip NOT ILIKE 'MONTHLY')
    daily_row_count bigint NOT NULL,
    PRIMARY KEY (officeid, year, month)
);

CREATE TABLE IF NOT EXISTS op_transation_month (
    officeid integer NOT NULL,
    year integer NOT NULL,
    month integer NOT NULL,
    -- the month's "Total Collection" rows (item 1): their number and amount
    total_rows bigint NOT NULL,
    collections numeric NOT NULL,
    -- every other item's rows
    expense_rows bigint NOT NULL,
    expenses numeric NOT NULL,
    PRIMARY KEY (officeid, year, month)
);

CREATE TABLE IF NOT EXISTS closed_month (
    officeid integer NOT NULL REFERENCES offices,
    -- the first day of the month
    month date NOT NULL CHECK (EXTRACT(day FROM month) = 1),
    end_userid integer,
    closed_at timestamp NOT NULL DEFAULT now(),
    PRIMARY KEY (officeid, month)
);

CREATE TABLE IF NOT EXISTS change_history (
    change_historyid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    changed_at timestamp NOT NULL DEFAULT now(),
    end_userid integer,
    workstation text NOT NULL DEFAULT '',
    -- 'insert', 'update', 'delete', 'close', 'reopen'; for kind 'upgrade': 'merge', 'round',
    -- 'move'
    action text NOT NULL,
    -- 'collection', 'expense', 'total', 'month', 'upgrade' (a row mended by a schema upgrade)
    kind text NOT NULL,
    officeid integer NOT NULL,
    -- the row's day (a collection) or month (an expense, a total, a closing)
    dates date NOT NULL,
    -- the collection category or the expense item's description
    row_key text NOT NULL DEFAULT '',
    old_amount numeric(18, 2),
    new_amount numeric(18, 2)
);

CREATE TABLE IF NOT EXISTS upgrade_set_aside (
    upgrade_set_asideid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    set_aside_at timestamp NOT NULL DEFAULT now(),
    -- the table the row was taken from, and why it could not stay there
    table_name text NOT NULL,
    reason text NOT NULL,
    -- the whole row as it was
    row_data jsonb NOT NULL
);

-- Serial keys become identity columns continuing after the highest key in use (or the old
-- sequence's position, if that is further). The key of a table without a generated key loses a
-- serial default if it had one.
DO $keys$
DECLARE
    k record;
    seq text;
    last_key bigint;
    seq_last bigint;
BEGIN
    FOR k IN
        SELECT * FROM (VALUES
            ('end_user', 'end_userid', 'integer', true),
            ('op_category', 'op_categoryid', 'integer', true),
            ('op_collection', 'op_collectionid', 'bigint', true),
            ('main1_doc', 'main1_docid', 'integer', true),
            ('main2_doc', 'main2_docid', 'integer', true),
            ('op_expenses', 'op_expensesid', 'integer', true),
            ('op_transation', 'op_transationid', 'bigint', true),
            ('offices', 'officeid', 'integer', false),
            ('main_doc', 'main_docid', 'integer', false)) AS keys(tab, col, typ, generated)
    LOOP
        IF (SELECT attidentity FROM pg_attribute
            WHERE attrelid = k.tab::regclass AND attname = k.col) = '' THEN
            seq := pg_get_serial_sequence(k.tab, k.col);
            EXECUTE format('SELECT max(%I) FROM %I', k.col, k.tab) INTO last_key;
            IF seq IS NOT NULL THEN
                EXECUTE format('SELECT CASE WHEN is_called THEN last_value END FROM %s', seq)
                    INTO seq_last;
                last_key := greatest(last_key, seq_last);
            END IF;
            EXECUTE format('ALTER TABLE %I ALTER COLUMN %I DROP DEFAULT', k.tab, k.col);
            IF seq IS NOT NULL THEN
                EXECUTE format('DROP SEQUENCE %s', seq);
            END IF;
            IF format_type((SELECT atttypid FROM pg_attribute
                            WHERE attrelid = k.tab::regclass AND attname = k.col), NULL)
               <> k.typ THEN
                EXECUTE format('ALTER TABLE %I ALTER COLUMN %I TYPE %s', k.tab, k.col, k.typ);
            END IF;
            IF k.generated THEN
                EXECUTE format('ALTER TABLE %I ALTER COLUMN %I '
                               'ADD GENERATED BY DEFAULT AS IDENTITY', k.tab, k.col);
                IF last_key >= 1 THEN
                    PERFORM setval(pg_get_serial_sequence(k.tab, k.col), last_key);
                END IF;
            END IF;
        ELSIF format_type((SELECT atttypid FROM pg_attribute
                           WHERE attrelid = k.tab::regclass AND attname = k.col), NULL)
              <> k.typ THEN
            EXECUTE format('ALTER TABLE %I ALTER COLUMN %I TYPE %s', k.tab, k.col, k.typ);
        END IF;
    END LOOP;
END
$keys$;

-- From here on the mends: the session's own message level, so their notices are seen.
DO $loud$
BEGIN
    PERFORM set_config('client_min_messages', current_setting('vestrel.upgrade_messages'), true);
END
$loud$;

-- Rows that cannot be placed at all (an amount without an office or a day, an account or a
-- category without an office, a classification node without its top group) move to
-- upgrade_set_aside as a whole, with the reason, instead of being deleted.
DO $set_aside$
DECLARE
    t record;
    r record;
BEGIN
    FOR t IN
        SELECT * FROM (VALUES
            (1, 'op_collection', 'op_collectionid', 'collection row',
             'officeid IS NULL OR dates IS NULL',
             $$concat_ws(' and ', CASE WHEN officeid IS NULL THEN 'no office' END,
                                  CASE WHEN dates IS NULL THEN 'no day' END)$$,
             $$format('%s, %s, amount %s', coalesce('office ' || officeid, 'no office'),
                      coalesce(to_char(dates, 'YYYY-MM-DD'), 'no day'),
                      coalesce(amounts::text, 'none'))$$),
            (2, 'op_transation', 'op_transationid', 'expense row',
             'officeid IS NULL OR dates IS NULL',
             $$concat_ws(' and ', CASE WHEN officeid IS NULL THEN 'no office' END,
                                  CASE WHEN dates IS NULL THEN 'no month' END)$$,
             $$format('%s, %s, %s, amount %s', trans_descrip,
                      coalesce('office ' || officeid, 'no office'),
                      coalesce(to_char(dates, 'YYYY-MM'), 'no month'),
                      coalesce(amounts::text, 'none'))$$),
            (3, 'op_category', 'op_categoryid', 'category', 'officeid IS NULL',
             $$'no office'$$, $$format('"%s"', descriptions)$$),
            (4, 'end_user', 'end_userid', 'account', 'officeid IS NULL',
             $$'no office'$$, $$format('"%s"', usernames)$$),
            (5, 'main1_doc', 'main1_docid', 'classification node', 'main_docid IS NULL',
             $$'no top group'$$, $$format('"%s"', main1_desc)$$),
            (6, 'main2_doc', 'main2_docid', 'classification node', 'main_docid IS NULL',
             $$'no top group'$$, $$format('"%s"', main2_descrip)$$))
            AS t(n, tab, key, noun, cond, reason, what)
        ORDER BY n
    LOOP
        FOR r IN EXECUTE format('SELECT %I::bigint AS id, to_jsonb(t) AS row_data, %s AS reason, '
                                '%s AS what FROM %I AS t WHERE %s ORDER BY 1',
                                t.key, t.reason, t.what, t.tab, t.cond)
        LOOP
            INSERT INTO upgrade_set_aside (table_name, reason, row_data)
            VALUES (t.tab, r.reason, r.row_data);
            EXECUTE format('DELETE FROM %I WHERE %I = $1', t.tab, t.key) USING r.id;
            RAISE NOTICE 'Moved % % (%) to upgrade_set_aside because it has %.',
                t.noun, r.id, r.what, r.reason;
        END LOOP;
    END LOOP;
END
$set_aside$;

-- Rows referring to an office, a top group or an expense item that does not exist get a
-- placeholder of that number, so their amounts stay visible; a missing account is cleared.
DO $parents$
DECLARE
    r record;
    item integer;
    made boolean;
    changed bigint;
BEGIN
    FOR r IN
        SELECT officeid, count(*) AS n
        FROM (SELECT officeid FROM end_user
              UNION ALL SELECT officeid FROM op_category
              UNION ALL SELECT officeid FROM op_collection
              UNION ALL SELECT officeid FROM op_transation
              UNION ALL SELECT officeid FROM closed_month) AS refs
        WHERE officeid IS NOT NULL
          AND NOT EXISTS (SELECT 1 FROM offices o WHERE o.officeid = refs.officeid)
        GROUP BY officeid
        ORDER BY officeid
    LOOP
        INSERT INTO offices (officeid, off_name) VALUES (r.officeid, 'Office ' || r.officeid);
        RAISE NOTICE 'Added the missing office % as "Office %" for the % of that office; give it its proper name.',
            r.officeid, r.officeid, r.n || CASE WHEN r.n = 1 THEN ' row' ELSE ' rows' END;
    END LOOP;

    FOR r IN
        SELECT main_docid, count(*) AS n
        FROM (SELECT main_docid FROM main1_doc
              UNION ALL SELECT main_docid FROM main2_doc
              UNION ALL SELECT main_docid FROM op_expenses) AS refs
        WHERE main_docid IS NOT NULL
          AND NOT EXISTS (SELECT 1 FROM main_doc d WHERE d.main_docid = refs.main_docid)
        GROUP BY main_docid
        ORDER BY main_docid
    LOOP
        INSERT INTO main_doc (main_docid, main_descrip) VALUES (r.main_docid, 'Group ' || r.main_docid);
        RAISE NOTICE 'Added the missing expense group % as "Group %" for the % in it; give it its proper name.',
            r.main_docid, r.main_docid,
            r.n || CASE WHEN r.n = 1 THEN ' expense item or classification node' ELSE ' expense items and classification nodes' END;
    END LOOP;

    IF NOT EXISTS (SELECT 1 FROM op_expenses WHERE op_expensesid = 1) THEN
        INSERT INTO op_expenses (op_expensesid, descriptions, main_docid, main1_docid, main2_docid)
        VALUES (1, 'Total Collection', NULL, 0, 0);
        RAISE NOTICE 'Added the missing expense item 1 "Total Collection", the item of the monthly roll-up rows.';
    END IF;

    FOR r IN
        SELECT op_expensesid, coalesce(min(trans_descrip), 'Item ' || op_expensesid) AS name,
               count(*) AS n
        FROM op_transation t
        WHERE op_expensesid IS NOT NULL
          AND NOT EXISTS (SELECT 1 FROM op_expenses e WHERE e.op_expensesid = t.op_expensesid)
        GROUP BY op_expensesid
        ORDER BY op_expensesid
    LOOP
        INSERT INTO op_expenses (op_expensesid, descriptions, main_docid, main1_docid, main2_docid)
        VALUES (r.op_expensesid, r.name, NULL, 0, 0);
        RAISE NOTICE 'Added the missing expense item % as "%" for the % of that item.',
            r.op_expensesid, r.name, r.n || CASE WHEN r.n = 1 THEN ' expense row' ELSE ' expense rows' END;
    END LOOP;
    PERFORM setval(pg_get_serial_sequence('op_expenses', 'op_expensesid'), max(op_expensesid))
    FROM op_expenses
    HAVING max(op_expensesid) > (SELECT CASE WHEN is_called THEN last_value ELSE 0 END
                                 FROM op_expenses_op_expensesid_seq);

    -- An expense row without an item number: the roll-up item if it is labelled as the roll-up,
    -- else the item of its description, else a new item of that name.
    UPDATE op_transation SET op_expensesid = 1
    WHERE op_expensesid IS NULL AND lower(btrim(trans_descrip)) = 'total collection';
    GET DIAGNOSTICS changed = ROW_COUNT;
    IF changed > 0 THEN
        RAISE NOTICE 'Gave % labelled "Total Collection" and without an item number the roll-up item 1.',
            changed || CASE WHEN changed = 1 THEN ' expense row' ELSE ' expense rows' END;
    END IF;
    FOR r IN
        SELECT coalesce(trans_descrip, '') AS name, count(*) AS n
        FROM op_transation
        WHERE op_expensesid IS NULL
        GROUP BY 1
        ORDER BY 1
    LOOP
        SELECT min(op_expensesid) INTO item FROM op_expenses WHERE descriptions = r.name;
        made := item IS NULL;
        IF made THEN
            INSERT INTO op_expenses (descriptions, main_docid, main1_docid, main2_docid)
            VALUES (r.name, NULL, 0, 0)
            RETURNING op_expensesid INTO item;
        END IF;
        UPDATE op_transation SET op_expensesid = item
        WHERE op_expensesid IS NULL AND coalesce(trans_descrip, '') = r.name;
        RAISE NOTICE 'Gave % "%" without an item number the item % of that name%.',
            r.n || CASE WHEN r.n = 1 THEN ' expense row' ELSE ' expense rows' END, r.name, item,
            CASE WHEN made THEN ', made for them' ELSE '' END;
    END LOOP;

    FOR r IN
        SELECT tab, one, many, end_userid, count(*) AS n
        FROM (SELECT 'op_category' AS tab, 'category' AS one, 'categories' AS many, end_userid
              FROM op_category
              UNION ALL SELECT 'op_collection', 'collection row', 'collection rows', end_userid
              FROM op_collection
              UNION ALL SELECT 'op_transation', 'expense row', 'expense rows', end_userid
              FROM op_transation
              UNION ALL SELECT 'op_expenses', 'expense item', 'expense items', end_userid
              FROM op_expenses) AS refs
        WHERE end_userid IS NOT NULL
          AND NOT EXISTS (SELECT 1 FROM end_user u WHERE u.end_userid = refs.end_userid)
        GROUP BY tab, one, many, end_userid
        ORDER BY tab, end_userid
    LOOP
        EXECUTE format('UPDATE %I SET end_userid = NULL WHERE end_userid = $1', r.tab)
            USING r.end_userid;
        RAISE NOTICE 'Cleared account %, which does not exist, from %.', r.end_userid,
            r.n || ' ' || CASE WHEN r.n = 1 THEN r.one ELSE r.many END;
    END LOOP;
END
$parents$;

-- Empty values in columns that must have one get the value that changes no total: an empty
-- name, 0 for "no node" and for an amount (sum() left the empty amount out, and adds 0 alike).
DO $fill$
DECLARE
    f record;
    changed bigint;
BEGIN
    FOR f IN
        SELECT * FROM (VALUES
            (1, 'offices', 'off_name', $$'Office ' || officeid$$,
             'office', 'offices',
             'Named %s without a name "Office N", N being its number.'),
            (2, 'end_user', 'end_fname', $$''$$,
             'account', 'accounts',
             'Set the missing first name of %s to empty.'),
            (3, 'end_user', 'end_lname', $$''$$,
             'account', 'accounts',
             'Set the missing last name of %s to empty.'),
            (4, 'end_user', 'designation', $$''$$,
             'account', 'accounts',
             'Set the missing position of %s to empty.'),
            (5, 'end_user', 'usernames', $$'account ' || end_userid$$,
             'account', 'accounts',
             'Gave %s without a log-in name the log-in "account N", N being its number.'),
            (6, 'end_user', 'passwords', $$''$$,
             'account', 'accounts',
             'Set the missing password of %s to empty: an empty password never logs in, so a password must be set first.'),
            (7, 'op_category', 'descriptions', $$''$$,
             'category', 'categories',
             'Set the missing name of %s to empty.'),
            (8, 'main_doc', 'main_descrip', $$''$$,
             'expense group', 'expense groups',
             'Set the missing name of %s to empty.'),
            (9, 'main1_doc', 'main1_desc', $$''$$,
             'second-level classification node', 'second-level classification nodes',
             'Set the missing name of %s to empty.'),
            (10, 'main1_doc', 'status_desid', '2',
             'second-level classification node', 'second-level classification nodes',
             'Set the missing choice mark of %s to 2, not offered for choice.'),
            (11, 'main2_doc', 'main2_descrip', $$''$$,
             'third-level classification node', 'third-level classification nodes',
             'Set the missing name of %s to empty.'),
            (12, 'main2_doc', 'main1_docid', '0',
             'third-level classification node', 'third-level classification nodes',
             'Set the missing parent of %s to 0, none.'),
            (13, 'op_expenses', 'descriptions', $$''$$,
             'expense item', 'expense items',
             'Set the missing name of %s to empty.'),
            (14, 'op_expenses', 'main1_docid', '0',
             'expense item', 'expense items',
             'Set the missing second-level node of %s to 0, none.'),
            (15, 'op_expenses', 'main2_docid', '0',
             'expense item', 'expense items',
             'Set the missing third-level node of %s to 0, none.'),
            (16, 'op_collection', 'coll_descrip', $$''$$,
             'collection row', 'collection rows',
             'Set the missing category name of %s to empty; the amounts stay.'),
            (17, 'op_collection', 'amounts', '0',
             'collection row', 'collection rows',
             'Set the missing amount of %s to 0; no total changes.'),
            (18, 'op_collection', 'date_encode', 'dates',
             'collection row', 'collection rows',
             'Set the missing write time of %s to the row''s day.'),
            (19, 'op_transation', 'trans_descrip',
             $$coalesce((SELECT e.descriptions FROM op_expenses e
                         WHERE e.op_expensesid = t.op_expensesid), '')$$,
             'expense row', 'expense rows',
             'Gave %s without a description the name of the row''s item.'),
            (20, 'op_transation', 'amounts', '0',
             'expense row', 'expense rows',
             'Set the missing amount of %s to 0; no total changes.'),
            (21, 'op_transation', 'date_encode', 'dates',
             'expense row', 'expense rows',
             'Set the missing write time of %s to the row''s month.'))
            AS f(n, tab, col, val, one, many, message)
        ORDER BY n
    LOOP
        EXECUTE format('UPDATE %I AS t SET %I = %s WHERE %I IS NULL', f.tab, f.col, f.val, f.col);
        GET DIAGNOSTICS changed = ROW_COUNT;
        IF changed > 0 THEN
            RAISE NOTICE '%', format(f.message, changed || ' '
                                                || CASE WHEN changed = 1 THEN f.one ELSE f.many END);
        END IF;
    END LOOP;
END
$fill$;

-- Day values: a collection's day keeps its date and loses any time of day; an expense or roll-up
-- row not on the first of its month moves there (written to change_history as 'move', with the
-- day it had), before rows of one month are merged below.
DO $days$
DECLARE
    r record;
    changed bigint;
BEGIN
    SELECT count(*) INTO changed FROM op_collection WHERE dates::timestamp <> dates::date;
    IF changed > 0 THEN
        RAISE NOTICE 'Dropped the time of day from the date of %; each stays on its day.',
            changed || CASE WHEN changed = 1 THEN ' collection row' ELSE ' collection rows' END;
    END IF;
    FOR r IN
        SELECT op_transationid, officeid, trans_descrip, amounts, dates::date AS day,
               date_trunc('month', dates)::date AS first_day
        FROM op_transation
        WHERE EXTRACT(day FROM dates) <> 1
        ORDER BY op_transationid
    LOOP
        INSERT INTO change_history
            (workstation, action, kind, officeid, dates, row_key, old_amount, new_amount)
        VALUES ('schema upgrade', 'move', 'upgrade', r.officeid, r.day, r.trans_descrip,
                r.amounts, r.amounts);
        RAISE NOTICE 'Moved expense row % of office %, "%", from % to the first of its month.',
            r.op_transationid, r.officeid, r.trans_descrip, to_char(r.day, 'YYYY-MM-DD');
    END LOOP;
    SELECT count(*) INTO changed FROM op_transation
    WHERE EXTRACT(day FROM dates) = 1 AND dates::timestamp <> dates::date;
    IF changed > 0 THEN
        RAISE NOTICE 'Dropped the time of day from the date of % on the first of a month.',
            changed || CASE WHEN changed = 1 THEN ' expense row' ELSE ' expense rows' END;
    END IF;
    UPDATE op_transation SET dates = date_trunc('month', dates)
    WHERE dates::timestamp <> date_trunc('month', dates);
    IF (SELECT atttypid FROM pg_attribute
        WHERE attrelid = 'op_collection'::regclass AND attname = 'dates') <> 'date'::regtype THEN
        ALTER TABLE op_collection ALTER COLUMN dates TYPE date USING dates::date;
    END IF;
    IF (SELECT atttypid FROM pg_attribute
        WHERE attrelid = 'op_transation'::regclass AND attname = 'dates') <> 'date'::regtype THEN
        ALTER TABLE op_transation ALTER COLUMN dates TYPE date USING dates::date;
    END IF;
END
$days$;

-- Amounts are kept with two decimals. A row holding more is rounded to cents (half away from
-- zero) and written to change_history as 'round': change_history's amounts have two decimals
-- too, so the exact old amount goes into row_key after the category or item.
DO $cents$
DECLARE
    r record;
BEGIN
    FOR r IN
        SELECT 'collection' AS noun, op_collectionid AS id, officeid, dates, coll_descrip AS key,
               amounts
        FROM op_collection
        WHERE amounts <> round(amounts, 2)
        UNION ALL
        SELECT 'expense', op_transationid, officeid, dates, trans_descrip, amounts
        FROM op_transation
        WHERE amounts <> round(amounts, 2)
        ORDER BY 1, 2
    LOOP
        INSERT INTO change_history
            (workstation, action, kind, officeid, dates, row_key, old_amount, new_amount)
        VALUES ('schema upgrade', 'round', 'upgrade', r.officeid, r.dates,
                format('%s (was %s)', r.key, r.amounts), NULL, round(r.amounts, 2));
        RAISE NOTICE 'Rounded % row % of office %, "%", %, from % to %.',
            r.noun, r.id, r.officeid, r.key, to_char(r.dates, 'YYYY-MM-DD'), r.amounts,
            round(r.amounts, 2);
    END LOOP;
    IF format_type((SELECT atttypid FROM pg_attribute
                    WHERE attrelid = 'op_collection'::regclass AND attname = 'amounts'),
                   (SELECT atttypmod FROM pg_attribute
                    WHERE attrelid = 'op_collection'::regclass AND attname = 'amounts'))
       <> 'numeric(18,2)' THEN
        ALTER TABLE op_collection ALTER COLUMN amounts TYPE numeric(18, 2);
    END IF;
    IF format_type((SELECT atttypid FROM pg_attribute
                    WHERE attrelid = 'op_transation'::regclass AND attname = 'amounts'),
                   (SELECT atttypmod FROM pg_attribute
                    WHERE attrelid = 'op_transation'::regclass AND attname = 'amounts'))
       <> 'numeric(18,2)' THEN
        ALTER TABLE op_transation ALTER COLUMN amounts TYPE numeric(18, 2);
    END IF;
    IF format_type((SELECT atttypid FROM pg_attribute
                    WHERE attrelid = 'op_collection'::regclass AND attname = 'coll_descrip'),
                   (SELECT atttypmod FROM pg_attribute
                    WHERE attrelid = 'op_collection'::regclass AND attname = 'coll_descrip'))
       <> 'character varying(80)' THEN
        ALTER TABLE op_collection ALTER COLUMN coll_descrip TYPE varchar(80);
    END IF;
END
$cents$;

-- Only item 1 is the roll-up. Another item named like it is renamed (its rows relabelled
-- along), an expense row of another item labelled as the roll-up takes its item's name, and a
-- roll-up row labelled otherwise is labelled "Total Collection".
DO $total_label$
DECLARE
    r record;
    new_name text;
    changed bigint;
BEGIN
    FOR r IN
        SELECT op_expensesid, descriptions
        FROM op_expenses
        WHERE op_expensesid <> 1 AND lower(btrim(descriptions)) = 'total collection'
        ORDER BY op_expensesid
    LOOP
        new_name := format('%s (item %s)', btrim(r.descriptions), r.op_expensesid);
        UPDATE op_expenses SET descriptions = new_name WHERE op_expensesid = r.op_expensesid;
        UPDATE op_transation SET trans_descrip = new_name
        WHERE op_expensesid = r.op_expensesid AND trans_descrip = r.descriptions;
        GET DIAGNOSTICS changed = ROW_COUNT;
        RAISE NOTICE 'Renamed expense item % from "%" to "%" and relabelled its % along, so that it is not taken for the monthly Total Collection.',
            r.op_expensesid, r.descriptions, new_name, changed || CASE WHEN changed = 1 THEN ' row' ELSE ' rows' END;
    END LOOP;
    FOR r IN
        SELECT t.op_expensesid, e.descriptions, count(*) AS n
        FROM op_transation t
        JOIN op_expenses e ON e.op_expensesid = t.op_expensesid
        WHERE t.op_expensesid <> 1 AND lower(btrim(t.trans_descrip)) = 'total collection'
        GROUP BY t.op_expensesid, e.descriptions
        ORDER BY t.op_expensesid
    LOOP
        UPDATE op_transation SET trans_descrip = r.descriptions
        WHERE op_expensesid = r.op_expensesid AND lower(btrim(trans_descrip)) = 'total collection';
        RAISE NOTICE 'Relabelled % of item % from "Total Collection" to the item''s name "%".',
            r.n || CASE WHEN r.n = 1 THEN ' expense row' ELSE ' expense rows' END, r.op_expensesid, r.descriptions;
    END LOOP;
    UPDATE op_transation SET trans_descrip = 'Total Collection'
    WHERE op_expensesid = 1 AND trans_descrip <> 'Total Collection';
    GET DIAGNOSTICS changed = ROW_COUNT;
    IF changed > 0 THEN
        RAISE NOTICE 'Labelled % of the roll-up item 1 "Total Collection".',
            changed || CASE WHEN changed = 1 THEN ' row' ELSE ' rows' END;
    END IF;
END
$total_label$;

-- Duplicate rows are merged into the row with the lowest key. change_history gets one 'merge'
-- row per old row: its own amount as old_amount, the merged row's amount as new_amount.
--   collections, per office, category and day: the merged row holds their sum;
--   expenses, per item, office and month: likewise their sum;
--   Total Collection rows, per office and month: each was written as the whole month's total,
--   so summing them would count the month twice. The merged row holds the month's collections
--   (what the roll-up stands for), or, in a month without collection rows, the amount of the
--   row written last.
DO $merge$
DECLARE
    g record;
    total numeric;
    collections numeric;
    why text;
BEGIN
    FOR g IN
        SELECT officeid, coll_descrip, dates, min(op_collectionid) AS keep, sum(amounts) AS total,
               count(*) AS n, array_agg(op_collectionid) AS ids
        FROM op_collection
        GROUP BY officeid, coll_descrip, dates
        HAVING count(*) > 1
        ORDER BY officeid, dates, coll_descrip
    LOOP
        INSERT INTO change_history
            (workstation, action, kind, officeid, dates, row_key, old_amount, new_amount)
        SELECT 'schema upgrade', 'merge', 'upgrade', officeid, dates, coll_descrip, amounts,
               g.total
        FROM op_collection
        WHERE op_collectionid = ANY (g.ids)
        ORDER BY op_collectionid;
        UPDATE op_collection SET amounts = g.total WHERE op_collectionid = g.keep;
        DELETE FROM op_collection WHERE op_collectionid = ANY (g.ids) AND op_collectionid <> g.keep;
        RAISE NOTICE 'Merged % duplicate collection rows of office %, %, % into one row of %.',
            g.n, g.officeid, g.coll_descrip, to_char(g.dates, 'YYYY-MM-DD'), g.total;
    END LOOP;

    FOR g IN
        SELECT officeid, dates, min(op_transationid) AS keep, count(*) AS n,
               array_agg(op_transationid) AS ids,
               string_agg(amounts::text, ', ' ORDER BY op_transationid) AS amounts,
               (array_agg(amounts ORDER BY date_encode DESC, op_transationid DESC))[1] AS latest
        FROM op_transation
        WHERE op_expensesid = 1
        GROUP BY officeid, dates
        HAVING count(*) > 1
        ORDER BY officeid, dates
    LOOP
        SELECT sum(amounts) INTO collections
        FROM op_collection
        WHERE officeid = g.officeid AND dates >= g.dates
          AND dates < (g.dates + interval '1 month')::date;
        IF collections IS NOT NULL THEN
            total := collections;
            why := 'the month''s collections';
        ELSE
            total := g.latest;
            why := 'the one written last, as the month has no collection rows';
        END IF;
        INSERT INTO change_history
            (workstation, action, kind, officeid, dates, row_key, old_amount, new_amount)
        SELECT 'schema upgrade', 'merge', 'upgrade', officeid, dates, 'Total Collection',
               amounts, total
        FROM op_transation
        WHERE op_transationid = ANY (g.ids)
        ORDER BY op_transationid;
        UPDATE op_transation SET amounts = total WHERE op_transationid = g.keep;
        DELETE FROM op_transation WHERE op_transationid = ANY (g.ids) AND op_transationid <> g.keep;
        RAISE NOTICE 'Merged % Total Collection rows of office %, % (%) into one row of %, %.',
            g.n, g.officeid, to_char(g.dates, 'YYYY-MM'), g.amounts, total, why;
    END LOOP;

    FOR g IN
        SELECT t.op_expensesid, e.descriptions, t.officeid, t.dates,
               min(t.op_transationid) AS keep, sum(t.amounts) AS total, count(*) AS n,
               array_agg(t.op_transationid) AS ids
        FROM op_transation t
        JOIN op_expenses e ON e.op_expensesid = t.op_expensesid
        WHERE t.op_expensesid <> 1
        GROUP BY t.op_expensesid, e.descriptions, t.officeid, t.dates
        HAVING count(*) > 1
        ORDER BY t.officeid, t.dates, t.op_expensesid
    LOOP
        INSERT INTO change_history
            (workstation, action, kind, officeid, dates, row_key, old_amount, new_amount)
        SELECT 'schema upgrade', 'merge', 'upgrade', officeid, dates, trans_descrip, amounts,
               g.total
        FROM op_transation
        WHERE op_transationid = ANY (g.ids)
        ORDER BY op_transationid;
        UPDATE op_transation SET amounts = g.total WHERE op_transationid = g.keep;
        DELETE FROM op_transation WHERE op_transationid = ANY (g.ids) AND op_transationid <> g.keep;
        RAISE NOTICE 'Merged % expense rows of item % "%" of office %, % into one row of %.',
            g.n, g.op_expensesid, g.descriptions, g.officeid, to_char(g.dates, 'YYYY-MM'),
            g.total;
    END LOOP;
END
$merge$;

-- Log-in names differing only in letter case: the oldest account (lowest number) keeps its
-- name, each other one gets " (account N)" appended. Passwords stay as they are.
DO $usernames$
DECLARE
    r record;
    new_name text;
    attempt integer;
BEGIN
    FOR r IN
        SELECT end_userid, usernames, first_id, first_name
        FROM (SELECT end_userid, usernames,
                     first_value(end_userid) OVER w AS first_id,
                     first_value(usernames) OVER w AS first_name
              FROM end_user
              WINDOW w AS (PARTITION BY lower(usernames) ORDER BY end_userid)) AS named
        WHERE end_userid <> first_id
        ORDER BY end_userid
    LOOP
        new_name := format('%s (account %s)', r.usernames, r.end_userid);
        attempt := 1;
        WHILE EXISTS (SELECT 1 FROM end_user WHERE lower(usernames) = lower(new_name)) LOOP
            attempt := attempt + 1;
            new_name := format('%s (account %s, %s)', r.usernames, r.end_userid, attempt);
        END LOOP;
        UPDATE end_user SET usernames = new_name WHERE end_userid = r.end_userid;
        RAISE NOTICE 'Renamed the log-in of account % from "%" to "%", because account % is already called "%"; it logs in with the new name from now on.',
            r.end_userid, r.usernames, new_name, r.first_id, r.first_name;
    END LOOP;
END
$usernames$;

-- The rest is the current schema's definitions, without notices again.
DO $quiet$
BEGIN
    PERFORM set_config('client_min_messages', 'warning', true);
END
$quiet$;

-- Column types, NOT NULLs and defaults of the current tables. A type is changed only where it
-- differs, so nothing is rewritten on a database that has it already.
DO $columns$
DECLARE
    c record;
    have text;
BEGIN
    FOR c IN
        SELECT * FROM (VALUES
            ('offices', 'off_name', 'text', true, NULL),
            ('end_user', 'end_fname', 'text', true, $$''$$),
            ('end_user', 'end_lname', 'text', true, $$''$$),
            ('end_user', 'usernames', 'text', true, NULL),
            ('end_user', 'passwords', 'text', true, NULL),
            ('end_user', 'designation', 'text', true, $$''$$),
            ('end_user', 'officeid', 'integer', true, NULL),
            ('end_user', 'end_type', 'integer', false, NULL),
            ('end_user', 'status_up', 'integer', false, NULL),
            ('end_user', 'pid', 'integer', false, NULL),
            ('end_user', 'client_port', 'integer', false, NULL),
            ('end_user', 'workstation', 'text', false, NULL),
            ('end_user', 'login_at', 'timestamp without time zone', false, NULL),
            ('op_category', 'descriptions', 'character varying(80)', true, NULL),
            ('op_category', 'officeid', 'integer', true, NULL),
            ('op_category', 'end_userid', 'integer', false, NULL),
            ('op_collection', 'coll_descrip', 'character varying(80)', true, NULL),
            ('op_collection', 'amounts', 'numeric(18,2)', true, NULL),
            ('op_collection', 'officeid', 'integer', true, NULL),
            ('op_collection', 'end_userid', 'integer', false, NULL),
            ('op_collection', 'dates', 'date', true, NULL),
            ('op_collection', 'date_encode', 'timestamp without time zone', true, 'now()'),
            ('main_doc', 'main_descrip', 'text', true, NULL),
            ('main1_doc', 'main1_desc', 'text', true, NULL),
            ('main1_doc', 'main_docid', 'integer', true, NULL),
            ('main1_doc', 'status_desid', 'integer', true, '2'),
            ('main2_doc', 'main2_descrip', 'text', true, NULL),
            ('main2_doc', 'main_docid', 'integer', true, NULL),
            ('main2_doc', 'main1_docid', 'integer', true, NULL),
            ('op_expenses', 'descriptions', 'text', true, NULL),
            ('op_expenses', 'end_userid', 'integer', false, NULL),
            ('op_expenses', 'main_docid', 'integer', false, NULL),
            ('op_expenses', 'main1_docid', 'integer', true, '0'),
            ('op_expenses', 'main2_docid', 'integer', true, '0'),
            ('op_transation', 'trans_descrip', 'text', true, NULL),
            ('op_transation', 'amounts', 'numeric(18,2)', true, NULL),
            ('op_transation', 'officeid', 'integer', true, NULL),
            ('op_transation', 'end_userid', 'integer', false, NULL),
            ('op_transation', 'dates', 'date', true, NULL),
            ('op_transation', 'date_encode', 'timestamp without time zone', true, 'now()'),
            ('op_transation', 'op_expensesid', 'integer', true, NULL))
            AS c(tab, col, typ, not_null, dflt)
    LOOP
        SELECT format_type(atttypid, atttypmod) INTO have
        FROM pg_attribute
        WHERE attrelid = c.tab::regclass AND attname = c.col AND NOT attisdropped;
        IF have IS DISTINCT FROM c.typ THEN
            -- an assignment cast: a value that does not fit stops the upgrade, none is cut
            EXECUTE format('ALTER TABLE %I ALTER COLUMN %I TYPE %s', c.tab, c.col, c.typ);
        END IF;
        EXECUTE format('ALTER TABLE %I ALTER COLUMN %I %s NOT NULL', c.tab, c.col,
                       CASE WHEN c.not_null THEN 'SET' ELSE 'DROP' END);
        IF c.dflt IS NULL THEN
            EXECUTE format('ALTER TABLE %I ALTER COLUMN %I DROP DEFAULT', c.tab, c.col);
        ELSE
            EXECUTE format('ALTER TABLE %I ALTER COLUMN %I SET DEFAULT %s', c.tab, c.col, c.dflt);
        END IF;
    END LOOP;

    -- versions compare as versions
    IF (SELECT attcollation FROM pg_attribute
        WHERE attrelid = 'ops_update'::regclass AND attname = 'update_ver')
       IS DISTINCT FROM (SELECT oid FROM pg_collation
                         WHERE collname = 'version_order'
                           AND collnamespace = 'public'::regnamespace)
       OR (SELECT atttypid FROM pg_attribute
           WHERE attrelid = 'ops_update'::regclass AND attname = 'update_ver') <> 'text'::regtype
    THEN
        ALTER TABLE ops_update ALTER COLUMN update_ver TYPE text COLLATE version_order;
    END IF;
END
$columns$;

-- Foreign keys, added where missing (a database of an earlier schema has them already).
DO $foreign_keys$
DECLARE
    f record;
BEGIN
    FOR f IN
        SELECT * FROM (VALUES
            ('end_user', 'end_user_officeid_fkey', 'FOREIGN KEY (officeid) REFERENCES offices'),
            ('op_category', 'op_category_officeid_fkey',
             'FOREIGN KEY (officeid) REFERENCES offices'),
            ('op_category', 'op_category_end_userid_fkey',
             'FOREIGN KEY (end_userid) REFERENCES end_user'),
            ('op_collection', 'op_collection_officeid_fkey',
             'FOREIGN KEY (officeid) REFERENCES offices'),
            ('op_collection', 'op_collection_end_userid_fkey',
             'FOREIGN KEY (end_userid) REFERENCES end_user'),
            ('main1_doc', 'main1_doc_main_docid_fkey',
             'FOREIGN KEY (main_docid) REFERENCES main_doc'),
            ('main2_doc', 'main2_doc_main_docid_fkey',
             'FOREIGN KEY (main_docid) REFERENCES main_doc'),
            ('op_expenses', 'op_expenses_end_userid_fkey',
             'FOREIGN KEY (end_userid) REFERENCES end_user'),
            ('op_expenses', 'op_expenses_main_docid_fkey',
             'FOREIGN KEY (main_docid) REFERENCES main_doc'),
            ('op_transation', 'op_transation_officeid_fkey',
             'FOREIGN KEY (officeid) REFERENCES offices'),
            ('op_transation', 'op_transation_end_userid_fkey',
             'FOREIGN KEY (end_userid) REFERENCES end_user'),
            ('op_transation', 'op_transation_op_expensesid_fkey',
             'FOREIGN KEY (op_expensesid) REFERENCES op_expenses'))
            AS f(tab, name, def)
    LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_constraint
                       WHERE conrelid = f.tab::regclass AND conname = f.name) THEN
            EXECUTE format('ALTER TABLE %I ADD CONSTRAINT %I %s', f.tab, f.name, f.def);
        END IF;
    END LOOP;
END
$foreign_keys$;

-- The current indexes (all secondary indexes were dropped above).
-- The login finds an account by its exact name; the sign-up refuses names that differ only in
-- letter case, and this index keeps two racing sign-ups from both landing.
CREATE UNIQUE INDEX end_user_usernames_lower ON end_user (lower(usernames));
CREATE INDEX end_user_usernames ON end_user (usernames);
CREATE INDEX op_category_office ON op_category (officeid, descriptions);
-- per office and day / month (year tables, month sums, day lists)
CREATE INDEX op_collection_office_dates ON op_collection (officeid, dates) INCLUDE (amounts);
-- one amount per category of one office and day, and one "Monthly" amount per office and month
CREATE UNIQUE INDEX op_collection_office_descrip ON op_collection (officeid, coll_descrip, dates);
CREATE INDEX main1_doc_parent ON main1_doc (main_docid, status_desid);
CREATE INDEX main2_doc_parent ON main2_doc (main1_docid);
CREATE INDEX op_expenses_descriptions ON op_expenses (descriptions);
CREATE INDEX op_transation_office_dates ON op_transation (officeid, dates);
-- the roll-up keeps one Total Collection row per office and month
CREATE UNIQUE INDEX op_transation_total_collection ON op_transation (officeid, dates)
    WHERE op_expensesid = 1;
-- one amount per expense item, office and month
CREATE UNIQUE INDEX op_transation_item_month ON op_transation (op_expensesid, officeid, dates);
CREATE INDEX change_history_office_dates ON change_history (officeid, dates);

-- The month summaries, worked out again from the mended rows; the triggers made below keep
-- them from here on.
TRUNCATE op_collection_month, op_transation_month;
INSERT INTO op_collection_month (officeid, year, month, amounts, row_count, daily_row_count)
SELECT officeid, EXTRACT(year FROM dates)::integer, EXTRACT(month FROM dates)::integer,
       sum(amounts), count(*), count(*) FILTER (WHERE coll_descrip NOT ILIKE 'MONTHLY')
FROM op_collection
GROUP BY 1, 2, 3;
INSERT INTO op_transation_month
    (officeid, year, month, total_rows, collections, expense_rows, expenses)
SELECT officeid, EXTRACT(year FROM dates)::integer, EXTRACT(month FROM dates)::integer,
       count(*) FILTER (WHERE op_expensesid = 1),
       coalesce(sum(amounts) FILTER (WHERE op_expensesid = 1), 0),
       count(*) FILTER (WHERE op_expensesid <> 1),
       coalesce(sum(amounts) FILTER (WHERE op_expensesid <> 1), 0)
FROM op_transation
GROUP BY 1, 2, 3;

-- Functions of the summaries, the history and the closed months, as in db/schema.sql.

-- Adds one statement's changes to the summary as deltas: the new rows count in, the old rows
-- count out. Each office-month row is changed by an upsert that adds to the row's current value,
-- so concurrent writers never overwrite each other; the rows are taken in key order, so two
-- statements that change the same months lock them in the same order.
-- It runs with its owner's rights: the program's role reads the summary but cannot write it.
CREATE OR REPLACE FUNCTION op_collection_month_apply() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp SET jit = off AS $$
BEGIN
    IF TG_OP = 'TRUNCATE' THEN
        TRUNCATE op_collection_month;
    ELSIF TG_OP = 'INSERT' THEN
        INSERT INTO op_collection_month AS s
            (officeid, year, month, amounts, row_count, daily_row_count)
        SELECT officeid, EXTRACT(year FROM dates)::integer, EXTRACT(month FROM dates)::integer,
               sum(amounts), count(*), count(*) FILTER (WHERE coll_descrip NOT ILIKE 'MONTHLY')
        FROM new_rows
        GROUP BY 1, 2, 3
        ORDER BY 1, 2, 3
        ON CONFLICT (officeid, year, month) DO UPDATE
            SET amounts = s.amounts + excluded.amounts,
                row_count = s.row_count + excluded.row_count,
                daily_row_count = s.daily_row_count + excluded.daily_row_count;
    ELSIF TG_OP = 'DELETE' THEN
        INSERT INTO op_collection_month AS s
            (officeid, year, month, amounts, row_count, daily_row_count)
        SELECT officeid, EXTRACT(year FROM dates)::integer, EXTRACT(month FROM dates)::integer,
               -sum(amounts), -count(*),
               -count(*) FILTER (WHERE coll_descrip NOT ILIKE 'MONTHLY')
        FROM old_rows
        GROUP BY 1, 2, 3
        ORDER BY 1, 2, 3
        ON CONFLICT (officeid, year, month) DO UPDATE
            SET amounts = s.amounts + excluded.amounts,
                row_count = s.row_count + excluded.row_count,
                daily_row_count = s.daily_row_count + excluded.daily_row_count;
    ELSE
        INSERT INTO op_collection_month AS s
            (officeid, year, month, amounts, row_count, daily_row_count)
        SELECT officeid, y, m, sum(amounts), sum(n), sum(daily)
        FROM (SELECT officeid, EXTRACT(year FROM dates)::integer AS y,
                     EXTRACT(month FROM dates)::integer AS m, amounts, 1 AS n,
                     CASE WHEN coll_descrip NOT ILIKE 'MONTHLY' THEN 1 ELSE 0 END AS daily
              FROM new_rows
              UNION ALL
              SELECT officeid, EXTRACT(year FROM dates)::integer,
                     EXTRACT(month FROM dates)::integer, -amounts, -1,
                     CASE WHEN coll_descrip NOT ILIKE 'MONTHLY' THEN -1 ELSE 0 END
              FROM old_rows) AS changes
        GROUP BY officeid, y, m
        ORDER BY officeid, y, m
        ON CONFLICT (officeid, year, month) DO UPDATE
            SET amounts = s.amounts + excluded.amounts,
                row_count = s.row_count + excluded.row_count,
                daily_row_count = s.daily_row_count + excluded.daily_row_count;
    END IF;
    RETURN NULL;
END
$$;

-- The same delta upserts in key order as op_collection_month_apply: concurrent writers add to a
-- row, never overwrite it. Owner's rights: the program's role only reads the summary.
CREATE OR REPLACE FUNCTION op_transation_month_apply() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp SET jit = off AS $$
BEGIN
    IF TG_OP = 'TRUNCATE' THEN
        TRUNCATE op_transation_month;
    ELSIF TG_OP = 'INSERT' THEN
        INSERT INTO op_transation_month AS s
            (officeid, year, month, total_rows, collections, expense_rows, expenses)
        SELECT officeid, y, m,
               coalesce(sum(n) FILTER (WHERE total), 0),
               coalesce(sum(amounts) FILTER (WHERE total), 0),
               coalesce(sum(n) FILTER (WHERE NOT total), 0),
               coalesce(sum(amounts) FILTER (WHERE NOT total), 0)
        FROM (SELECT officeid, EXTRACT(year FROM dates)::integer AS y,
                     EXTRACT(month FROM dates)::integer AS m, op_expensesid = 1 AS total,
                     amounts, 1 AS n
              FROM new_rows) AS changes
        GROUP BY officeid, y, m
        ORDER BY officeid, y, m
        ON CONFLICT (officeid, year, month) DO UPDATE
            SET total_rows = s.total_rows + excluded.total_rows,
                collections = s.collections + excluded.collections,
                expense_rows = s.expense_rows + excluded.expense_rows,
                expenses = s.expenses + excluded.expenses;
    ELSIF TG_OP = 'DELETE' THEN
        INSERT INTO op_transation_month AS s
            (officeid, year, month, total_rows, collections, expense_rows, expenses)
        SELECT officeid, y, m,
               coalesce(sum(n) FILTER (WHERE total), 0),
               coalesce(sum(amounts) FILTER (WHERE total), 0),
               coalesce(sum(n) FILTER (WHERE NOT total), 0),
               coalesce(sum(amounts) FILTER (WHERE NOT total), 0)
        FROM (SELECT officeid, EXTRACT(year FROM dates)::integer AS y,
                     EXTRACT(month FROM dates)::integer AS m, op_expensesid = 1 AS total,
                     -amounts AS amounts, -1 AS n
              FROM old_rows) AS changes
        GROUP BY officeid, y, m
        ORDER BY officeid, y, m
        ON CONFLICT (officeid, year, month) DO UPDATE
            SET total_rows = s.total_rows + excluded.total_rows,
                collections = s.collections + excluded.collections,
                expense_rows = s.expense_rows + excluded.expense_rows,
                expenses = s.expenses + excluded.expenses;
    ELSE
        INSERT INTO op_transation_month AS s
            (officeid, year, month, total_rows, collections, expense_rows, expenses)
        SELECT officeid, y, m,
               coalesce(sum(n) FILTER (WHERE total), 0),
               coalesce(sum(amounts) FILTER (WHERE total), 0),
               coalesce(sum(n) FILTER (WHERE NOT total), 0),
               coalesce(sum(amounts) FILTER (WHERE NOT total), 0)
        FROM (SELECT officeid, EXTRACT(year FROM dates)::integer AS y,
                     EXTRACT(month FROM dates)::integer AS m, op_expensesid = 1 AS total,
                     amounts, 1 AS n
              FROM new_rows
              UNION ALL
              SELECT officeid, EXTRACT(year FROM dates)::integer AS y,
                     EXTRACT(month FROM dates)::integer AS m, op_expensesid = 1 AS total,
                     -amounts AS amounts, -1 AS n
              FROM old_rows) AS changes
        GROUP BY officeid, y, m
        ORDER BY officeid, y, m
        ON CONFLICT (officeid, year, month) DO UPDATE
            SET total_rows = s.total_rows + excluded.total_rows,
                collections = s.collections + excluded.collections,
                expense_rows = s.expense_rows + excluded.expense_rows,
                expenses = s.expenses + excluded.expenses;
    END IF;
    RETURN NULL;
END
$$;

-- The account and workstation of a change are settings of the server session that the program
-- sets at login (set_config('vestrel.user', ...) and 'vestrel.workstation'). A change made without them
-- (another client, a hand-written statement) is still recorded, with no account and the
-- client's application name and address as its workstation.
CREATE OR REPLACE FUNCTION vestrel_account() RETURNS integer
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    setting text := current_setting('vestrel.user', true);
BEGIN
    IF setting IS NULL OR setting !~ '^[0-9]{1,9}$' THEN
        RETURN NULL;
    END IF;
    RETURN (SELECT end_userid FROM end_user WHERE end_userid = setting::integer);
END
$$;

CREATE OR REPLACE FUNCTION vestrel_workstation() RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
    SELECT coalesce(nullif(left(current_setting('vestrel.workstation', true), 200), ''),
                    concat_ws(' ', nullif(current_setting('application_name'), ''),
                              host(inet_client_addr())));
$$;

-- Changes of one office-month and its closing are serialised: every write of a month's row
-- holds the month's lock shared until its transaction ends, closing and reopening hold it alone,
-- so a save either lands before the month is closed or sees it closed.
CREATE OR REPLACE FUNCTION closed_month_lock_key(office integer, day date) RETURNS bigint
LANGUAGE sql IMMUTABLE AS $$
    SELECT 7300000000000 + office::bigint * 1000000
           + EXTRACT(year FROM day)::bigint * 100 + EXTRACT(month FROM day)::bigint;
$$;

CREATE OR REPLACE FUNCTION closed_month_check(office integer, day date) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    PERFORM pg_advisory_xact_lock_shared(closed_month_lock_key(office, day));
    IF EXISTS (SELECT 1 FROM closed_month
               WHERE officeid = office AND month = date_trunc('month', day)::date) THEN
        RAISE EXCEPTION 'This month is closed for changes.'
            USING ERRCODE = 'VD001',
                  DETAIL = format('Office %s, %s.', office, to_char(day, 'FMMonth YYYY'));
    END IF;
END
$$;

-- Renaming a category or an expense item relabels its rows and changes no amount: that is let
-- through. Every other change of a closed month's row (amount, account, time stamp, key) is not.
CREATE OR REPLACE FUNCTION closed_month_refuse() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    IF TG_OP = 'UPDATE'
       AND (OLD.amounts, OLD.officeid, OLD.end_userid, OLD.dates, OLD.date_encode)
           IS NOT DISTINCT FROM (NEW.amounts, NEW.officeid, NEW.end_userid, NEW.dates,
                                 NEW.date_encode) THEN
        IF TG_TABLE_NAME = 'op_collection' THEN
            RETURN NEW;
        ELSIF OLD.op_expensesid = NEW.op_expensesid THEN
            RETURN NEW;
        END IF;
    END IF;
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        PERFORM closed_month_check(OLD.officeid, OLD.dates);
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        PERFORM closed_month_check(NEW.officeid, NEW.dates);
        RETURN NEW;
    END IF;
    RETURN OLD;
END
$$;

CREATE OR REPLACE FUNCTION change_history_record() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    r record;
    what text;
    key text;
BEGIN
    IF TG_OP = 'DELETE' THEN
        r := OLD;
    ELSE
        r := NEW;
    END IF;
    IF TG_OP = 'UPDATE' AND OLD.amounts IS NOT DISTINCT FROM NEW.amounts
       AND OLD.officeid = NEW.officeid AND OLD.dates = NEW.dates THEN
        RETURN NULL; -- a row rewritten with its own amount changes nothing
    END IF;
    IF TG_TABLE_NAME = 'op_collection' THEN
        what := 'collection';
        key := r.coll_descrip;
    ELSIF r.op_expensesid = 1 THEN
        what := 'total';
        key := r.trans_descrip;
    ELSE
        what := 'expense';
        key := r.trans_descrip;
    END IF;
    INSERT INTO change_history
        (end_userid, workstation, action, kind, officeid, dates, row_key, old_amount, new_amount)
    VALUES (vestrel_account(), vestrel_workstation(), lower(TG_OP), what, r.officeid, r.dates,
            key,
            CASE WHEN TG_OP = 'INSERT' THEN NULL ELSE OLD.amounts END,
            CASE WHEN TG_OP = 'DELETE' THEN NULL ELSE NEW.amounts END);
    RETURN NULL;
END
$$;

-- Closes (closing = true) or reopens an office-month. Only an account of office 5 may, and only
-- from the server session its login recorded; the account is the one the program set for the
-- transaction. Closing a closed month or reopening an open one changes nothing.
CREATE OR REPLACE FUNCTION set_month_closed(office integer, month_start date, closing boolean)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    account integer := vestrel_account();
    first_day date := date_trunc('month', month_start)::date;
    changed integer;
BEGIN
    IF account IS NULL OR NOT EXISTS (
           SELECT 1 FROM end_user
           WHERE end_userid = account AND officeid = 5 AND pid = pg_backend_pid()) THEN
        RAISE EXCEPTION 'Only a logged-in account of office 5 can close or reopen a month.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM offices WHERE officeid = office) THEN
        RAISE EXCEPTION 'There is no office %.', office USING ERRCODE = 'foreign_key_violation';
    END IF;
    PERFORM pg_advisory_xact_lock(closed_month_lock_key(office, first_day));
    IF closing THEN
        INSERT INTO closed_month (officeid, month, end_userid) VALUES (office, first_day, account)
            ON CONFLICT DO NOTHING;
    ELSE
        DELETE FROM closed_month WHERE officeid = office AND month = first_day;
    END IF;
    GET DIAGNOSTICS changed = ROW_COUNT;
    IF changed > 0 THEN
        INSERT INTO change_history (end_userid, workstation, action, kind, officeid, dates)
        VALUES (account, vestrel_workstation(), CASE WHEN closing THEN 'close' ELSE 'reopen' END,
                'month', office, first_day);
    END IF;
END
$$;

-- opview_office: one row per office and year in which the office has collection rows.
-- Each month column is the sum of every op_collection row of that office dated in the month,
-- daily rows and "Monthly" rows alike; a month without rows is NULL (shown empty). TOTAL is the
-- year's sum. Rows come ordered by office and year.
-- Read from the month summary: a few rows per year, in key order, whatever the office's history.
CREATE VIEW opview_office AS
SELECT year::double precision AS "YEAR",
       sum(amounts) FILTER (WHERE month = 1) AS "JAN",
       sum(amounts) FILTER (WHERE month = 2) AS "FEB",
       sum(amounts) FILTER (WHERE month = 3) AS "MAR",
       sum(amounts) FILTER (WHERE month = 4) AS "APR",
       sum(amounts) FILTER (WHERE month = 5) AS "MAY",
       sum(amounts) FILTER (WHERE month = 6) AS "JUN",
       sum(amounts) FILTER (WHERE month = 7) AS "JUL",
       sum(amounts) FILTER (WHERE month = 8) AS "AUG",
       sum(amounts) FILTER (WHERE month = 9) AS "SEP",
       sum(amounts) FILTER (WHERE month = 10) AS "OCT",
       sum(amounts) FILTER (WHERE month = 11) AS "NOV",
       sum(amounts) FILTER (WHERE month = 12) AS "DEC",
       sum(amounts) AS "TOTAL",
       officeid
FROM op_collection_month
WHERE row_count > 0
GROUP BY officeid, year
ORDER BY officeid, year;

-- expenses_office: one row per office and trans_descrip that has op_transation rows in the
-- server's current calendar year, with that year's amounts by month (NULL where a month has
-- none). The "Total Collection" row is listed too, first, so the year table shows each month's
-- collections above its expenses; the other descriptions follow in alphabetical order.
CREATE VIEW expenses_office AS
SELECT officeid,
       trans_descrip::text AS trans_descrip,
       sum(amounts) FILTER (WHERE month_of.m = 1) AS "JAN",
       sum(amounts) FILTER (WHERE month_of.m = 2) AS "FEB",
       sum(amounts) FILTER (WHERE month_of.m = 3) AS "MAR",
       sum(amounts) FILTER (WHERE month_of.m = 4) AS "APR",
       sum(amounts) FILTER (WHERE month_of.m = 5) AS "MAY",
       sum(amounts) FILTER (WHERE month_of.m = 6) AS "JUN",
       sum(amounts) FILTER (WHERE month_of.m = 7) AS "JUL",
       sum(amounts) FILTER (WHERE month_of.m = 8) AS "AUG",
       sum(amounts) FILTER (WHERE month_of.m = 9) AS "SEP",
       sum(amounts) FILTER (WHERE month_of.m = 10) AS "OCT",
       sum(amounts) FILTER (WHERE month_of.m = 11) AS "NOV",
       sum(amounts) FILTER (WHERE month_of.m = 12) AS "DEC"
FROM op_transation,
     -- the row's month, worked out once for the twelve columns (the OFFSET keeps the planner
     -- from copying the expression into each of them)
     LATERAL (SELECT EXTRACT(month FROM dates)::integer AS m OFFSET 0) AS month_of
WHERE dates >= date_trunc('year', now())::date
  AND dates < (date_trunc('year', now()) + interval '1 year')::date
GROUP BY officeid, trans_descrip
ORDER BY officeid, bool_and(op_expensesid = 1) DESC, trans_descrip;

-- zuvezizu_monthly: the income of office 4 by day, one row per day on which office 4 has daily
-- collection rows. The categories TABLES, ENT. VEGETABLES, LIGHT and C.R (matched without regard
-- to letter case) have their own columns; every other category is summed in OTHERS / WATER;
-- TOTAL is the day's sum of all of them. "Monthly" rows are a month's single amount, not a day's
-- income, and are left out. dates_day is the day of the month as printed ("1" to "31").
CREATE VIEW zuvezizu_monthly AS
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
FROM op_collection,
     -- the category's name in capitals, worked out once for the columns (the OFFSET keeps the
     -- planner from copying the expression into each of them)
     LATERAL (SELECT upper(coll_descrip) AS name OFFSET 0) AS u
WHERE officeid = 4 AND u.name <> 'MONTHLY'
GROUP BY dates
ORDER BY dates;

-- The triggers, last: from here on every change of a collection or expense row is kept in the
-- summaries, recorded in change_history and refused in a closed month.
CREATE TRIGGER op_collection_month_insert AFTER INSERT ON op_collection
    REFERENCING NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION op_collection_month_apply();
CREATE TRIGGER op_collection_month_update AFTER UPDATE ON op_collection
    REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION op_collection_month_apply();
CREATE TRIGGER op_collection_month_delete AFTER DELETE ON op_collection
    REFERENCING OLD TABLE AS old_rows
    FOR EACH STATEMENT EXECUTE FUNCTION op_collection_month_apply();
CREATE TRIGGER op_collection_month_truncate AFTER TRUNCATE ON op_collection
    FOR EACH STATEMENT EXECUTE FUNCTION op_collection_month_apply();
CREATE TRIGGER op_transation_month_insert AFTER INSERT ON op_transation
    REFERENCING NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION op_transation_month_apply();
CREATE TRIGGER op_transation_month_update AFTER UPDATE ON op_transation
    REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION op_transation_month_apply();
CREATE TRIGGER op_transation_month_delete AFTER DELETE ON op_transation
    REFERENCING OLD TABLE AS old_rows
    FOR EACH STATEMENT EXECUTE FUNCTION op_transation_month_apply();
CREATE TRIGGER op_transation_month_truncate AFTER TRUNCATE ON op_transation
    FOR EACH STATEMENT EXECUTE FUNCTION op_transation_month_apply();
CREATE TRIGGER op_collection_closed_month BEFORE INSERT OR UPDATE OR DELETE ON op_collection
    FOR EACH ROW EXECUTE FUNCTION closed_month_refuse();
CREATE TRIGGER op_transation_closed_month BEFORE INSERT OR UPDATE OR DELETE ON op_transation
    FOR EACH ROW EXECUTE FUNCTION closed_month_refuse();
CREATE TRIGGER op_collection_history AFTER INSERT OR UPDATE OR DELETE ON op_collection
    FOR EACH ROW EXECUTE FUNCTION change_history_record();
CREATE TRIGGER op_transation_history AFTER INSERT OR UPDATE OR DELETE ON op_transation
    FOR EACH ROW EXECUTE FUNCTION change_history_record();
DO $restore$
BEGIN
    PERFORM set_config('client_min_messages', current_setting('vestrel.upgrade_messages'), true);
END
$restore$;
