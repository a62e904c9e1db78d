#pragma once
#include "document/FennickDoc.h"

// The document's modal dialogs with Qt: the controller, group and new-program dialogs.
class CDocumentDialogs : public IDocumentDialogs {
public:
    int DoModalCont(ContDialogInit& init) override;
    int DoModalGruppe(GrupDialogInit& init) override;
    int DoModalNeuesProgramm(int& nChoice) override;
};
