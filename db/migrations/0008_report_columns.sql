-- 0008 report_columns: the monthly income report of the market office (office 4) finds a
-- category's column by the category, not by the name typed last. A category keeps the column it
-- was given (TABLES, ENT. VEGETABLES, LIGHT, C.R) when it is renamed, and its rows, which a
-- rename relabels, follow it. Plain SQL, one transaction; a second run changes nothing.

ALTER TABLE op_category ADD COLUMN IF NOT EXISTS report_column varchar(40);

-- The market office's categories named after a column of its report own that column.
UPDATE op_category SET report_column = upper(descriptions)
WHERE officeid = 4 AND report_column IS NULL
  AND upper(descriptions) IN ('TABLES', 'ENT. VEGETABLES', 'LIGHT', 'C.R');

-- A category of the market office made later with the name of a column takes that column.
CREATE OR REPLACE FUNCTION op_category_report_column() RETURNS trigger
LANGUAGE plpgsql SET search_path = public, pg_temp AS $$
BEGIN
    IF NEW.report_column IS NULL AND NEW.officeid = 4
       AND upper(NEW.descriptions) IN ('TABLES', 'ENT. VEGETABLES', 'LIGHT', 'C.R') THEN
        NEW.report_column := upper(NEW.descriptions);
    END IF;
    RETURN NEW;
END
$$;

DROP TRIGGER IF EXISTS op_category_report_column ON op_category;
CREATE TRIGGER op_category_report_column BEFORE INSERT ON op_category
    FOR EACH ROW EXECUTE FUNCTION op_category_report_column();

-- zuvezizu_monthly: a row goes to the column of its category (joined by the office and the
-- category's current name, which the row carries); a category without a column goes to OTHERS /
-- WATER; a row that no category claims keeps the column of its own name.
CREATE OR REPLACE VIEW zuvezizu_monthly WITH (security_invoker = true) AS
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
FROM op_collection o
     LEFT JOIN LATERAL (SELECT c.op_categoryid, c.report_column
                        FROM op_category c
                        WHERE c.officeid = o.officeid
                          AND lower(c.descriptions) = lower(o.coll_descrip)
                        ORDER BY c.op_categoryid
                        LIMIT 1) AS c ON true,
     -- the column's name, worked out once for the columns (the OFFSET keeps the planner from
     -- copying the expression into each of them)
     LATERAL (SELECT CASE WHEN c.op_categoryid IS NULL THEN upper(o.coll_descrip)
                          ELSE coalesce(c.report_column, '') END AS name
              OFFSET 0) AS u
WHERE o.officeid = 4 AND upper(o.coll_descrip) <> 'MONTHLY'
GROUP BY dates
ORDER BY dates;

SELECT vestrel_apply_rights();
