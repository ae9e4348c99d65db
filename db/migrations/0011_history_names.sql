-- 0011 history_names: a save of a name its office's list does not hold looks for the name's
-- latest rename or deletion; the index of renamed and deleted names now ends with the history's
-- key, so that look-up reads the name's own entries, newest first, instead of walking the whole
-- history backwards by its key. Plain SQL, one transaction; a second run changes nothing.

DROP INDEX IF EXISTS change_history_library;
CREATE INDEX change_history_library ON change_history (officeid, old_name, change_historyid)
    WHERE kind IN ('rename', 'deletion');
