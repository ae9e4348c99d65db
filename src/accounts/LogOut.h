#pragma once

class TDataCon;
class Shell;

// "Log out" of the main menu: the main window goes back to how it is before a login, the
// account's server session ends (the data module works on the sign-in role's session again), and
// the start-up sequence offers the login, without the program ending. Should the sign-in session
// not come back, that is reported and the program ends.
void LogOut(TDataCon& data, Shell& mainForm);
