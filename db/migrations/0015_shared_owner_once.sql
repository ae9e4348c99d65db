-- 0015 shared_owner_once: putting the rights in place changes the owner role vestrel_admin, which
-- belongs to the whole server, only where it differs. Every upgrade, restore and new site key ends
-- by putting the rights in place; two of them on two databases of one server at once both
-- changed that one role, and the second failed ("tuple concurrently updated"). The rights
-- themselves are as before. Plain SQL, one transaction; a second run changes nothing.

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
        -- superuser acts as it. It is one role of the whole server, changed only where it
        -- differs, so that the databases of one server can have their rights put in place at
        -- the same time (one role changed in two transactions at once fails in the second).
        IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vestrel_admin') THEN
            CREATE ROLE vestrel_admin NOLOGIN CREATEROLE;
        END IF;
        IF NOT EXISTS (SELECT 1 FROM pg_roles
                       WHERE rolname = 'vestrel_admin' AND NOT rolcanlogin AND NOT rolsuper
                         AND NOT rolcreatedb AND rolcreaterole AND NOT rolreplication
                         AND NOT rolbypassrls) THEN
            ALTER ROLE vestrel_admin NOLOGIN NOSUPERUSER NOCREATEDB CREATEROLE NOREPLICATION
                NOBYPASSRLS;
        END IF;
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
