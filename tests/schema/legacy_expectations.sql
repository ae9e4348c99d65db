-- Two queries that give the same result before and after db/migrations/0001, each one SELECT
-- ending in a semicolon (and none elsewhere): the upgrade may merge, move, round and relabel
-- rows, but no office-month's collection sum and no expense item's monthly amount may change.
--   - months are compared as to_char(dates, 'YYYY-MM'): dates are timestamps before, dates after
--   - each amount counts rounded to cents, as numeric(18,2) holds it, and an empty amount counts 0
--   - rows without an office or a day are left out: the upgrade sets them aside
--   - a row without an item number counts only once the upgrade has given it one, so the
--     fixture's only such row is a "Total Collection" row, which becomes item 1

-- (a) collections per office and month
SELECT officeid, to_char(dates, 'YYYY-MM') AS month,
       coalesce(sum(round(amounts, 2)), 0)::numeric(20, 2) AS amounts
FROM op_collection
WHERE officeid IS NOT NULL AND dates IS NOT NULL
GROUP BY officeid, to_char(dates, 'YYYY-MM')
ORDER BY officeid, month;

-- (b) expenses per office, month and item, the "Total Collection" roll-up (item 1) left out
SELECT officeid, to_char(dates, 'YYYY-MM') AS month, op_expensesid,
       coalesce(sum(round(amounts, 2)), 0)::numeric(20, 2) AS amounts
FROM op_transation
WHERE op_expensesid <> 1 AND officeid IS NOT NULL AND dates IS NOT NULL
GROUP BY officeid, to_char(dates, 'YYYY-MM'), op_expensesid
ORDER BY officeid, month, op_expensesid;
