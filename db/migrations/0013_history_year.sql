-- 0013 history_year: the History window reads a year's changes ("All months") as one range of an
-- index, from the newest on, as it reads a month's, instead of merging its twelve months. The year
-- of a row's day is a column of its own, as the month is (row-level security lets only plain
-- comparisons of columns reach an index ahead of the policy). Adding the column writes the history
-- table anew once (about two minutes for 31 million rows on two cores). Plain SQL, one
-- transaction; a second run changes nothing.

ALTER TABLE change_history ADD COLUMN IF NOT EXISTS year smallint
    GENERATED ALWAYS AS (extract(year FROM dates)::smallint) STORED;
CREATE INDEX IF NOT EXISTS change_history_office_year ON change_history
    (officeid, year, changed_at, change_historyid);
CREATE INDEX IF NOT EXISTS change_history_year ON change_history
    (year, changed_at, change_historyid);
