#include "dialogs/DocumentDialogs.h"

#include "dialogs/DialogCont.h"
#include "dialogs/DialogGruppe.h"
#include "dialogs/DialogNeuesProgramm.h"
#include "platform/UiServices.h"

int CDocumentDialogs::DoModalCont(ContDialogInit& init)
{
    CDialogCont dlg;
    dlg.m_pDoc = init.m_pDoc;
    dlg.m_nCont = init.m_nCont;
    dlg.m_strName = init.m_strName;
    dlg.m_bKeylock = init.m_bKeylock;
    dlg.m_bBassOnly = init.m_bBassOnly;
    dlg.m_bMidHighOnly = init.m_bMidHighOnly;
    dlg.m_bExpertSub = init.m_bExpertSub;
    dlg.m_nHiCut = init.m_nHiCut;
    dlg.m_nHiCutSlope = init.m_nHiCutSlope;
    dlg.m_nSpeakerType = init.m_nSpeakerType;
    dlg.m_nInput = init.m_nInput;
    dlg.m_nMasterLevel = init.m_nMasterLevel;
    dlg.m_nMasterDelay = init.m_nMasterDelay;
    dlg.m_bMasterPhaseRev = init.m_bMasterPhaseRev;
    dlg.m_bMasterMute = init.m_bMasterMute;
    for (int k = 0; k < 3; ++k) {
        dlg.m_nLevel[k] = init.m_nLevel[k];
        dlg.m_nDelay[k] = init.m_nDelay[k];
        dlg.m_bPhaseRev[k] = init.m_bPhaseRev[k];
        dlg.m_bMute[k] = init.m_bMute[k];
    }
    const int result = dlg.DoModal();
    if (result == IDOK)
        init.m_strName = dlg.m_strName;
    return result;
}

int CDocumentDialogs::DoModalGruppe(GrupDialogInit& init)
{
    CDialogGruppe dlg;
    dlg.m_pDoc = init.m_pDoc;
    dlg.m_nGrup = init.m_nGrup;
    dlg.m_strName = init.m_strName;
    dlg.m_bMasterMute = init.m_bMasterMute;
    dlg.m_bMasterPhaseRev = init.m_bMasterPhaseRev;
    dlg.m_nMasterLevel = init.m_nMasterLevel;
    dlg.m_nMasterDelay = init.m_nMasterDelay;
    for (int k = 0; k < 3; ++k) {
        dlg.m_nLevel[k] = init.m_nLevel[k];
        dlg.m_nDelay[k] = init.m_nDelay[k];
        dlg.m_bMute[k] = init.m_bMute[k];
        dlg.m_bPhaseRev[k] = init.m_bPhaseRev[k];
    }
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
