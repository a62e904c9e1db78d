// Construction, the document services, the defaults and the single-field accessors.
#include "document/FennickDoc.h"

#include <cstdio>

#include "link/FennickApp.h"
#include "platform/Trace.h"

// Each controller gets a default name from its one-based number, so slot 0 is named "Controller 1"
// and slot 31 "Controller 32". The association matrix starts all zero from its member initializer.
CFennickDoc::CFennickDoc(CFennickApp& app) : m_App(app)
{
    DebugTrace("CDoc Konstruktor\n");
    for (int n = 0; n < CONT_MAX; ++n)
    {
        m_Cont[n].name = "Controller ";
        m_Cont[n].name += std::to_string(n + 1);
    }
}

CFennickDoc::~CFennickDoc()
{
    DebugTrace("CDoc Destruktor\n");
}

// The host hears only of real transitions. Passing the current value stores it again but raises no
// ModifiedChanged, and without a host the flag is still kept.
void CFennickDoc::SetModifiedFlag(bool modified)
{
    const bool changed = m_bModified != modified;
    m_bModified = modified;
    if (changed && m_pHost)
        m_pHost->ModifiedChanged(modified);
}

// Without a host the request is dropped, since the document keeps no view list of its own.
void CFennickDoc::UpdateAllViews(int hint)
{
    if (m_pHost)
        m_pHost->UpdateAllViews(hint);
}

// Resets the settings of every controller record but leaves each name as it is. Keylock starts on
// (1), the high cut at 8 with slope 1, and the speaker name at NO_SPEAKER_NAME. Every level,
// delay, phase, mute and EQ value is zero.
void CFennickDoc::LoadContDefault()
{
    DebugTrace("CDoc::LoadContDefault\n");
    for (ContValues& c : m_Cont) {
        c.input = 0;
        c.bassOnly = 0;
        c.midHighOnly = 0;
        c.keylock = 1;
        c.expertSub = 0;
        c.speakerName = NO_SPEAKER_NAME;
        c.speakerType = 0;
        c.hiCut = 8;
        c.hiCutSlope = 1;
        for (int& v : c.eq)
            v = 0;
        c.eqGain = 0;
        c.eqBypass = 0;
        c.masterLevel = 0;
        c.masterDelay = 0;
        c.masterPhaseRev = 0;
        c.masterMute = 0;
        for (int k = 0; k < 3; ++k)
            c.level[k] = c.delay[k] = c.phaseRev[k] = c.mute[k] = 0;
    }
}

// Resets only one group's EQ, level, delay, phase and mute values, and fields not listed here keep
// their values. g is not checked, so it must be a valid group index.
void CFennickDoc::SetGruppeDefault(int g)
{
    DebugTrace("CDoc::SetGruppeDefault für Gruppe %d\n", g + 1);
    GrupValues& r = m_Grup[g];
    for (int& v : r.eq)
        v = 0;
    r.eqGain = 0;
    r.eqBypass = 0;
    r.masterLevel = 0;
    r.masterDelay = 0;
    r.masterPhaseRev = 0;
    r.masterMute = 0;
    for (int k = 0; k < 3; ++k)
        r.level[k] = r.delay[k] = r.phaseRev[k] = r.mute[k] = 0;
}

// The name comes from the application's filter list for this controller and type, so the type and
// its shown name change together.
void CFennickDoc::SetContSpeaker(int c, int type)
{
    m_Cont[c].speakerType = type;
    m_Cont[c].speakerName = m_App.GetContFilterName(c, type);
}

// These three fields are what IsContSubChanged compares with the last-sent copy, so changing any
// of them makes the next send resend the Expert Sub stages.
void CFennickDoc::SetContSub(int c, int expertSub, int hiCut, int hiCutSlope)
{
    m_Cont[c].expertSub = expertSub;
    m_Cont[c].hiCut = hiCut;
    m_Cont[c].hiCutSlope = hiCutSlope;
}

void CFennickDoc::SetContInput(int c, int v) { m_Cont[c].input = v; }
void CFennickDoc::SetContBassOnly(int c, int v) { m_Cont[c].bassOnly = v; }
void CFennickDoc::SetContMidHighOnly(int c, int v) { m_Cont[c].midHighOnly = v; }
void CFennickDoc::SetContKeylock(int c, int v) { m_Cont[c].keylock = v; }

// Only the stored record changes: nothing is sent and the modified mark stays. The caller sends,
// for example with SendContGrund, if the controller should follow.
void CFennickDoc::SetContLevel(int c, int master, const int level[3])
{
    m_Cont[c].masterLevel = master;
    for (int k = 0; k < 3; ++k)
        m_Cont[c].level[k] = level[k];
}

void CFennickDoc::SetContDelay(int c, int master, const int delay[3])
{
    m_Cont[c].masterDelay = master;
    for (int k = 0; k < 3; ++k)
        m_Cont[c].delay[k] = delay[k];
}

void CFennickDoc::SetContPhaseMute(int c, int masterPhaseRev, const int phaseRev[3], int masterMute,
                                   const int mute[3])
{
    ContValues& r = m_Cont[c];
    r.masterPhaseRev = masterPhaseRev;
    r.masterMute = masterMute;
    for (int k = 0; k < 3; ++k) {
        r.phaseRev[k] = phaseRev[k];
        r.mute[k] = mute[k];
    }
}

// EQ_BANDS values are copied, so eq must point to at least that many ints.
void CFennickDoc::SetContEQ(int c, const int eq[EQ_BANDS], int gain, int bypass)
{
    for (int b = 0; b < EQ_BANDS; ++b)
        m_Cont[c].eq[b] = eq[b];
    m_Cont[c].eqGain = gain;
    m_Cont[c].eqBypass = bypass;
}

// Group setters store into the group slot only. SendGrupGrund and SendGrupAll send the controllers
// that m_bAssoc lists for the group.
void CFennickDoc::SetGrupLevel(int g, int master, const int level[3])
{
    m_Grup[g].masterLevel = master;
    for (int k = 0; k < 3; ++k)
        m_Grup[g].level[k] = level[k];
}

void CFennickDoc::SetGrupDelay(int g, int master, const int delay[3])
{
    m_Grup[g].masterDelay = master;
    for (int k = 0; k < 3; ++k)
        m_Grup[g].delay[k] = delay[k];
}

void CFennickDoc::SetGrupPhaseMute(int g, int masterPhaseRev, const int phaseRev[3], int masterMute,
                                   const int mute[3])
{
    GrupValues& r = m_Grup[g];
    r.masterPhaseRev = masterPhaseRev;
    r.masterMute = masterMute;
    for (int k = 0; k < 3; ++k) {
        r.phaseRev[k] = phaseRev[k];
        r.mute[k] = mute[k];
    }
}

void CFennickDoc::SetGrupEQ(int g, const int eq[EQ_BANDS], int gain, int bypass)
{
    for (int b = 0; b < EQ_BANDS; ++b)
        m_Grup[g].eq[b] = eq[b];
    m_Grup[g].eqGain = gain;
    m_Grup[g].eqBypass = bypass;
}
