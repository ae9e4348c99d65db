#include "encoding/EncodingActions.h"

#include "app/Vestrel_app.h"
#include "encoding/Collections_Frame.h"
#include "encoding/Daily_opForm.h"

void ShowCollectionsFrame(QObject* sender) {
    MainForm->CreateNewFrame<TCollections_Frames>(sender);
}

void CreateDaily_opForms(QWidget* owner) {
    if (!Daily_opForms)
        Daily_opForms = new TDaily_opForms(owner);
}
