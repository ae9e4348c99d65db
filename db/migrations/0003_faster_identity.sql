-- 0003 faster_identity: the session's account and office, which every row policy and the
-- history ask for, as plpgsql functions. Written in SQL they were planned again for each of the
-- policies' initplans (a SECURITY DEFINER function with its own search_path is never inlined):
-- a save asks up to 29 times. Same answers, same owner and rights; plain SQL, one transaction.

CREATE OR REPLACE FUNCTION vestrel_account() RETURNS integer
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    RETURN (SELECT end_userid FROM end_user
            WHERE rolname = session_user::text AND account_state = 'active');
END
$$;

CREATE OR REPLACE FUNCTION vestrel_office() RETURNS integer
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    RETURN (SELECT officeid FROM end_user
            WHERE rolname = session_user::text AND account_state = 'active');
END
$$;
