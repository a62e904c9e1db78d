/*
 * Adjusts one group's level, delay, phase, mute and solo, and opens its graphic equalizer. It
 * builds on CAdjustDialog with the group's control id table. Fill copies the init data, including
 * the group number, before DoModal, and the overridden hooks route every stored or sent value to
 * the document's group functions.
 */
#include "dialogs/DialogGruppe.h"

#include "dialogs/DialogGraf.h"
#include "dialogs/DialogLogic.h"
#include "document/FennickDoc.h"
#include "link/FennickApp.h"

namespace {
const AdjustIds GRUPPE_IDS = {
    {1071, 1072, 1073, 1074}, {1081, 1082, 1083, 1084}, {1077, 1078, 1079, 1080},
    {1039, 1040, 1041, 1042}, {1085, 1086, 1087, 1088}, {1089, 1090, 1091, 1092},
    1136, 1047, 1003, 1006};
} // namespace

CDialogGruppe::CDialogGruppe() : CAdjustDialog(GRUPPE_IDS, "CDialogGruppe", 510)
{
    setWindowTitle("Adjustment for Group");
    SetTemplateTabOrder({});
}

void CDialogGruppe::Fill(const GrupDialogInit& init)
{
    FillCommon(init);
    m_nGrup = init.m_nGrup;
}

void CDialogGruppe::OnInitDialog()
{
    InitName();
    SetTitle(GrupDialogTitle(m_strName, m_nGrup, App().IsOnline()));
    InitUnitLabels();
    InitSendButton();
    InitDelayLevelControls();
    UpdateButtonBitmaps();
}

void CDialogGruppe::StoreValues()
{
    // All three settings are written first, then sent once when Auto Send is on.
    m_pDoc->SetGrupLevel(m_nGrup, m_nMasterLevel, m_nLevel);
    m_pDoc->SetGrupDelay(m_nGrup, m_nMasterDelay, m_nDelay);
    m_pDoc->SetGrupPhaseMute(m_nGrup, m_bMasterPhaseRev, m_bPhaseRev, m_bMasterMute, m_bMute);
    if (App().IsAutoSend())
        m_pDoc->SendGrupGrund(m_nGrup);
}

void CDialogGruppe::SendGrund() { m_pDoc->SendGrupGrund(m_nGrup); }

void CDialogGruppe::SetSolo(int on) { m_pDoc->SetGrupSolo(m_nGrup, on); }

void CDialogGruppe::OnGraphicEQ()
{
    CDialogGraf dlg;
    // Mode 1 makes the equalizer address group m_nGrup.
    dlg.m_nMode = 1;
    dlg.m_nIndex = m_nGrup;
    dlg.m_strName = m_strName;
    dlg.m_pDoc = m_pDoc;
    for (int b = 0; b < EQ_BANDS; ++b)
        dlg.m_nEQ[b] = m_pDoc->GetGrupEQBand(m_nGrup, b);
    dlg.m_nEQGain = m_pDoc->GetGrupEQGain(m_nGrup);
    dlg.m_bEQBypass = m_pDoc->GetGrupEQBypass(m_nGrup);
    // The equalizer dialog already wrote each change into the document, so both outcomes are
    // reported back to the document here.
    if (dlg.DoModal() == IDOK)
        m_pDoc->GrupEQAccepted(m_nGrup, dlg.m_nEQ, dlg.m_nEQGain, dlg.m_bEQBypass);
    else
        m_pDoc->GrupEQCancelled(m_nGrup);
}
