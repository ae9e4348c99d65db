-- 0004 policy_per_command: the write policies of op_collection, op_transation, op_category, the
-- expense items and their classification are split into INSERT, UPDATE and DELETE policies, each
-- asking for the session's office once. A FOR ALL policy applies to reads too, ORed with the
-- read policy, so every read carried the write policy's initplans; a save ran vestrel_office()
-- up to 29 times. Who may read and write what is unchanged.
-- Plain SQL, one transaction; a second run changes nothing.

DO $$
DECLARE
    p record;
BEGIN
    FOR p IN SELECT pol.polname, cls.relname FROM pg_policy pol
             JOIN pg_class cls ON cls.oid = pol.polrelid
             JOIN pg_namespace n ON n.oid = cls.relnamespace
             WHERE n.nspname = 'public'
               AND cls.relname IN ('op_collection', 'op_transation', 'op_category',
                                   'op_collection_month', 'op_transation_month', 'closed_month',
                                   'change_history', 'end_user', 'op_expenses', 'main1_doc',
                                   'main2_doc')
    LOOP
        EXECUTE format('DROP POLICY %I ON %I', p.polname, p.relname);
    END LOOP;
END
$$;

-- Row-level security: an account sees and writes its own office's rows; office 5 sees every
-- office's, writes the "Monthly" amounts and the "Total Collection" roll-up of every office, and
-- alone writes the expense items and their classification. The owner (the functions and
-- triggers that run with its rights) is not held by the policies.
--
-- The writes have a policy per command, so that a read carries the read policy alone. A write
-- policy asks for the session's office once ("= ANY (ARRAY[...])", one initplan). A read policy
-- compares with "IN (officeid, 5)", which the parser writes as two comparisons with an initplan
-- each: the second runs only when the first does not match (office 5 reading another office),
-- and on each row read the two integer comparisons cost less than building an array.
ALTER TABLE op_collection ENABLE ROW LEVEL SECURITY;
CREATE POLICY op_collection_read ON op_collection FOR SELECT
    USING ((SELECT vestrel_office()) IN (officeid, 5));
CREATE POLICY op_collection_insert ON op_collection FOR INSERT
    WITH CHECK ((SELECT vestrel_office())
                = ANY (ARRAY[officeid, CASE WHEN lower(coll_descrip) = 'monthly' THEN 5 END]));
CREATE POLICY op_collection_update ON op_collection FOR UPDATE
    USING ((SELECT vestrel_office())
           = ANY (ARRAY[officeid, CASE WHEN lower(coll_descrip) = 'monthly' THEN 5 END]))
    WITH CHECK ((SELECT vestrel_office())
                = ANY (ARRAY[officeid, CASE WHEN lower(coll_descrip) = 'monthly' THEN 5 END]));
CREATE POLICY op_collection_delete ON op_collection FOR DELETE
    USING ((SELECT vestrel_office())
           = ANY (ARRAY[officeid, CASE WHEN lower(coll_descrip) = 'monthly' THEN 5 END]));

ALTER TABLE op_transation ENABLE ROW LEVEL SECURITY;
CREATE POLICY op_transation_read ON op_transation FOR SELECT
    USING ((SELECT vestrel_office()) IN (officeid, 5));
CREATE POLICY op_transation_insert ON op_transation FOR INSERT
    WITH CHECK ((SELECT vestrel_office())
                = ANY (ARRAY[officeid, CASE WHEN op_expensesid = 1 THEN 5 END]));
CREATE POLICY op_transation_update ON op_transation FOR UPDATE
    USING ((SELECT vestrel_office())
           = ANY (ARRAY[officeid, CASE WHEN op_expensesid = 1 THEN 5 END]))
    WITH CHECK ((SELECT vestrel_office())
                = ANY (ARRAY[officeid, CASE WHEN op_expensesid = 1 THEN 5 END]));
CREATE POLICY op_transation_delete ON op_transation FOR DELETE
    USING ((SELECT vestrel_office())
           = ANY (ARRAY[officeid, CASE WHEN op_expensesid = 1 THEN 5 END]));

ALTER TABLE op_category ENABLE ROW LEVEL SECURITY;
CREATE POLICY op_category_read ON op_category FOR SELECT
    USING ((SELECT vestrel_office()) IN (officeid, 5));
CREATE POLICY op_category_insert ON op_category FOR INSERT
    WITH CHECK (officeid = (SELECT vestrel_office()));
CREATE POLICY op_category_update ON op_category FOR UPDATE
    USING (officeid = (SELECT vestrel_office()))
    WITH CHECK (officeid = (SELECT vestrel_office()));
CREATE POLICY op_category_delete ON op_category FOR DELETE
    USING (officeid = (SELECT vestrel_office()));

ALTER TABLE op_collection_month ENABLE ROW LEVEL SECURITY;
CREATE POLICY op_collection_month_read ON op_collection_month FOR SELECT
    USING ((SELECT vestrel_office()) IN (officeid, 5));

ALTER TABLE op_transation_month ENABLE ROW LEVEL SECURITY;
CREATE POLICY op_transation_month_read ON op_transation_month FOR SELECT
    USING ((SELECT vestrel_office()) IN (officeid, 5));

ALTER TABLE closed_month ENABLE ROW LEVEL SECURITY;
CREATE POLICY closed_month_read ON closed_month FOR SELECT
    USING ((SELECT vestrel_office()) IN (officeid, 5));

ALTER TABLE change_history ENABLE ROW LEVEL SECURITY;
CREATE POLICY change_history_read ON change_history FOR SELECT
    USING ((SELECT vestrel_office()) IN (officeid, 5));

-- An account sees the accounts of its own office and those of office 5, who enter the monthly
-- amounts of every office (their names appear in every office's history); office 5 sees all.
ALTER TABLE end_user ENABLE ROW LEVEL SECURITY;
CREATE POLICY end_user_read ON end_user FOR SELECT
    USING (officeid = 5 OR (SELECT vestrel_office()) IN (officeid, 5));

ALTER TABLE op_expenses ENABLE ROW LEVEL SECURITY;
CREATE POLICY op_expenses_read ON op_expenses FOR SELECT USING (true);
CREATE POLICY op_expenses_insert ON op_expenses FOR INSERT
    WITH CHECK ((SELECT vestrel_office()) = 5);
CREATE POLICY op_expenses_update ON op_expenses FOR UPDATE
    USING ((SELECT vestrel_office()) = 5) WITH CHECK ((SELECT vestrel_office()) = 5);
CREATE POLICY op_expenses_delete ON op_expenses FOR DELETE
    USING ((SELECT vestrel_office()) = 5);

ALTER TABLE main1_doc ENABLE ROW LEVEL SECURITY;
CREATE POLICY main1_doc_read ON main1_doc FOR SELECT USING (true);
CREATE POLICY main1_doc_insert ON main1_doc FOR INSERT
    WITH CHECK ((SELECT vestrel_office()) = 5);
CREATE POLICY main1_doc_update ON main1_doc FOR UPDATE
    USING ((SELECT vestrel_office()) = 5) WITH CHECK ((SELECT vestrel_office()) = 5);
CREATE POLICY main1_doc_delete ON main1_doc FOR DELETE
    USING ((SELECT vestrel_office()) = 5);

ALTER TABLE main2_doc ENABLE ROW LEVEL SECURITY;
CREATE POLICY main2_doc_read ON main2_doc FOR SELECT USING (true);
CREATE POLICY main2_doc_insert ON main2_doc FOR INSERT
    WITH CHECK ((SELECT vestrel_office()) = 5);
CREATE POLICY main2_doc_update ON main2_doc FOR UPDATE
    USING ((SELECT vestrel_office()) = 5) WITH CHECK ((SELECT vestrel_office()) = 5);
CREATE POLICY main2_doc_delete ON main2_doc FOR DELETE
    USING ((SELECT vestrel_office()) = 5);
