/*
 * Storage for the session globals; MainForm starts null.
 */
#include "widgets/Shell.h"

Shell* MainForm = nullptr;
QString IniName;
QString userid;
QString officeid;
QString pid;
