#include "encoding/EncodingActions.h"

#include "app/Vestrel_app.h"
#include "encoding/Collections_Frame.h"
#include "encoding/Daily_opForm.h"
#include "encoding/MonthExp_Form.h"
#include "encoding/Transaction_Frame.h"

void ShowCollectionsFrame(QObject* sender) {
    MainForm->CreateNewFrame<TCollections_Frames>(sender);
}

void ShowTransactionFrame(QObject* sender) {
    MainForm->CreateNewFrame<TTransaction_Frames>(sender);
}

void CreateDaily_opForms(QWidget* owner) {
    if (!Daily_opForms)
        Daily_opForms = new TDaily_opForms(owner);
}

void CreateMonthExp_Forms(QWidget* owner) {
    if (!MonthExp_Forms)
        MonthExp_Forms = new TMonthExp_Forms(owner);
}
