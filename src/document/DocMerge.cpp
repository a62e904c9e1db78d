// Merge of a controller with its groups into wire values; the record copy.
#include <cstdint>

#include "document/FennickDoc.h"

namespace {
// Takes a 64-bit value so that sums beyond 32 bits still clamp correctly; the result always lies
// in lo..hi.
int32_t Clamp(int64_t v, int32_t lo, int32_t hi)
{
    return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v));
}
}  // namespace

// src is taken by value; state is not copied, and hiCut is reduced modulo 64, which drops the 0x40
// bit CalcContValues sets for expertSub, so 0x45 becomes 5.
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

// Builds the wire record m_ContSend for controller i from its own values plus those of every group
// it is associated with, then offsets and clamps them to the ranges that are sent.
void CFennickDoc::CalcContValues(int i)
{
    // Values from a file may lie anywhere in 32 bits: the sums are taken in 64 bits, so each
    // reaches its clamp on its own side (delays, which are not clamped, are held at 32 bits).
    struct Sums {
        int64_t eq[EQ_BANDS];
        int64_t eqGain, masterLevel, level[3], masterDelay, delay[3];
    };
    ContValues& t = m_ContSend;
    CopyContValues(m_Cont[i], &t);
    // A bypassed controller contributes no equalizer, but its associated groups may still add
    // theirs.
    if (t.eqBypass) {
        for (int& v : t.eq)
            v = 0;
        t.eqGain = 0;
    }
    if (t.expertSub)
        t.hiCut |= 0x40;
    Sums sum = {};
    for (int b = 0; b < EQ_BANDS; ++b)
        sum.eq[b] = t.eq[b];
    sum.eqGain = t.eqGain;
    sum.masterLevel = t.masterLevel;
    sum.masterDelay = t.masterDelay;
    for (int k = 0; k < 3; ++k) {
        sum.level[k] = t.level[k];
        sum.delay[k] = t.delay[k];
    }
    for (int g = 0; g < GRUP_MAX; ++g) {
        if (!m_bAssoc[i][g])
            continue;
        const GrupValues& r = m_Grup[g];
        if (!r.eqBypass) {
            for (int b = 0; b < EQ_BANDS; ++b)
                sum.eq[b] += r.eq[b];
            sum.eqGain += r.eqGain;
        }
        sum.masterLevel += r.masterLevel;
        sum.masterDelay += r.masterDelay;
        // Phase reverses toggle, so an even number of reversing groups cancels out, while any
        // single muting group mutes the controller.
        if (r.masterPhaseRev)
            t.masterPhaseRev = !t.masterPhaseRev;
        if (r.masterMute)
            t.masterMute = 1;
        for (int k = 0; k < 3; ++k) {
            sum.level[k] += r.level[k];
            sum.delay[k] += r.delay[k];
            if (r.phaseRev[k])
                t.phaseRev[k] = !t.phaseRev[k];
            if (r.mute[k])
                t.mute[k] = 1;
        }
    }
    // For example, a controller band of 3 and one group band of -2 sum to 1, which is sent as 1 +
    // EQ_WIRE_OFFSET clamped to 0..84.
    for (int b = 0; b < EQ_BANDS; ++b)
        t.eq[b] = Clamp(sum.eq[b] + EQ_WIRE_OFFSET, 0, 84);
    t.eqGain = Clamp(sum.eqGain + EQ_WIRE_OFFSET, 30, 90);
    t.masterLevel = Clamp(sum.masterLevel + LEVEL_WIRE_OFFSET, 30, 122);
    // The delay sum is only narrowed back to 32 bits, saturating at the int32 limits.
    t.masterDelay = Clamp(sum.masterDelay, INT32_MIN, INT32_MAX);
    for (int k = 0; k < 3; ++k) {
        t.level[k] = Clamp(sum.level[k] + LEVEL_WIRE_OFFSET, 30, 122);
        t.delay[k] = Clamp(sum.delay[k], INT32_MIN, INT32_MAX);
    }
}
