/*
 * Implements the document's dialog interface: each method fills a local dialog from the caller's
 * values and runs it modally. Only when the dialog ends with IDOK is the edited name or choice
 * copied back into the caller's object, and the dialog's result is returned either way.
 */
#include "dialogs/DocumentDialogs.h"

#include "dialogs/DialogCont.h"
#include "dialogs/DialogGruppe.h"
#include "dialogs/DialogNeuesProgramm.h"
#include "platform/UiServices.h"

int CDocumentDialogs::DoModalCont(ContDialogInit& init)
{
    CDialogCont dlg;
    dlg.Fill(init);
    const int result = dlg.DoModal();
    if (result == IDOK)
        init.m_strName = dlg.m_strName;
    return result;
}

int CDocumentDialogs::DoModalGruppe(GrupDialogInit& init)
{
    CDialogGruppe dlg;
    dlg.Fill(init);
    const int result = dlg.DoModal();
    if (result == IDOK)
        init.m_strName = dlg.m_strName;
    return result;
}

int CDocumentDialogs::DoModalNeuesProgramm(int& nChoice)
{
    CDialogNeuesProgramm dlg;
    dlg.m_nChoice = nChoice;
    const int result = dlg.DoModal();
    if (result == IDOK)
        nChoice = dlg.m_nChoice;
    return result;
}
