-- 0009 history_pages: the History window lists the newest changes a page at a time. Each of its
-- choices (an office or every office; a month, a year or every year) reads its rows in the order
-- of the time of the change from an index, from the newest on, and stops at the end of the page,
-- however long the history is. A year is its twelve months, each a range of the month indexes,
-- merged in time order. The month of a row's day is a column of its own: row-level security lets
-- only plain comparisons of columns (which cannot leak a row) reach an index ahead of the
-- policy, not an expression. The accounts of an office's history are found by an index of their
-- own. Adding the column writes the history table anew once. Plain SQL, one transaction; a
-- second run changes nothing.

ALTER TABLE change_history ADD COLUMN IF NOT EXISTS month date
    GENERATED ALWAYS AS (date_trunc('month', dates::timestamp)::date) STORED;
CREATE INDEX IF NOT EXISTS change_history_office_month ON change_history
    (officeid, month, changed_at, change_historyid);
CREATE INDEX IF NOT EXISTS change_history_month ON change_history
    (month, changed_at, change_historyid);
CREATE INDEX IF NOT EXISTS change_history_office_time ON change_history
    (officeid, changed_at, change_historyid);
CREATE INDEX IF NOT EXISTS change_history_time ON change_history (changed_at, change_historyid);
CREATE INDEX IF NOT EXISTS change_history_account ON change_history (end_userid, officeid);
-- the day ranges these replace
DROP INDEX IF EXISTS change_history_office_dates;
DROP INDEX IF EXISTS change_history_dates;
