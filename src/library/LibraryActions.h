#pragma once

class TDataCon;

// The "Particular" ribbon button: a new operation categories window, shown modally; it frees
// itself when closed.
void ShowOperate_catForms(TDataCon& data);

// The "Expenses" ribbon button: a new expense items window, shown modally; it frees itself when
// closed.
void ShowExpenses_forms(TDataCon& data);
