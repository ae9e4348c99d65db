/*
 * Ribbon handlers that ask the main window's frame host for a new frame of one type each, and
 * creators of the two entry windows kept for the whole run. Each creator leaves a window already
 * held by its global in place.
 */
#include "encoding/EncodingActions.h"

#include "encoding/Collections_Frame.h"
#include "encoding/Daily_opForm.h"
#include "encoding/MonthExp_Form.h"
#include "encoding/Status_Frame.h"
#include "encoding/Transaction_Frame.h"
#include "widgets/Shell.h"

#include <QToolButton>

void ShowCollectionsFrame(QObject* sender) {
    MainForm->CreateNewFrame<TCollections_Frames>(sender);
}

void ShowTransactionFrame(QObject* sender) {
    MainForm->CreateNewFrame<TTransaction_Frames>(sender);
}

void ShowStatusFrame(QObject* sender) {
    MainForm->CreateNewFrame<TStatus_Frames>(sender);
}

void CreateDaily_opForms(TDataCon& data, QWidget* owner) {
    if (!Daily_opForms)
        Daily_opForms = new TDaily_opForms(data, owner);
}

void CreateMonthExp_Forms(TDataCon& data, QWidget* owner) {
    if (!MonthExp_Forms)
        MonthExp_Forms = new TMonthExp_Forms(data, owner);
}
