/*
 * Creates a fresh window for each library button, keeps it in its global pointer and runs it
 * modally.
 */
#include "library/LibraryActions.h"

#include "library/Expenses_form.h"
#include "library/Operate_catForm.h"

void ShowOperate_catForms(TDataCon& data) {
    Operate_catForms = new TOperate_catForms(data);
    Operate_catForms->exec();
}

void ShowExpenses_forms(TDataCon& data) {
    Expenses_forms = new TExpenses_forms(data);
    Expenses_forms->exec();
}
