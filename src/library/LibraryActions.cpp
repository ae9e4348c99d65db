#include "library/LibraryActions.h"

#include "library/Expenses_form.h"
#include "library/Operate_catForm.h"

void ShowOperate_catForms() {
    Operate_catForms = new TOperate_catForms;
    Operate_catForms->exec();
}

void ShowExpenses_forms() {
    Expenses_forms = new TExpenses_forms;
    Expenses_forms->exec();
}
