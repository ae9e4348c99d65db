-- Vestrel Desk database roles. Run by the server's administrator, as a superuser, with psql
-- against the program's database, once after db/schema.sql and again after any change of the
-- schema (running it again changes nothing else):
--
--   psql -h SERVER -U postgres -d DATABASE -f db/roles.sql
--
-- It makes two roles, shared by every database of the program on the server:
--   vestrel_admin  owns the database and everything in it; it cannot log in. Changes of the
--                  schema run as a superuser under SET ROLE vestrel_admin.
--   vestrel_clerk  the role every workstation logs in as: it may connect to this database and
--                  read and write the program's tables as the program does, nothing more. It
--                  cannot create, alter or drop anything, read server files or run programs.
--
-- The clerk's password: psql asks for it (twice, not shown) while the role has none; its text
-- then never reaches the server, only its SCRAM verifier. To set it without a prompt, pass
-- -v clerk_password=... (this sets it again on every run).

\set ON_ERROR_STOP on
SET client_min_messages = warning;

DO $check$
BEGIN
    IF NOT (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) THEN
        RAISE EXCEPTION 'db/roles.sql must be run by a superuser (for example postgres)';
    END IF;
END
$check$;

BEGIN;

DO $roles$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vestrel_admin') THEN
        CREATE ROLE vestrel_admin;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vestrel_clerk') THEN
        CREATE ROLE vestrel_clerk;
    END IF;
END
$roles$;

-- The attributes are set on every run, so a role changed by hand is put right.
ALTER ROLE vestrel_admin NOLOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS;
ALTER ROLE vestrel_clerk LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS;

-- The clerk holds no other role's rights (pg_read_server_files, vestrel_admin, ...).
DO $members$
DECLARE
    m record;
BEGIN
    FOR m IN SELECT r.rolname AS granted, u.rolname AS member
             FROM pg_auth_members a
             JOIN pg_roles r ON r.oid = a.roleid
             JOIN pg_roles u ON u.oid = a.member
             WHERE u.rolname = 'vestrel_clerk'
    LOOP
        EXECUTE format('REVOKE %I FROM %I', m.granted, m.member);
    END LOOP;
END
$members$;

-- The database and every object of the schema belong to vestrel_admin. A table's identity
-- sequences and indexes follow the table.
DO $owner$
DECLARE
    o record;
BEGIN
    EXECUTE format('ALTER DATABASE %I OWNER TO vestrel_admin', current_database());
    FOR o IN SELECT c.oid::regclass AS name, c.relkind
             FROM pg_class c
             WHERE c.relnamespace = 'public'::regnamespace
               AND c.relkind IN ('r', 'p', 'v', 'm', 'f')
    LOOP
        EXECUTE format('ALTER %s %s OWNER TO vestrel_admin',
                       CASE o.relkind
                           WHEN 'v' THEN 'VIEW'
                           WHEN 'm' THEN 'MATERIALIZED VIEW'
                           WHEN 'f' THEN 'FOREIGN TABLE'
                           ELSE 'TABLE'
                       END, o.name);
    END LOOP;
    FOR o IN SELECT c.oid::regclass AS name
             FROM pg_class c
             WHERE c.relnamespace = 'public'::regnamespace AND c.relkind = 'S'
               AND NOT EXISTS (SELECT 1 FROM pg_depend d
                               WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid
                                 AND d.deptype IN ('a', 'i'))
    LOOP
        EXECUTE format('ALTER SEQUENCE %s OWNER TO vestrel_admin', o.name);
    END LOOP;
    FOR o IN SELECT p.oid::regprocedure AS name
             FROM pg_proc p
             WHERE p.pronamespace = 'public'::regnamespace
    LOOP
        EXECUTE format('ALTER ROUTINE %s OWNER TO vestrel_admin', o.name);
    END LOOP;
    FOR o IN SELECT collname FROM pg_collation WHERE collnamespace = 'public'::regnamespace
    LOOP
        EXECUTE format('ALTER COLLATION public.%I OWNER TO vestrel_admin', o.collname);
    END LOOP;
END
$owner$;

ALTER SCHEMA public OWNER TO vestrel_admin;

-- Nobody but the clerk (and superusers) may connect; nobody may create anything.
DO $database$
BEGIN
    EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database());
    EXECUTE format('REVOKE ALL ON DATABASE %I FROM vestrel_clerk', current_database());
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO vestrel_clerk', current_database());
END
$database$;
REVOKE ALL ON SCHEMA public FROM PUBLIC;
REVOKE ALL ON SCHEMA public FROM vestrel_clerk;
GRANT USAGE ON SCHEMA public TO vestrel_clerk;

-- Start from nothing, then grant what the program's statements do to each table.
REVOKE ALL ON ALL TABLES IN SCHEMA public FROM PUBLIC, vestrel_clerk;
REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM PUBLIC, vestrel_clerk;
REVOKE ALL ON ALL ROUTINES IN SCHEMA public FROM PUBLIC, vestrel_clerk;

-- prepared outside the program, only read
GRANT SELECT ON offices, main_doc, ops_update TO vestrel_clerk;
-- the program reads its schema version at connect (a database not yet upgraded has none)
DO $version$
BEGIN
    IF to_regclass('public.schema_version') IS NOT NULL THEN
        GRANT SELECT ON schema_version TO vestrel_clerk;
    END IF;
END
$version$;
-- sign-up inserts an account; the login records its session and replaces a plain password
GRANT SELECT, INSERT, UPDATE ON end_user TO vestrel_clerk;
-- categories are added and renamed, and deleted while no collection is recorded under them
GRANT SELECT, INSERT, UPDATE, DELETE ON op_category TO vestrel_clerk;
-- a day's amount is saved, corrected and deleted
GRANT SELECT, INSERT, UPDATE, DELETE ON op_collection TO vestrel_clerk;
-- expense amounts and the month's "Total Collection" row are saved and corrected; a month's
-- expense amount is removed from the transaction frame
GRANT SELECT, INSERT, UPDATE, DELETE ON op_transation TO vestrel_clerk;
-- expense items and their classification nodes are added, renamed and deleted
GRANT SELECT, INSERT, UPDATE, DELETE ON op_expenses TO vestrel_clerk;
GRANT SELECT, INSERT, UPDATE, DELETE ON main1_doc, main2_doc TO vestrel_clerk;
GRANT SELECT ON opview_office, expenses_office, zuvezizu_monthly TO vestrel_clerk;
-- the month summary is kept by its triggers, which run with the owner's rights
GRANT SELECT ON op_collection_month TO vestrel_clerk;
GRANT SELECT ON op_transation_month TO vestrel_clerk;
-- the history and the closed months are written only by their triggers and by
-- set_month_closed, which run with the owner's rights
GRANT SELECT ON change_history, closed_month TO vestrel_clerk;
GRANT EXECUTE ON FUNCTION set_month_closed(integer, date, boolean) TO vestrel_clerk;
GRANT USAGE ON SEQUENCE
    end_user_end_userid_seq,
    op_category_op_categoryid_seq,
    op_collection_op_collectionid_seq,
    op_transation_op_transationid_seq,
    op_expenses_op_expensesid_seq,
    main1_doc_main1_docid_seq,
    main2_doc_main2_docid_seq
    TO vestrel_clerk;

COMMIT;

\if :{?clerk_password}
-- The statement carries the password: keep it out of the server log.
SET log_statement = 'none';
SET log_min_duration_statement = -1;
SET log_min_error_statement = panic;
ALTER ROLE vestrel_clerk PASSWORD :'clerk_password';
RESET log_statement;
RESET log_min_duration_statement;
RESET log_min_error_statement;
\else
SELECT rolpassword IS NULL AS vestrel_clerk_needs_password
FROM pg_authid WHERE rolname = 'vestrel_clerk' \gset
\if :vestrel_clerk_needs_password
\echo 'Choose the password of vestrel_clerk, the role every workstation logs in as.'
\echo 'Write it into each workstation with: vestrel-config --user vestrel_clerk --password ...'
\password vestrel_clerk
\endif
\endif
