-- 0002 account_roles: every account becomes a PostgreSQL role of its own whose password the
-- server checks; the workstations keep only a sign-in role; offices are kept apart by row-level
-- security; the history and the month closing take the account from the server's identity.
--
-- Plain SQL, applied as one statement string inside the upgrade's transaction, by a superuser.
-- Every step checks what is already there, so it runs on a database of version 1 and on one that
-- already has this shape, and a second run changes nothing.
--
-- Roles (names derived from the database's site key, never typed):
--   vd_<key>_signin    logs in from every workstation; reads the office list and the update
--                      information, asks for an account (vestrel_sign_up)
--   vd_<key>_clerk     group of every active account
--   vd_<key>_central   group of the active accounts of office 5
--   vd_<key>_approver  group of the active accounts of office 5 with account type 1
--   vd_<key>_<hash>    one per account (vestrel_login_role of its log-in name)
--   vestrel_admin      owns everything; never logs in
--
-- Order:
--   1. (quiet) the site key, the functions, the new columns of end_user.
--   2. every account gets its role, each special case said in a NOTICE; the stored passwords go.
--   3. (quiet) row-level security, the triggers, the views; vestrel_apply_rights() last.

DO $quiet$
BEGIN
    PERFORM set_config('vestrel.upgrade_messages', current_setting('client_min_messages'), true);
    PERFORM set_config('client_min_messages', 'warning', true);
END
$quiet$;

-- vestrel_site: the key this database's role names are made from. One row, made once at random;
-- two databases on one server never get the same key (a key whose roles exist is not taken).
CREATE TABLE IF NOT EXISTS vestrel_site (
    site_key text PRIMARY KEY CHECK (site_key ~ '^[a-z0-9]{8}$')
);
CREATE UNIQUE INDEX IF NOT EXISTS vestrel_site_one_row ON vestrel_site ((true));

-- A key that no role of this server uses yet.
CREATE OR REPLACE FUNCTION vestrel_fresh_site_key() RETURNS text
LANGUAGE plpgsql VOLATILE SET search_path = public, pg_temp AS $$
DECLARE
    letters constant text := 'abcdefghijklmnopqrstuvwxyz0123456789';
    key text;
BEGIN
    LOOP
        key := '';
        FOR i IN 1..8 LOOP
            key := key || substr(letters, 1 + floor(random() * 36)::integer, 1);
        END LOOP;
        EXIT WHEN NOT EXISTS (SELECT 1 FROM pg_roles
                              WHERE rolname LIKE 'vd\_' || key || '\_%');
    END LOOP;
    RETURN key;
END
$$;

INSERT INTO vestrel_site (site_key)
SELECT vestrel_fresh_site_key() WHERE NOT EXISTS (SELECT 1 FROM vestrel_site);

-- The start of every role name of this database: 'vd_' and the site key.
CREATE OR REPLACE FUNCTION vestrel_role_prefix() RETURNS text
LANGUAGE sql STABLE SET search_path = public, pg_temp AS $$
    SELECT 'vd_' || site_key FROM vestrel_site;
$$;

-- The role of the account with this log-in name, exactly as typed. Says nothing about whether
-- such an account exists.
CREATE OR REPLACE FUNCTION vestrel_login_role(login text) RETURNS text
LANGUAGE sql STABLE SET search_path = public, pg_temp AS $$
    SELECT vestrel_role_prefix() || '_'
           || left(encode(sha256(convert_to(login, 'UTF8')), 'hex'), 24);
$$;

-- A password as the program sends it: a SCRAM-SHA-256 verifier, never the password's text.
CREATE OR REPLACE FUNCTION vestrel_is_verifier(verifier text) RETURNS boolean
LANGUAGE sql IMMUTABLE SET search_path = public, pg_temp AS $$
    SELECT coalesce(verifier ~ '^SCRAM-SHA-256\$[0-9]+:[A-Za-z0-9+/]+=*\$[A-Za-z0-9+/]+=*:[A-Za-z0-9+/]+=*$',
                    false);
$$;

-- A superuser, or vestrel_admin (a superuser under SET ROLE).
CREATE OR REPLACE FUNCTION vestrel_is_administrator() RETURNS boolean
LANGUAGE sql STABLE SET search_path = public, pg_temp AS $$
    SELECT coalesce((SELECT rolsuper FROM pg_roles WHERE rolname = current_user), false)
           OR current_user = 'vestrel_admin';
$$;

ALTER TABLE end_user ADD COLUMN IF NOT EXISTS rolname text UNIQUE;
ALTER TABLE end_user ADD COLUMN IF NOT EXISTS account_state text NOT NULL DEFAULT 'pending'
    CHECK (account_state IN ('pending', 'active', 'refused', 'disabled'));
ALTER TABLE end_user ADD COLUMN IF NOT EXISTS must_change_password boolean NOT NULL DEFAULT false;

-- The account of this server session: the active account whose role logged in. Nothing the
-- client sets can change it.
CREATE OR REPLACE FUNCTION vestrel_account() RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
    SELECT end_userid FROM end_user
    WHERE rolname = session_user::text AND account_state = 'active';
$$;

-- The office of that account (NULL for any other session).
CREATE OR REPLACE FUNCTION vestrel_office() RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
    SELECT officeid FROM end_user
    WHERE rolname = session_user::text AND account_state = 'active';
$$;

-- Makes an account's role, or puts a leftover one of this site right: no log-in until
-- vestrel_sync_account_role says so, at most 3 sessions, the program's time limits, and the
-- password given (a verifier, or text that the server hashes; NULL: none).
CREATE OR REPLACE FUNCTION vestrel_make_account_role(role_name text, password text)
RETURNS void
LANGUAGE plpgsql SET search_path = public, pg_temp AS $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = role_name) THEN
        EXECUTE format('CREATE ROLE %I NOLOGIN INHERIT CONNECTION LIMIT 3', role_name);
    ELSE
        EXECUTE format('ALTER ROLE %I NOLOGIN INHERIT CONNECTION LIMIT 3', role_name);
    END IF;
    EXECUTE format('ALTER ROLE %I PASSWORD %L', role_name, password);
    EXECUTE format('ALTER ROLE %I SET lock_timeout = %L', role_name, '5s');
    EXECUTE format('ALTER ROLE %I SET statement_timeout = %L', role_name, '30s');
END
$$;

-- Puts an account's role in line with its row: an active account logs in and belongs to the
-- clerk group, to the central group in office 5, and to the approver group in office 5 with
-- account type 1; any other account neither logs in nor belongs to any role. Nobody belongs to
-- an account's role.
CREATE OR REPLACE FUNCTION vestrel_sync_account_role(account integer) RETURNS void
LANGUAGE plpgsql SET search_path = public, pg_temp AS $$
DECLARE
    u record;
    prefix constant text := vestrel_role_prefix();
    wanted text[] := '{}';
    m record;
    grp text;
BEGIN
    SELECT e.rolname, e.account_state, e.officeid, e.end_type INTO u
    FROM end_user e WHERE e.end_userid = account;
    IF NOT FOUND OR u.rolname IS NULL
       OR NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = u.rolname) THEN
        RETURN;
    END IF;
    IF u.account_state = 'active' THEN
        wanted := ARRAY[prefix || '_clerk'];
        IF u.officeid = 5 THEN
            wanted := wanted || (prefix || '_central');
            IF u.end_type = 1 THEN
                wanted := wanted || (prefix || '_approver');
            END IF;
        END IF;
    END IF;
    EXECUTE format('ALTER ROLE %I %s', u.rolname,
                   CASE WHEN u.account_state = 'active' THEN 'LOGIN' ELSE 'NOLOGIN' END);
    FOR m IN
        SELECT g.rolname AS granted, r.rolname AS member
        FROM pg_auth_members a
        JOIN pg_roles g ON g.oid = a.roleid
        JOIN pg_roles r ON r.oid = a.member
        WHERE (r.rolname = u.rolname AND g.rolname <> ALL (wanted)) OR g.rolname = u.rolname
    LOOP
        EXECUTE format('REVOKE %I FROM %I', m.granted, m.member);
    END LOOP;
    FOREACH grp IN ARRAY wanted LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_auth_members a
                       JOIN pg_roles g ON g.oid = a.roleid
                       JOIN pg_roles r ON r.oid = a.member
                       WHERE g.rolname = grp AND r.rolname = u.rolname) THEN
            EXECUTE format('GRANT %I TO %I', grp, u.rolname);
        END IF;
    END LOOP;
END
$$;

-- The site's roles (the sign-in role, the three groups), made if missing.
CREATE OR REPLACE FUNCTION vestrel_make_site_roles() RETURNS void
LANGUAGE plpgsql SET search_path = public, pg_temp AS $$
DECLARE
    prefix constant text := vestrel_role_prefix();
    r text;
BEGIN
    FOREACH r IN ARRAY ARRAY[prefix || '_signin', prefix || '_clerk', prefix || '_central',
                             prefix || '_approver'] LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = r) THEN
            EXECUTE format('CREATE ROLE %I NOLOGIN', r);
        END IF;
    END LOOP;
END
$$;

-- Every account gets its role. A password stored as text becomes the role's password (the
-- server keeps only its SCRAM verifier); an Argon2 hash cannot be checked by the server, so that
-- account, and one without a password, waits for an approver to reset it.
DO $accounts$
BEGIN
    PERFORM set_config('client_min_messages', current_setting('vestrel.upgrade_messages'), true);
END
$accounts$;

DO $accounts$
DECLARE
    has_passwords constant boolean := EXISTS (
        SELECT 1 FROM pg_attribute
        WHERE attrelid = 'end_user'::regclass AND attname = 'passwords' AND NOT attisdropped);
    u record;
    login text;
    attempt integer;
    role_name text;
    made integer := 0;
    kept integer := 0;
BEGIN
    PERFORM vestrel_make_site_roles();
    PERFORM set_config('password_encryption', 'scram-sha-256', true);
    FOR u IN EXECUTE format(
        'SELECT end_userid, usernames, %s AS secret FROM end_user WHERE rolname IS NULL '
        'ORDER BY end_userid',
        CASE WHEN has_passwords THEN 'passwords' ELSE 'NULL::text' END)
    LOOP
        login := u.usernames;
        IF btrim(login) = '' THEN
            login := format('account %s', u.end_userid);
            attempt := 1;
            WHILE EXISTS (SELECT 1 FROM end_user WHERE lower(usernames) = lower(login)) LOOP
                attempt := attempt + 1;
                login := format('account %s, %s', u.end_userid, attempt);
            END LOOP;
            UPDATE end_user SET usernames = login WHERE end_userid = u.end_userid;
            RAISE NOTICE 'Gave account %, whose log-in name was blank, the log-in "%".',
                u.end_userid, login;
        END IF;
        role_name := vestrel_login_role(login);
        PERFORM vestrel_make_account_role(role_name, NULL);
        UPDATE end_user SET rolname = role_name, account_state = 'active'
        WHERE end_userid = u.end_userid;
        IF u.secret LIKE '$argon2%' THEN
            UPDATE end_user SET must_change_password = true WHERE end_userid = u.end_userid;
            RAISE NOTICE 'Account % "%" had its password only as an Argon2 hash, which the server cannot check: it logs in once an approver resets its password.',
                u.end_userid, login;
        ELSIF coalesce(u.secret, '') = '' THEN
            UPDATE end_user SET must_change_password = true WHERE end_userid = u.end_userid;
            RAISE NOTICE 'Account % "%" had no password: it logs in once an approver sets one.',
                u.end_userid, login;
        ELSIF u.secret ~ '^(md5[0-9a-f]{32}|SCRAM-SHA-256\$.*)$' THEN
            UPDATE end_user SET must_change_password = true WHERE end_userid = u.end_userid;
            RAISE NOTICE 'Account % "%" had a password that reads like a password hash, so it was not taken over: it logs in once an approver resets its password.',
                u.end_userid, login;
        ELSIF u.secret IS NOT NULL THEN
            EXECUTE format('ALTER ROLE %I PASSWORD %L', role_name, u.secret);
            kept := kept + 1;
        END IF;
        PERFORM vestrel_sync_account_role(u.end_userid);
        made := made + 1;
    END LOOP;
    IF made > 0 THEN
        RAISE NOTICE 'Made a log-in role of its own for each of the % accounts; % of them log in with the password they had.',
            made, kept;
    END IF;
    IF has_passwords THEN
        ALTER TABLE end_user DROP COLUMN passwords;
        -- written anew, so the table keeps no copy of the passwords in its old row versions
        CLUSTER end_user USING end_user_pkey;
        ALTER TABLE end_user SET WITHOUT CLUSTER;
        IF made > 0 THEN
            RAISE NOTICE 'Removed the stored passwords from the accounts table; the server alone checks passwords now.';
        END IF;
    END IF;
END
$accounts$;

DO $quiet$
BEGIN
    PERFORM set_config('client_min_messages', 'warning', true);
END
$quiet$;

-- Functions of the sign-in role, the accounts, the approvers and the administrator.

-- The sign-up request: a pending account and its role, which cannot log in until an approver
-- approves it. The password reaches the server only as a SCRAM verifier.
CREATE OR REPLACE FUNCTION vestrel_sign_up(first_name text, last_name text, login text,
    designation text, office integer, verifier text)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    account integer;
BEGIN
    IF coalesce(btrim(first_name), '') = '' OR coalesce(btrim(last_name), '') = ''
       OR coalesce(btrim(login), '') = '' THEN
        RAISE EXCEPTION 'First name, last name and log-in name must be given.'
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    IF length(login) > 100 THEN
        RAISE EXCEPTION 'A log-in name has at most 100 characters.'
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    IF NOT vestrel_is_verifier(verifier) THEN
        RAISE EXCEPTION 'The password must reach the server as a SCRAM-SHA-256 verifier.'
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    IF office IS NULL OR NOT EXISTS (SELECT 1 FROM offices o WHERE o.officeid = office) THEN
        RAISE EXCEPTION 'There is no office %.', office USING ERRCODE = 'foreign_key_violation';
    END IF;
    IF EXISTS (SELECT 1 FROM end_user u WHERE lower(u.usernames) = lower(login)) THEN
        RAISE EXCEPTION 'This log-in name is taken.' USING ERRCODE = 'unique_violation';
    END IF;
    BEGIN
        INSERT INTO end_user (end_fname, end_lname, usernames, designation, officeid, rolname,
                              account_state)
        VALUES (first_name, last_name, login, coalesce(vestrel_sign_up.designation, ''), office,
                vestrel_login_role(login), 'pending')
        RETURNING end_userid INTO account;
    EXCEPTION WHEN unique_violation THEN
        -- a sign-up of the same name that landed meanwhile
        RAISE EXCEPTION 'This log-in name is taken.' USING ERRCODE = 'unique_violation';
    END;
    PERFORM vestrel_make_account_role(vestrel_login_role(login), verifier);
    -- (a leftover role of that name keeps no group)
    PERFORM vestrel_sync_account_role(account);
    INSERT INTO change_history (end_userid, workstation, action, kind, officeid, dates, row_key)
    VALUES (account, vestrel_workstation(), 'request', 'account', office, current_date, login);
END
$$;

-- Whether an account has this log-in name in any letter case.
CREATE OR REPLACE FUNCTION vestrel_login_taken(login text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
    SELECT EXISTS (SELECT 1 FROM end_user WHERE lower(usernames) = lower(login));
$$;

-- Why the role of this log-in name may not log in: 'pending', 'refused' or 'disabled'; NULL for
-- an active account or no account. (The server says a role may not log in only after its
-- password was right.)
CREATE OR REPLACE FUNCTION vestrel_account_state(login text) RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
    SELECT u.account_state
    FROM end_user u
    JOIN pg_roles r ON r.rolname = u.rolname
    WHERE u.rolname = vestrel_login_role(login) AND u.account_state <> 'active'
      AND NOT r.rolcanlogin;
$$;

-- The one-session rule. Two logins of one account take turns on its row, so exactly one of them
-- finds the account free. The recorded session, if it is another live session of the account:
-- used within idle_minutes 'taken', else ended 'ended' (with 0 every other session counts as
-- idle); otherwise this session is recorded: 'free'.
CREATE OR REPLACE FUNCTION vestrel_record_login(workstation text, idle_minutes integer)
RETURNS TABLE (verdict text, holder_workstation text, holder_since timestamp)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    account constant integer := vestrel_account();
    idle constant integer := greatest(coalesce(idle_minutes, 60), 0);
    mine record;
    used timestamptz;
BEGIN
    IF account IS NULL THEN
        RAISE EXCEPTION 'Only an active account records its session.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    SELECT u.pid, u.workstation, u.login_at INTO mine
    FROM end_user u WHERE u.end_userid = account FOR NO KEY UPDATE;
    IF mine.pid IS NOT NULL AND mine.pid <> pg_backend_pid() THEN
        -- the sessions as they are now, not as this transaction first saw them
        PERFORM pg_stat_clear_snapshot();
        SELECT a.state_change INTO used
        FROM pg_stat_activity a WHERE a.pid = mine.pid AND a.usename = session_user;
        IF FOUND THEN
            IF used IS NULL OR used > now() - make_interval(mins => idle) THEN
                RETURN QUERY SELECT 'taken'::text, mine.workstation, mine.login_at;
                RETURN;
            END IF;
            PERFORM pg_terminate_backend(mine.pid, 5000);
            RETURN QUERY SELECT 'ended'::text, mine.workstation, mine.login_at;
            RETURN;
        END IF;
    END IF;
    UPDATE end_user u
    SET status_up = 1, pid = pg_backend_pid(), client_port = coalesce(inet_client_port(), -1),
        workstation = left(vestrel_record_login.workstation, 200), login_at = now()
    WHERE u.end_userid = account;
    RETURN QUERY SELECT 'free'::text, NULL::text, NULL::timestamp;
END
$$;

-- After a reconnect: this session becomes the account's recorded one if the account still
-- records the lost one (which is ended if the server still has it).
CREATE OR REPLACE FUNCTION vestrel_follow_session(lost_pid integer) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    account constant integer := vestrel_account();
    recorded integer;
BEGIN
    IF account IS NULL THEN
        RAISE EXCEPTION 'Only an active account records its session.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    SELECT u.pid INTO recorded FROM end_user u WHERE u.end_userid = account FOR NO KEY UPDATE;
    IF lost_pid IS NULL OR recorded IS DISTINCT FROM lost_pid THEN
        RETURN false;
    END IF;
    IF lost_pid <> pg_backend_pid() THEN
        PERFORM pg_stat_clear_snapshot();
        PERFORM pg_terminate_backend(a.pid, 5000)
        FROM pg_stat_activity a WHERE a.pid = lost_pid AND a.usename = session_user;
    END IF;
    UPDATE end_user u
    SET status_up = 1, pid = pg_backend_pid(), client_port = coalesce(inet_client_port(), -1)
    WHERE u.end_userid = account;
    RETURN true;
END
$$;

-- An account's new password, as a verifier; the account no longer has to change it.
CREATE OR REPLACE FUNCTION vestrel_change_password(verifier text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    account constant integer := vestrel_account();
    u record;
BEGIN
    IF account IS NULL THEN
        RAISE EXCEPTION 'Only an active account changes its password.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF NOT vestrel_is_verifier(verifier) THEN
        RAISE EXCEPTION 'The password must reach the server as a SCRAM-SHA-256 verifier.'
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    SELECT e.rolname, e.usernames, e.officeid INTO u
    FROM end_user e WHERE e.end_userid = account FOR NO KEY UPDATE;
    EXECUTE format('ALTER ROLE %I PASSWORD %L', u.rolname, verifier);
    UPDATE end_user SET must_change_password = false WHERE end_userid = account;
    INSERT INTO change_history (end_userid, workstation, action, kind, officeid, dates, row_key)
    VALUES (account, vestrel_workstation(), 'password', 'account', u.officeid, current_date,
            u.usernames);
END
$$;

-- The roll-up's lock of an office-month, held to the end of the caller's transaction: the key
-- (office, year * 100 + month) that the roll-up has always used. An account locks its own
-- office's months; an account of office 5 any office's.
CREATE OR REPLACE FUNCTION vestrel_lock_month(office integer, month date) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    mine constant integer := vestrel_office();
BEGIN
    IF mine IS NULL THEN
        RAISE EXCEPTION 'Only an active account locks a month.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF office IS NULL OR month IS NULL THEN
        RAISE EXCEPTION 'The office and the month must be given.'
            USING ERRCODE = 'null_value_not_allowed';
    END IF;
    IF office <> mine AND mine <> 5 THEN
        RAISE EXCEPTION 'An account locks only the months of its own office.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    PERFORM pg_advisory_xact_lock(office, EXTRACT(year FROM month)::integer * 100
                                          + EXTRACT(month FROM month)::integer);
END
$$;

-- The lock under which an office's categories are added and renamed (the duplicate test and the
-- write), held to the end of the caller's transaction; an account locks its own office's.
CREATE OR REPLACE FUNCTION vestrel_lock_categories(office integer) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    mine constant integer := vestrel_office();
BEGIN
    IF mine IS NULL THEN
        RAISE EXCEPTION 'Only an active account locks categories.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF office IS NULL THEN
        RAISE EXCEPTION 'The office must be given.' USING ERRCODE = 'null_value_not_allowed';
    END IF;
    IF office <> mine THEN
        RAISE EXCEPTION 'An account locks only the categories of its own office.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    PERFORM pg_advisory_xact_lock(hashtext('op_category'), office);
END
$$;

-- The lock under which the expense items are added, classified and deleted, held to the end of
-- the caller's transaction; only office 5 changes them.
CREATE OR REPLACE FUNCTION vestrel_lock_expense_items() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    IF vestrel_office() IS DISTINCT FROM 5 THEN
        RAISE EXCEPTION 'Only an account of office 5 changes the expense items.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    PERFORM pg_advisory_xact_lock(hashtext('op_expenses'));
END
$$;

-- Renaming an expense item relabels its amounts in every office, which no office-5 account may
-- otherwise write: only the description of the item's rows changes, never an amount or office.
CREATE OR REPLACE FUNCTION vestrel_relabel_expense_rows(item integer, description text)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    IF vestrel_office() IS DISTINCT FROM 5 THEN
        RAISE EXCEPTION 'Only an account of office 5 changes the expense items.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF item IS NULL OR item = 1 OR coalesce(description, '') = '' THEN
        RAISE EXCEPTION 'Not an expense item and its new description.'
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    UPDATE op_transation SET trans_descrip = description
    WHERE op_expensesid = item AND trans_descrip IS DISTINCT FROM description;
END
$$;

-- The approver calling, or an error: an active account of office 5 with account type 1 that is
-- itself (not through another role) a member of the approver group.
CREATE OR REPLACE FUNCTION vestrel_require_approver() RETURNS integer
LANGUAGE plpgsql STABLE SET search_path = public, pg_temp AS $$
DECLARE
    account constant integer := vestrel_account();
BEGIN
    IF account IS NULL
       OR NOT EXISTS (SELECT 1 FROM end_user
                      WHERE end_userid = account AND officeid = 5 AND end_type = 1)
       OR NOT EXISTS (SELECT 1 FROM pg_auth_members a
                      JOIN pg_roles g ON g.oid = a.roleid
                      JOIN pg_roles r ON r.oid = a.member
                      WHERE g.rolname = vestrel_role_prefix() || '_approver'
                        AND r.rolname = session_user) THEN
        RAISE EXCEPTION 'Only an approver decides on accounts.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    RETURN account;
END
$$;

-- The account an approver acts on, locked; an approver does not act on their own account.
CREATE OR REPLACE FUNCTION vestrel_target_account(account integer, approver integer)
RETURNS end_user
LANGUAGE plpgsql SET search_path = public, pg_temp AS $$
DECLARE
    target end_user;
BEGIN
    SELECT * INTO target FROM end_user WHERE end_userid = account FOR NO KEY UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'There is no account %.', account USING ERRCODE = 'no_data_found';
    END IF;
    IF account = approver THEN
        RAISE EXCEPTION 'An approver cannot disable, move or reset their own account.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    RETURN target;
END
$$;

-- A decision on an account, in the history: the deciding account, the account's office and
-- log-in name.
CREATE OR REPLACE FUNCTION vestrel_record_decision(action text, target end_user,
    decided_by integer)
RETURNS void
LANGUAGE sql SET search_path = public, pg_temp AS $$
    INSERT INTO change_history (end_userid, workstation, action, kind, officeid, dates, row_key)
    VALUES (decided_by, vestrel_workstation(), action, 'account', target.officeid, current_date,
            target.usernames);
$$;

-- The accounts an approver sees: every account, or only the pending requests.
CREATE OR REPLACE FUNCTION vestrel_account_list(pending_only boolean)
RETURNS TABLE (end_userid integer, full_name text, usernames text, designation text,
               officeid integer, off_name text, account_state text, requested_at timestamp)
LANGUAGE sql STABLE SET search_path = public, pg_temp AS $$
    SELECT u.end_userid, concat(u.end_fname, ' ', u.end_lname), u.usernames, u.designation,
           u.officeid, o.off_name, u.account_state,
           (SELECT min(h.changed_at) FROM change_history h
            WHERE h.kind = 'account' AND h.action = 'request' AND h.row_key = u.usernames)
    FROM end_user u
    JOIN offices o ON o.officeid = u.officeid
    WHERE NOT pending_only OR u.account_state = 'pending'
    ORDER BY u.end_userid;
$$;

CREATE OR REPLACE FUNCTION vestrel_pending_accounts()
RETURNS TABLE (end_userid integer, full_name text, usernames text, designation text,
               officeid integer, off_name text, account_state text, requested_at timestamp)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    PERFORM vestrel_require_approver();
    RETURN QUERY SELECT * FROM vestrel_account_list(true);
END
$$;

CREATE OR REPLACE FUNCTION vestrel_accounts()
RETURNS TABLE (end_userid integer, full_name text, usernames text, designation text,
               officeid integer, off_name text, account_state text, requested_at timestamp)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    PERFORM vestrel_require_approver();
    RETURN QUERY SELECT * FROM vestrel_account_list(false);
END
$$;

-- Approves (the account logs in from now on) or refuses a pending request.
CREATE OR REPLACE FUNCTION vestrel_decide_request(account integer, approve boolean)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    approver constant integer := vestrel_require_approver();
    target end_user;
BEGIN
    IF approve IS NULL THEN
        RAISE EXCEPTION 'Say whether the request is approved.'
            USING ERRCODE = 'null_value_not_allowed';
    END IF;
    target := vestrel_target_account(account, approver);
    IF target.account_state <> 'pending' THEN
        RAISE EXCEPTION 'Account % is not waiting for a decision.', account
            USING ERRCODE = 'object_not_in_prerequisite_state';
    END IF;
    UPDATE end_user SET account_state = CASE WHEN approve THEN 'active' ELSE 'refused' END
    WHERE end_userid = account;
    PERFORM vestrel_sync_account_role(account);
    PERFORM vestrel_record_decision(CASE WHEN approve THEN 'approve' ELSE 'refuse' END, target,
                                    approver);
END
$$;

-- Disables an active account (its sessions end, it no longer logs in) or enables a disabled one.
CREATE OR REPLACE FUNCTION vestrel_set_account_enabled(account integer, enabled boolean)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    approver constant integer := vestrel_require_approver();
    target end_user;
    wanted constant text := CASE WHEN enabled THEN 'active' ELSE 'disabled' END;
BEGIN
    IF enabled IS NULL THEN
        RAISE EXCEPTION 'Say whether the account is enabled.'
            USING ERRCODE = 'null_value_not_allowed';
    END IF;
    target := vestrel_target_account(account, approver);
    IF target.account_state NOT IN ('active', 'disabled') THEN
        RAISE EXCEPTION 'Account % is % and cannot be enabled or disabled.', account,
            target.account_state
            USING ERRCODE = 'object_not_in_prerequisite_state';
    END IF;
    IF target.account_state = wanted THEN
        RETURN;
    END IF;
    UPDATE end_user SET account_state = wanted WHERE end_userid = account;
    PERFORM vestrel_sync_account_role(account);
    IF NOT enabled THEN
        PERFORM pg_terminate_backend(a.pid, 5000)
        FROM pg_stat_activity a WHERE a.usename = target.rolname;
    END IF;
    PERFORM vestrel_record_decision(CASE WHEN enabled THEN 'enable' ELSE 'disable' END, target,
                                    approver);
END
$$;

-- A new password for another account (as a verifier), which that account must change at its
-- next login.
CREATE OR REPLACE FUNCTION vestrel_reset_password(account integer, verifier text)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    approver constant integer := vestrel_require_approver();
    target end_user;
BEGIN
    IF NOT vestrel_is_verifier(verifier) THEN
        RAISE EXCEPTION 'The password must reach the server as a SCRAM-SHA-256 verifier.'
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    target := vestrel_target_account(account, approver);
    IF target.account_state NOT IN ('active', 'disabled') THEN
        RAISE EXCEPTION 'Account % is %: only an approved account gets a new password.',
            account, target.account_state
            USING ERRCODE = 'object_not_in_prerequisite_state';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = target.rolname) THEN
        PERFORM vestrel_make_account_role(target.rolname, verifier);
    ELSE
        EXECUTE format('ALTER ROLE %I PASSWORD %L', target.rolname, verifier);
    END IF;
    UPDATE end_user SET must_change_password = true WHERE end_userid = account;
    PERFORM vestrel_sync_account_role(account);
    PERFORM vestrel_record_decision('reset', target, approver);
END
$$;

-- Moves another account to an office; its central and approver groups follow.
CREATE OR REPLACE FUNCTION vestrel_move_account(account integer, office integer)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    approver constant integer := vestrel_require_approver();
    target end_user;
BEGIN
    IF office IS NULL OR NOT EXISTS (SELECT 1 FROM offices o WHERE o.officeid = office) THEN
        RAISE EXCEPTION 'There is no office %.', office USING ERRCODE = 'foreign_key_violation';
    END IF;
    target := vestrel_target_account(account, approver);
    IF target.officeid = office THEN
        RETURN;
    END IF;
    UPDATE end_user SET officeid = office WHERE end_userid = account;
    PERFORM vestrel_sync_account_role(account);
    target.officeid := office;
    PERFORM vestrel_record_decision('move', target, approver);
END
$$;

-- The administrator's account: active at once, with its role and groups. The password is a
-- SCRAM verifier, or text that the server hashes (never kept as text).
CREATE OR REPLACE FUNCTION vestrel_create_account(login text, first_name text, last_name text,
    designation text, office integer, end_type integer, password text,
    account_id integer DEFAULT NULL)
RETURNS integer
LANGUAGE plpgsql SET search_path = public, pg_temp SET password_encryption = 'scram-sha-256'
AS $$
DECLARE
    account integer;
BEGIN
    IF NOT vestrel_is_administrator() THEN
        RAISE EXCEPTION 'Only the administrator creates accounts this way.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF coalesce(btrim(login), '') = '' OR length(login) > 100 THEN
        RAISE EXCEPTION 'A log-in name has 1 to 100 characters.'
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    IF coalesce(password, '') = '' OR password ~ '^md5[0-9a-f]{32}$'
       OR (password LIKE 'SCRAM-SHA-256$%' AND NOT vestrel_is_verifier(password)) THEN
        RAISE EXCEPTION 'A password is needed, as text or as a SCRAM-SHA-256 verifier.'
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    IF office IS NULL OR NOT EXISTS (SELECT 1 FROM offices o WHERE o.officeid = office) THEN
        RAISE EXCEPTION 'There is no office %.', office USING ERRCODE = 'foreign_key_violation';
    END IF;
    IF EXISTS (SELECT 1 FROM end_user u WHERE lower(u.usernames) = lower(login)) THEN
        RAISE EXCEPTION 'This log-in name is taken.' USING ERRCODE = 'unique_violation';
    END IF;
    INSERT INTO end_user (end_userid, end_fname, end_lname, usernames, designation, officeid,
                          end_type, rolname, account_state)
    VALUES (coalesce(account_id, nextval(pg_get_serial_sequence('end_user', 'end_userid'))),
            coalesce(first_name, ''), coalesce(last_name, ''), login,
            coalesce(vestrel_create_account.designation, ''), office,
            vestrel_create_account.end_type, vestrel_login_role(login), 'active')
    RETURNING end_userid INTO account;
    IF account_id IS NOT NULL THEN
        PERFORM setval(pg_get_serial_sequence('end_user', 'end_userid'),
                       greatest(max(end_userid), 1))
        FROM end_user;
    END IF;
    PERFORM vestrel_make_account_role(vestrel_login_role(login), password);
    PERFORM vestrel_sync_account_role(account);
    INSERT INTO change_history (end_userid, workstation, action, kind, officeid, dates, row_key)
    VALUES (NULL, vestrel_workstation(), 'create', 'account', office, current_date, login);
    RETURN account;
END
$$;

-- The administrator's password for an account found by its exact log-in name: its role is made
-- if the server lacks it and put in line with the account's state. Returns the account.
CREATE OR REPLACE FUNCTION vestrel_set_account_password(login text, password text,
    must_change boolean DEFAULT false)
RETURNS integer
LANGUAGE plpgsql SET search_path = public, pg_temp SET password_encryption = 'scram-sha-256'
AS $$
DECLARE
    target end_user;
BEGIN
    IF NOT vestrel_is_administrator() THEN
        RAISE EXCEPTION 'Only the administrator sets passwords this way.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF coalesce(password, '') = '' OR password ~ '^md5[0-9a-f]{32}$'
       OR (password LIKE 'SCRAM-SHA-256$%' AND NOT vestrel_is_verifier(password)) THEN
        RAISE EXCEPTION 'A password is needed, as text or as a SCRAM-SHA-256 verifier.'
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    SELECT * INTO target FROM end_user WHERE usernames = login FOR NO KEY UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'There is no account "%".', login USING ERRCODE = 'no_data_found';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = target.rolname) THEN
        PERFORM vestrel_make_account_role(target.rolname, password);
    ELSE
        EXECUTE format('ALTER ROLE %I PASSWORD %L', target.rolname, password);
    END IF;
    UPDATE end_user SET must_change_password = coalesce(must_change, false)
    WHERE end_userid = target.end_userid;
    PERFORM vestrel_sync_account_role(target.end_userid);
    PERFORM vestrel_record_decision('reset', target, NULL);
    RETURN target.end_userid;
END
$$;

-- Closes (closing = true) or reopens an office-month. Only an active account of office 5 may.
-- Closing a closed month or reopening an open one changes nothing.
CREATE OR REPLACE FUNCTION set_month_closed(office integer, month_start date, closing boolean)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    account constant integer := vestrel_account();
    first_day constant date := date_trunc('month', month_start)::date;
    changed integer;
BEGIN
    IF account IS NULL OR vestrel_office() IS DISTINCT FROM 5 THEN
        RAISE EXCEPTION 'Only a logged-in account of office 5 can close or reopen a month.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF office IS NULL OR month_start IS NULL OR closing IS NULL THEN
        RAISE EXCEPTION 'The office, the month and whether to close it must be given.'
            USING ERRCODE = 'null_value_not_allowed';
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

-- Every change of a collection or expense row, with the account of the server session. A row
-- given another name with its amount unchanged is a 'relabel', its key "OLD → NEW".
CREATE OR REPLACE FUNCTION change_history_record() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    r record;
    what text;
    key text;
    old_key text;
    act text := lower(TG_OP);
BEGIN
    IF TG_OP = 'DELETE' THEN
        r := OLD;
    ELSE
        r := NEW;
    END IF;
    IF TG_TABLE_NAME = 'op_collection' THEN
        what := 'collection';
        key := r.coll_descrip;
        IF TG_OP = 'UPDATE' THEN
            old_key := OLD.coll_descrip;
        END IF;
    ELSE
        what := CASE WHEN r.op_expensesid = 1 THEN 'total' ELSE 'expense' END;
        key := r.trans_descrip;
        IF TG_OP = 'UPDATE' THEN
            old_key := OLD.trans_descrip;
        END IF;
    END IF;
    IF TG_OP = 'UPDATE' AND OLD.amounts IS NOT DISTINCT FROM NEW.amounts
       AND OLD.officeid = NEW.officeid AND OLD.dates = NEW.dates THEN
        IF old_key IS NOT DISTINCT FROM key THEN
            RETURN NULL; -- a row rewritten with its own amount changes nothing
        END IF;
        act := 'relabel';
        key := old_key || ' → ' || key;
    END IF;
    INSERT INTO change_history
        (end_userid, workstation, action, kind, officeid, dates, row_key, old_amount, new_amount)
    VALUES (vestrel_account(), vestrel_workstation(), act, what, r.officeid, r.dates, key,
            CASE WHEN TG_OP = 'INSERT' THEN NULL ELSE OLD.amounts END,
            CASE WHEN TG_OP = 'DELETE' THEN NULL ELSE NEW.amounts END);
    RETURN NULL;
END
$$;

-- A row stays in its office: moving it would take it out of the office's sight and history.
CREATE OR REPLACE FUNCTION refuse_office_change() RETURNS trigger
LANGUAGE plpgsql SET search_path = public, pg_temp AS $$
BEGIN
    RAISE EXCEPTION 'Nobody may change a row''s office.'
        USING ERRCODE = 'insufficient_privilege',
              DETAIL = format('%s: office %s to %s.', TG_TABLE_NAME, OLD.officeid, NEW.officeid);
END
$$;

DROP TRIGGER IF EXISTS op_collection_bound_to_office ON op_collection;
CREATE TRIGGER op_collection_bound_to_office BEFORE UPDATE ON op_collection
    FOR EACH ROW WHEN (OLD.officeid IS DISTINCT FROM NEW.officeid)
    EXECUTE FUNCTION refuse_office_change();
DROP TRIGGER IF EXISTS op_transation_bound_to_office ON op_transation;
CREATE TRIGGER op_transation_bound_to_office BEFORE UPDATE ON op_transation
    FOR EACH ROW WHEN (OLD.officeid IS DISTINCT FROM NEW.officeid)
    EXECUTE FUNCTION refuse_office_change();
DROP TRIGGER IF EXISTS op_category_bound_to_office ON op_category;
CREATE TRIGGER op_category_bound_to_office BEFORE UPDATE ON op_category
    FOR EACH ROW WHEN (OLD.officeid IS DISTINCT FROM NEW.officeid)
    EXECUTE FUNCTION refuse_office_change();

-- Row-level security: an account sees and writes its own office's rows; office 5 sees every
-- office's, writes the "Monthly" amounts and the "Total Collection" roll-up of every office, and
-- alone writes the expense items and their classification. The owner (the functions and
-- triggers that run with its rights) is not held by the policies.
ALTER TABLE op_collection ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS op_collection_read ON op_collection;
CREATE POLICY op_collection_read ON op_collection FOR SELECT
    USING (officeid = (SELECT vestrel_office()) OR (SELECT vestrel_office()) = 5);
DROP POLICY IF EXISTS op_collection_write ON op_collection;
CREATE POLICY op_collection_write ON op_collection FOR ALL
    USING (officeid = (SELECT vestrel_office())
           OR ((SELECT vestrel_office()) = 5 AND lower(coll_descrip) = 'monthly'))
    WITH CHECK (officeid = (SELECT vestrel_office())
                OR ((SELECT vestrel_office()) = 5 AND lower(coll_descrip) = 'monthly'));

ALTER TABLE op_transation ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS op_transation_read ON op_transation;
CREATE POLICY op_transation_read ON op_transation FOR SELECT
    USING (officeid = (SELECT vestrel_office()) OR (SELECT vestrel_office()) = 5);
DROP POLICY IF EXISTS op_transation_write ON op_transation;
CREATE POLICY op_transation_write ON op_transation FOR ALL
    USING (officeid = (SELECT vestrel_office())
           OR ((SELECT vestrel_office()) = 5 AND op_expensesid = 1))
    WITH CHECK (officeid = (SELECT vestrel_office())
                OR ((SELECT vestrel_office()) = 5 AND op_expensesid = 1));

ALTER TABLE op_category ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS op_category_read ON op_category;
CREATE POLICY op_category_read ON op_category FOR SELECT
    USING (officeid = (SELECT vestrel_office()) OR (SELECT vestrel_office()) = 5);
DROP POLICY IF EXISTS op_category_write ON op_category;
CREATE POLICY op_category_write ON op_category FOR ALL
    USING (officeid = (SELECT vestrel_office()))
    WITH CHECK (officeid = (SELECT vestrel_office()));

ALTER TABLE op_collection_month ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS op_collection_month_read ON op_collection_month;
CREATE POLICY op_collection_month_read ON op_collection_month FOR SELECT
    USING (officeid = (SELECT vestrel_office()) OR (SELECT vestrel_office()) = 5);

ALTER TABLE op_transation_month ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS op_transation_month_read ON op_transation_month;
CREATE POLICY op_transation_month_read ON op_transation_month FOR SELECT
    USING (officeid = (SELECT vestrel_office()) OR (SELECT vestrel_office()) = 5);

ALTER TABLE closed_month ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS closed_month_read ON closed_month;
CREATE POLICY closed_month_read ON closed_month FOR SELECT
    USING (officeid = (SELECT vestrel_office()) OR (SELECT vestrel_office()) = 5);

ALTER TABLE change_history ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS change_history_read ON change_history;
CREATE POLICY change_history_read ON change_history FOR SELECT
    USING (officeid = (SELECT vestrel_office()) OR (SELECT vestrel_office()) = 5);

-- An account sees the accounts of its own office and those of office 5, who enter the monthly
-- amounts of every office (their names appear in every office's history); office 5 sees all.
ALTER TABLE end_user ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS end_user_read ON end_user;
CREATE POLICY end_user_read ON end_user FOR SELECT
    USING (officeid = (SELECT vestrel_office()) OR officeid = 5
           OR (SELECT vestrel_office()) = 5);

ALTER TABLE op_expenses ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS op_expenses_read ON op_expenses;
CREATE POLICY op_expenses_read ON op_expenses FOR SELECT USING (true);
DROP POLICY IF EXISTS op_expenses_write ON op_expenses;
CREATE POLICY op_expenses_write ON op_expenses FOR ALL
    USING ((SELECT vestrel_office()) = 5) WITH CHECK ((SELECT vestrel_office()) = 5);

ALTER TABLE main1_doc ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS main1_doc_read ON main1_doc;
CREATE POLICY main1_doc_read ON main1_doc FOR SELECT USING (true);
DROP POLICY IF EXISTS main1_doc_write ON main1_doc;
CREATE POLICY main1_doc_write ON main1_doc FOR ALL
    USING ((SELECT vestrel_office()) = 5) WITH CHECK ((SELECT vestrel_office()) = 5);

ALTER TABLE main2_doc ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS main2_doc_read ON main2_doc;
CREATE POLICY main2_doc_read ON main2_doc FOR SELECT USING (true);
DROP POLICY IF EXISTS main2_doc_write ON main2_doc;
CREATE POLICY main2_doc_write ON main2_doc FOR ALL
    USING ((SELECT vestrel_office()) = 5) WITH CHECK ((SELECT vestrel_office()) = 5);

-- The views read their rows with the reader's rights, so the policies hold through them.
ALTER VIEW opview_office SET (security_invoker = true);
ALTER VIEW expenses_office SET (security_invoker = true);
ALTER VIEW zuvezizu_monthly SET (security_invoker = true);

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
                   'change_history, end_user TO %I', clerk);
    EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON op_collection, op_transation, '
                   'op_category TO %I', clerk);
    EXECUTE format('GRANT EXECUTE ON FUNCTION vestrel_role_prefix(), vestrel_login_role(text), '
                   'vestrel_account(), vestrel_office(), vestrel_record_login(text, integer), '
                   'vestrel_follow_session(integer), vestrel_change_password(text), '
                   'vestrel_lock_month(integer, date), vestrel_lock_categories(integer), '
                   'set_month_closed(integer, date, boolean) TO %I', clerk);

    -- Office 5: the expense items and their classification (the policies hold it to office 5).
    EXECUTE format('GRANT INSERT, UPDATE, DELETE ON op_expenses, main1_doc, main2_doc TO %I',
                   central);
    EXECUTE format('GRANT EXECUTE ON FUNCTION vestrel_lock_expense_items() TO %I', central);
    EXECUTE format('GRANT EXECUTE ON FUNCTION vestrel_relabel_expense_rows(integer, text) TO %I',
                   central);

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

-- Gives this database a site key and roles of its own, for a copy of a database (a restored
-- backup next to the original, a database made from another as its template) that would
-- otherwise share the original's roles. Every account's new role takes the password of its old
-- one, so does the sign-in role; the old roles lose every right in this database and stay for
-- the original. Superuser only (it reads the passwords' verifiers). Returns the new prefix.
CREATE OR REPLACE FUNCTION vestrel_new_site_key() RETURNS text
LANGUAGE plpgsql SET search_path = public, pg_temp AS $$
DECLARE
    old_signin constant text := vestrel_role_prefix() || '_signin';
    u record;
    new_role text;
    verifier text;
BEGIN
    IF NOT coalesce((SELECT rolsuper FROM pg_roles WHERE rolname = current_user), false) THEN
        RAISE EXCEPTION 'Only a superuser gives a database a new site key.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    UPDATE vestrel_site SET site_key = vestrel_fresh_site_key();
    FOR u IN SELECT end_userid, usernames, rolname FROM end_user ORDER BY end_userid LOOP
        new_role := vestrel_login_role(u.usernames);
        SELECT rolpassword INTO verifier FROM pg_authid WHERE rolname = u.rolname;
        PERFORM vestrel_make_account_role(new_role, verifier);
        UPDATE end_user SET rolname = new_role WHERE end_userid = u.end_userid;
    END LOOP;
    PERFORM vestrel_apply_rights();
    SELECT rolpassword INTO verifier FROM pg_authid WHERE rolname = old_signin;
    IF verifier IS NOT NULL THEN
        EXECUTE format('ALTER ROLE %I PASSWORD %L', vestrel_role_prefix() || '_signin', verifier);
    END IF;
    RETURN vestrel_role_prefix();
END
$$;

SELECT vestrel_apply_rights();

DO $restore$
BEGIN
    PERFORM set_config('client_min_messages', current_setting('vestrel.upgrade_messages'), true);
END
$restore$;
