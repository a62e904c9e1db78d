// Merge of a controller with its groups into wire values; the record copy.
#include "document/FennickDoc.h"

namespace {
int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}
}  // namespace

void CFennickDoc::CopyContValues(ContValues src, ContValues* dst)
{
    dst->name = src.name;
    dst->speakerType = src.speakerType;
    dst->speakerName = src.speakerName;
    dst->expertSub = src.expertSub;
    dst->hiCut = src.hiCut % 64;
    dst->hiCutSlope = src.hiCutSlope;
    for (int b = 0; b < EQ_BANDS; ++b)
        dst->eq[b] = src.eq[b];
    dst->eqGain = src.eqGain;
    dst->eqBypass = src.eqBypass;
    dst->masterLevel = src.masterLevel;
    dst->masterDelay = src.masterDelay;
    dst->masterPhaseRev = src.masterPhaseRev;
    dst->masterMute = src.masterMute;
    for (int k = 0; k < 3; ++k) {
        dst->level[k] = src.level[k];
        dst->delay[k] = src.delay[k];
        dst->phaseRev[k] = src.phaseRev[k];
        dst->mute[k] = src.mute[k];
    }
    dst->input = src.input;
    dst->bassOnly = src.bassOnly;
    dst->midHighOnly = src.midHighOnly;
    dst->keylock = src.keylock;
}

void CFennickDoc::CalcContValues(int i)
{
    ContValues& t = m_ContSend;
    CopyContValues(m_Cont[i], &t);
    if (t.eqBypass) {
        for (int& v : t.eq)
            v = 0;
        t.eqGain = 0;
    }
    if (t.expertSub)
        t.hiCut |= 0x40;
    for (int g = 0; g < GRUP_MAX; ++g) {
        if (!m_bAssoc[i][g])
            continue;
        const GrupValues& r = m_Grup[g];
        if (!r.eqBypass) {
            for (int b = 0; b < EQ_BANDS; ++b)
                t.eq[b] += r.eq[b];
            t.eqGain += r.eqGain;
        }
        t.masterLevel += r.masterLevel;
        t.masterDelay += r.masterDelay;
        if (r.masterPhaseRev)
            t.masterPhaseRev = !t.masterPhaseRev;
        if (r.masterMute)
            t.masterMute = 1;
        for (int k = 0; k < 3; ++k) {
            t.level[k] += r.level[k];
            t.delay[k] += r.delay[k];
            if (r.phaseRev[k])
                t.phaseRev[k] = !t.phaseRev[k];
            if (r.mute[k])
                t.mute[k] = 1;
        }
    }
    for (int& v : t.eq)
        v = Clamp(v + EQ_WIRE_OFFSET, 0, 84);
    t.eqGain = Clamp(t.eqGain + EQ_WIRE_OFFSET, 30, 90);
    t.masterLevel = Clamp(t.masterLevel + LEVEL_WIRE_OFFSET, 30, 122);
    for (int& v : t.level)
        v = Clamp(v + LEVEL_WIRE_OFFSET, 30, 122);
}
