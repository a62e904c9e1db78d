// Edit sessions: backups for the adjustment dialogs, their OK and Cancel.
#include "document/FennickDoc.h"
#include "link/FennickApp.h"
#include "platform/Trace.h"

namespace {

// Every level, delay, phase and mute field.
template <class From, class To>
void CopyGrund(const From& s, To& d)
{
    d.masterLevel = s.masterLevel;
    d.masterDelay = s.masterDelay;
    d.masterPhaseRev = s.masterPhaseRev;
    d.masterMute = s.masterMute;
    for (int k = 0; k < 3; ++k) {
        d.level[k] = s.level[k];
        d.delay[k] = s.delay[k];
        d.phaseRev[k] = s.phaseRev[k];
        d.mute[k] = s.mute[k];
    }
}

// Keeping the equalizer copy apart from the basic settings lets the controller dialog and an
// equalizer dialog each roll back only their own part of the same backup.
template <class From, class To>
void CopyEQ(const From& s, To& d)
{
    for (int b = 0; b < EQ_BANDS; ++b)
        d.eq[b] = s.eq[b];
    d.eqGain = s.eqGain;
    d.eqBypass = s.eqBypass;
}

// The controller's own settings besides the name, the state and the equalizer.
void CopyContSetup(const ContValues& s, ContValues& d)
{
    d.keylock = s.keylock;
    d.bassOnly = s.bassOnly;
    d.midHighOnly = s.midHighOnly;
    d.expertSub = s.expertSub;
    d.hiCut = s.hiCut;
    d.hiCutSlope = s.hiCutSlope;
    d.speakerName = s.speakerName;
    d.speakerType = s.speakerType;
    d.input = s.input;
    CopyGrund(s, d);
}

// Fills a record's equalizer from separately passed band values, gain and bypass.
template <class Rec>
void SetEQ(Rec& r, const int eq[EQ_BANDS], int gain, int bypass)
{
    for (int b = 0; b < EQ_BANDS; ++b)
        r.eq[b] = eq[b];
    r.eqGain = gain;
    r.eqBypass = bypass;
}

}  // namespace

// There is one backup slot per kind, so a new backup overwrites the previous one and only the
// latest controller edit session can be restored.
void CFennickDoc::MakeContBackup(int c)
{
    DebugTrace("CDoc::MakeContBackup für Controller %d\n", c + 1);
    CopyContSetup(m_Cont[c], m_ContBackup);
    CopyEQ(m_Cont[c], m_ContBackup);
}

void CFennickDoc::MakeGrupBackup(int g)
{
    DebugTrace("CDoc::MakeGrupBackup für Gruppe %d\n", g + 1);
    CopyGrund(m_Grup[g], m_GrupBackup);
    CopyEQ(m_Grup[g], m_GrupBackup);
}

void CFennickDoc::RestoreContGrund(int c)
{
    DebugTrace("CDoc::RestoreContGrund für Controller %d\n", c + 1);
    CopyContSetup(m_ContBackup, m_Cont[c]);
}

void CFennickDoc::RestoreGrupGrund(int g)
{
    DebugTrace("CDoc::RestoreGrupGrund für Gruppe %d\n", g + 1);
    CopyGrund(m_GrupBackup, m_Grup[g]);
}

void CFennickDoc::RestoreContEQ(int c)
{
    DebugTrace("CDoc::RestoreContEQ für Controller %d\n", c + 1);
    CopyEQ(m_ContBackup, m_Cont[c]);
}

void CFennickDoc::RestoreGrupEQ(int g)
{
    DebugTrace("CDoc::RestoreGrupEQ für Gruppe %d\n", g + 1);
    CopyEQ(m_GrupBackup, m_Grup[g]);
}

// Makes the accepted equalizer the new rollback point, so a later cancel in the same session
// returns to these values instead of those saved when the backup was made.
void CFennickDoc::SetContEQBackup(int, const int eq[EQ_BANDS], int gain, int bypass)
{
    SetEQ(m_ContBackup, eq, gain, bypass);
}

void CFennickDoc::SetGrupEQBackup(int, const int eq[EQ_BANDS], int gain, int bypass)
{
    SetEQ(m_GrupBackup, eq, gain, bypass);
}

// Copies the record's fields into the dialog's init values; the document pointer and index travel
// with them.
ContDialogInit CFennickDoc::ContDialogValues(int c)
{
    const ContValues& r = m_Cont[c];
    ContDialogInit dlg;
    dlg.m_pDoc = this;
    dlg.m_nCont = c;
    dlg.m_strName = r.name;
    dlg.m_bKeylock = r.keylock;
    dlg.m_bBassOnly = r.bassOnly;
    dlg.m_bMidHighOnly = r.midHighOnly;
    dlg.m_bExpertSub = r.expertSub;
    dlg.m_nHiCut = r.hiCut;
    dlg.m_nHiCutSlope = r.hiCutSlope;
    dlg.m_nSpeakerType = r.speakerType;
    dlg.m_nInput = r.input;
    dlg.m_nMasterLevel = r.masterLevel;
    dlg.m_nMasterDelay = r.masterDelay;
    dlg.m_bMasterPhaseRev = r.masterPhaseRev;
    dlg.m_bMasterMute = r.masterMute;
    for (int k = 0; k < 3; ++k) {
        dlg.m_nLevel[k] = r.level[k];
        dlg.m_nDelay[k] = r.delay[k];
        dlg.m_bPhaseRev[k] = r.phaseRev[k];
        dlg.m_bMute[k] = r.mute[k];
    }
    return dlg;
}

void CFennickDoc::EditCont(int c)
{
    MakeContBackup(c);
    ContDialogInit dlg = ContDialogValues(c);
    // Without a dialog service the edit counts as cancelled, which restores the backup and sends
    // it.
    const int result = m_pDialogs ? m_pDialogs->DoModalCont(dlg) : IDCANCEL;
    if (result == IDOK) {
        m_Cont[c].name = dlg.m_strName;
        // With auto send off, the basic settings go to the controller only here, on OK.
        if (!m_App.IsAutoSend())
            SendContGrund(c);
        SetModifiedFlag();
        UpdateAllViews(HINT_REPAINT);
    } else {
        // Cancel puts the backup's setup back and sends it whether or not auto send is on, so the
        // controller matches the restored values.
        RestoreContGrund(c);
        SendContGrund(c);
    }
}

GrupDialogInit CFennickDoc::GrupDialogValues(int g)
{
    const GrupValues& r = m_Grup[g];
    GrupDialogInit dlg;
    dlg.m_pDoc = this;
    dlg.m_nGrup = g;
    dlg.m_strName = r.name;
    dlg.m_bMasterMute = r.masterMute;
    dlg.m_bMasterPhaseRev = r.masterPhaseRev;
    dlg.m_nMasterLevel = r.masterLevel;
    dlg.m_nMasterDelay = r.masterDelay;
    for (int k = 0; k < 3; ++k) {
        dlg.m_nLevel[k] = r.level[k];
        dlg.m_nDelay[k] = r.delay[k];
        dlg.m_bMute[k] = r.mute[k];
        dlg.m_bPhaseRev[k] = r.phaseRev[k];
    }
    return dlg;
}

// Runs the same session as EditCont for a group: it takes a backup and runs the dialog, then on OK
// takes the name and sends, or on cancel restores and resends.
void CFennickDoc::EditGrup(int g)
{
    MakeGrupBackup(g);
    GrupDialogInit dlg = GrupDialogValues(g);
    const int result = m_pDialogs ? m_pDialogs->DoModalGruppe(dlg) : IDCANCEL;
    if (result == IDOK) {
        m_Grup[g].name = dlg.m_strName;
        if (!m_App.IsAutoSend())
            SendGrupGrund(g);
        SetModifiedFlag();
        UpdateAllViews(HINT_REPAINT);
    } else {
        RestoreGrupGrund(g);
        SendGrupGrund(g);
    }
}

// The send uses m_Cont[c] as it stands; eq, gain and bypass only update the backup.
void CFennickDoc::ContEQAccepted(int c, const int eq[EQ_BANDS], int gain, int bypass)
{
    if (!m_App.IsAutoSend())
        SendContEQ(c);
    SetModifiedFlag();
    SetContEQBackup(c, eq, gain, bypass);
}

// Rolls back only the equalizer part of the backup and sends it.
void CFennickDoc::ContEQCancelled(int c)
{
    RestoreContEQ(c);
    SendContEQ(c);
}

void CFennickDoc::GrupEQAccepted(int g, const int eq[EQ_BANDS], int gain, int bypass)
{
    if (!m_App.IsAutoSend())
        SendGrupEQ(g);
    SetModifiedFlag();
    SetGrupEQBackup(g, eq, gain, bypass);
}

// Restores only the group's equalizer from the backup and sends it.
void CFennickDoc::GrupEQCancelled(int g)
{
    RestoreGrupEQ(g);
    SendGrupEQ(g);
}
