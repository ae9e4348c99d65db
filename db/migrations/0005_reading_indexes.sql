-- 0005 reading_indexes: the history of every office for a month or a year reads that stretch
-- of days by an index of its own, not the whole history; office 5's status grid reads one
-- year's rows of the expense summary, not every year's. Plain SQL, one transaction; a second
-- run changes nothing.

CREATE INDEX IF NOT EXISTS change_history_dates ON change_history (dates);
CREATE INDEX IF NOT EXISTS op_transation_month_year ON op_transation_month (year);
