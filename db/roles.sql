-- Vestrel Desk database roles. Run by the server's administrator, as a superuser, with psql
-- against the program's database (schema version 2 or later), after db/schema.sql and after
-- every upgrade; running it again changes nothing else:
--
--   psql -h SERVER -U postgres -d DATABASE -f db/roles.sql
--
-- It puts the database's roles and rights in place again (vestrel_apply_rights()): every name
-- starts with vd_ and the database's site key, so two databases on one server never share one.
--   vestrel_admin      owns the database and everything in it; it cannot log in
--   vd_<key>_signin    the role every workstation logs in as before an account logs in: it reads
--                      the office list and the update information and asks for new accounts
--   vd_<key>_clerk     every active account (vd_<key>_central: those of office 5,
--                      vd_<key>_approver: those of office 5 with account type 1)
--   vd_<key>_<hash>    one role per account, logging in with the account's own password
-- The shared role vestrel_clerk of earlier versions keeps no right in this database.
--
-- The sign-in role's password: psql asks for it (twice, not shown) while the role has none; its
-- text then never reaches the server, only its SCRAM verifier. To set it without a prompt, pass
-- -v signin_password=... (this sets it again on every run).

\set ON_ERROR_STOP on
SET client_min_messages = warning;

DO $check$
BEGIN
    IF NOT (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) THEN
        RAISE EXCEPTION 'db/roles.sql must be run by a superuser (for example postgres)';
    END IF;
    IF to_regprocedure('public.vestrel_apply_rights()') IS NULL THEN
        RAISE EXCEPTION 'This database is older than schema version 2: upgrade it first (vestrel-admin upgrade).';
    END IF;
END
$check$;

DO $rights$
BEGIN
    PERFORM vestrel_apply_rights();
END
$rights$;

SELECT vestrel_role_prefix() || '_signin' AS signin_role \gset

\if :{?signin_password}
-- The statement carries the password: keep it out of the server log.
SET log_statement = 'none';
SET log_min_duration_statement = -1;
SET log_min_error_statement = panic;
ALTER ROLE :"signin_role" PASSWORD :'signin_password';
RESET log_statement;
RESET log_min_duration_statement;
RESET log_min_error_statement;
\else
SELECT rolpassword IS NULL AS signin_needs_password
FROM pg_authid WHERE rolname = :'signin_role' \gset
\if :signin_needs_password
\echo 'Choose the password of the role every workstation logs in as,' :signin_role
\echo 'Write it into each workstation with: vestrel-config --user' :signin_role '--password ...'
\password :"signin_role"
\endif
\endif
