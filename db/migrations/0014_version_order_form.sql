-- 0014 version_order_form: the order of published versions is the same numeric-aware ICU order,
-- named in ICU's own form ('und@colNumeric=yes') instead of a language tag ('und-u-kn-true'). A
-- server opening a collator from a language tag first builds ICU's tables of every Unicode locale
-- keyword, about 5 ms on each new session; the start-up's update check is the first statement of
-- a session to compare versions, so every start of the program waited for it. Servers that store
-- ICU locales as language tags themselves (PostgreSQL 16 and later) keep the tag. The published
-- versions are kept; only their index is built anew. Plain SQL, one transaction; a second run
-- changes nothing.

DO $version_order$
DECLARE
    stored text;
BEGIN
    SELECT coalesce(to_jsonb(c) ->> 'colllocale', to_jsonb(c) ->> 'colliculocale')
      INTO stored
      FROM pg_collation c
     WHERE collname = 'version_order' AND collnamespace = 'public'::regnamespace;
    IF stored IS DISTINCT FROM 'und-u-kn-true' THEN
        RETURN;
    END IF;
    CREATE COLLATION version_order_icu_form (provider = icu, locale = 'und@colNumeric=yes');
    ALTER TABLE ops_update ALTER COLUMN update_ver TYPE text COLLATE version_order_icu_form;
    DROP COLLATION version_order;
    ALTER COLLATION version_order_icu_form RENAME TO version_order;
END
$version_order$;
