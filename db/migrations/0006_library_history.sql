-- 0006 library_history: renaming a category or an expense item relabels its stored rows in the
-- database itself and is recorded in the change history (kind 'rename', the old and the new
-- name), as is deleting one (kind 'deletion'). A rename relabels the rows while it holds the
-- category's or item's row, and every save of a collection or expense row holds that row shared
-- and writes the name the list holds when it lands: a save racing a rename never leaves a row
-- under a name the list no longer has. Plain SQL, one transaction; a second run changes nothing.

ALTER TABLE change_history
    ADD COLUMN IF NOT EXISTS old_name text,
    ADD COLUMN IF NOT EXISTS new_name text,
    ADD COLUMN IF NOT EXISTS library_id integer;
-- a save of a name that is not in its office's list asks whether the name was renamed or deleted
CREATE INDEX IF NOT EXISTS change_history_library ON change_history (officeid, old_name)
    WHERE kind IN ('rename', 'deletion');

-- A category renamed: the office's collection rows of the old name take the new one, and the
-- change history records it; a category deleted is recorded too. The category's row is locked
-- by the change, and every save of one of its rows locks it shared, so the two take turns.
CREATE OR REPLACE FUNCTION op_category_history() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    IF TG_OP = 'UPDATE' THEN
        IF NEW.descriptions = OLD.descriptions THEN
            RETURN NULL;
        END IF;
        UPDATE op_collection SET coll_descrip = NEW.descriptions
        WHERE officeid = OLD.officeid AND coll_descrip = OLD.descriptions;
        INSERT INTO change_history (end_userid, workstation, action, kind, officeid, dates,
                                    row_key, old_name, new_name, library_id)
        VALUES (vestrel_account(), vestrel_workstation(), 'category', 'rename', OLD.officeid,
                current_date, OLD.descriptions || ' → ' || NEW.descriptions, OLD.descriptions,
                NEW.descriptions, OLD.op_categoryid);
    ELSE
        INSERT INTO change_history (end_userid, workstation, action, kind, officeid, dates,
                                    row_key, old_name, library_id)
        VALUES (vestrel_account(), vestrel_workstation(), 'category', 'deletion', OLD.officeid,
                current_date, OLD.descriptions, OLD.descriptions, OLD.op_categoryid);
    END IF;
    RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER op_category_history AFTER UPDATE OF descriptions OR DELETE ON op_category
    FOR EACH ROW EXECUTE FUNCTION op_category_history();

-- A collection row is written under the name its office's list holds now. A save that waited
-- for a rename of its category lands under the new name; one of a category deleted meanwhile is
-- refused (VD002). Names the list never had ("Monthly", rows older than the list) pass as they
-- are.
CREATE OR REPLACE FUNCTION op_collection_category_name() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    gone record;
    named text;
BEGIN
    IF NEW.coll_descrip ILIKE 'monthly' THEN
        RETURN NEW;
    END IF;
    -- the category's row stays as it is until this save ends; a rename or deletion under way
    -- is waited for, and then the name is looked for again
    PERFORM 1 FROM op_category
    WHERE officeid = NEW.officeid AND descriptions = NEW.coll_descrip
    FOR SHARE;
    IF FOUND THEN
        RETURN NEW;
    END IF;
    SELECT h.kind, h.library_id INTO gone
    FROM change_history h
    WHERE h.officeid = NEW.officeid AND h.old_name = NEW.coll_descrip
      AND h.kind IN ('rename', 'deletion') AND h.action = 'category'
    ORDER BY h.change_historyid DESC
    LIMIT 1;
    IF NOT FOUND THEN
        RETURN NEW;
    END IF;
    SELECT descriptions INTO named FROM op_category WHERE op_categoryid = gone.library_id;
    IF named IS NULL THEN
        RAISE EXCEPTION 'The category "%" is no longer in the office''s list.', NEW.coll_descrip
            USING ERRCODE = 'VD002';
    END IF;
    NEW.coll_descrip := named;
    RETURN NEW;
END
$$;

CREATE OR REPLACE TRIGGER op_collection_category_name BEFORE INSERT OR UPDATE OF coll_descrip
    ON op_collection FOR EACH ROW EXECUTE FUNCTION op_collection_category_name();

-- An expense item renamed: every office's rows of the item take the new description, and the
-- change history records it (office 5 keeps the list); an item deleted is recorded too.
CREATE OR REPLACE FUNCTION op_expenses_history() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    IF TG_OP = 'UPDATE' THEN
        IF NEW.descriptions = OLD.descriptions THEN
            RETURN NULL;
        END IF;
        UPDATE op_transation SET trans_descrip = NEW.descriptions
        WHERE op_expensesid = OLD.op_expensesid AND trans_descrip IS DISTINCT FROM NEW.descriptions;
        INSERT INTO change_history (end_userid, workstation, action, kind, officeid, dates,
                                    row_key, old_name, new_name, library_id)
        VALUES (vestrel_account(), vestrel_workstation(), 'expense item', 'rename', 5,
                current_date, OLD.descriptions || ' → ' || NEW.descriptions, OLD.descriptions,
                NEW.descriptions, OLD.op_expensesid);
    ELSE
        INSERT INTO change_history (end_userid, workstation, action, kind, officeid, dates,
                                    row_key, old_name, library_id)
        VALUES (vestrel_account(), vestrel_workstation(), 'expense item', 'deletion', 5,
                current_date, OLD.descriptions, OLD.descriptions, OLD.op_expensesid);
    END IF;
    RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER op_expenses_history AFTER UPDATE OF descriptions OR DELETE ON op_expenses
    FOR EACH ROW EXECUTE FUNCTION op_expenses_history();

-- An expense row carries its item's description as the item list holds it when the row lands
-- (the "Total Collection" roll-up keeps its own).
CREATE OR REPLACE FUNCTION op_transation_item_name() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    named text;
BEGIN
    IF NEW.op_expensesid = 1 THEN
        RETURN NEW;
    END IF;
    -- the item's row stays as it is until this save ends; a rename under way is waited for
    SELECT descriptions INTO named FROM op_expenses WHERE op_expensesid = NEW.op_expensesid
    FOR SHARE;
    IF named IS NOT NULL THEN
        NEW.trans_descrip := named;
    END IF;
    RETURN NEW;
END
$$;

CREATE OR REPLACE TRIGGER op_transation_item_name BEFORE INSERT OR UPDATE OF trans_descrip, op_expensesid
    ON op_transation FOR EACH ROW EXECUTE FUNCTION op_transation_item_name();

-- the new functions belong to the owner like every other
SELECT vestrel_apply_rights();
