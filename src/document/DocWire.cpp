/*
 * Turns a merged controller record into the byte messages the controller takes, and counts how
 * many single-parameter messages a difference would need. The Put helpers lay out the 17 basic
 * bytes and the EQ bytes, which the three block builders frame. The Count functions weight each
 * difference. The Build...Params functions emit three-byte commands for just the fields that
 * differ. Every data byte passes through WireByte or WireDelay, which clamp to 7 or 14 bits and
 * trace the clamp.
 */
#include "document/DocWire.h"

#include "platform/Trace.h"

namespace docwire {

int ConfigByte(const ContValues& t)
{
    // Summed in 8 bits; unsigned, so that values from a file anywhere in 32 bits cannot
    // overflow. A byte above 0x7F is held at 0x7F where it goes on the wire.
    const uint32_t v = static_cast<uint32_t>(t.input) + (t.keylock ? 4u : 0u) +
                       (t.midHighOnly ? 8u : 0u) + 16u * static_cast<uint32_t>(t.hiCutSlope) +
                       (t.bassOnly ? 64u : 0u);
    // Example: input 2 with keylock on and slope 1 gives 2 + 4 + 16 = 22.
    return static_cast<int>(v & 0xFF);
}

// Channels 1 to 3 are bits 0 to 2 and master is bit 3, so the byte stays within 0..15 and needs no
// clamp.
int MuteByte(const ContValues& t)
{
    return (t.mute[0] ? 1 : 0) + (t.mute[1] ? 2 : 0) + (t.mute[2] ? 4 : 0) + (t.masterMute ? 8 : 0);
}

int PhaseByte(const ContValues& t)
{
    return (t.phaseRev[0] ? 1 : 0) + (t.phaseRev[1] ? 2 : 0) + (t.phaseRev[2] ? 4 : 0) +
           (t.masterPhaseRev ? 8 : 0);
}

// Example: 200 becomes 0x7F and -5 becomes 0, each traced with the one-based controller number.
uint8_t WireByte(int value, int i)
{
    if (value >= 0 && value <= 0x7F)
        return static_cast<uint8_t>(value);
    const int clamped = value < 0 ? 0 : 0x7F;
    DebugTrace("CDoc: Wert %d für Controller %d auf %d begrenzt\n", value, i + 1, clamped);
    return static_cast<uint8_t>(clamped);
}

int WireDelay(int delay, int i)
{
    if (delay >= 0 && delay <= DELAY_WIRE_MAX)
        return delay;
    const int clamped = delay < 0 ? 0 : DELAY_WIRE_MAX;
    DebugTrace("CDoc: Delay %d für Controller %d auf %d begrenzt\n", delay, i + 1, clamped);
    return clamped;
}

namespace {

// The delay splits into high and low 7-bit bytes: 300 becomes 2 and 44.
void PutDelay(int delay, int i, uint8_t* p)
{
    const int d = WireDelay(delay, i);
    p[0] = static_cast<uint8_t>(d / 128);
    p[1] = static_cast<uint8_t>(d % 128);
}

// The seventeen basic bytes from the Master level to the phase byte.
void PutGrund(int i, const ContValues& t, uint8_t* p)
{
    // Offsets: 0 master level, 1..3 channel levels, 4..5 master delay, 6..11 channel delays, then
    // speaker, high cut, config, mute and phase at 12..16.
    p[0] = WireByte(t.masterLevel, i);
    for (int k = 0; k < 3; ++k)
        p[1 + k] = WireByte(t.level[k], i);
    PutDelay(t.masterDelay, i, p + 4);
    for (int k = 0; k < 3; ++k)
        PutDelay(t.delay[k], i, p + 6 + 2 * k);
    p[12] = WireByte(t.speakerType, i);
    p[13] = WireByte(t.hiCut, i);
    p[14] = WireByte(ConfigByte(t), i);
    p[15] = static_cast<uint8_t>(MuteByte(t));
    p[16] = static_cast<uint8_t>(PhaseByte(t));
}

void PutEQ(int i, const ContValues& t, uint8_t* p)
{
    p[0] = WireByte(t.eqGain, i);
    for (int b = 0; b < EQ_BANDS; ++b)
        p[1 + b] = WireByte(t.eq[b], i);
}

}  // namespace

// The basic bytes start at offset 3 and the EQ bytes at 20 (3 + 17); bytes before offset 3 are not
// written here.
CByteArray BuildDatSetup(int i, const ContValues& t)
{
    CByteArray msg(LEN_DAT_SETUP);
    PutGrund(i, t, msg.data() + 3);
    PutEQ(i, t, msg.data() + 20);
    FrameSysex(msg, i, DAT_SETUP);
    return msg;
}

CByteArray BuildDatGrund(int i, const ContValues& t)
{
    CByteArray msg(LEN_DAT_GRUND);
    PutGrund(i, t, msg.data() + 3);
    FrameSysex(msg, i, DAT_GRUND);
    return msg;
}

CByteArray BuildLevPeq(int i, const ContValues& t)
{
    CByteArray msg(LEN_LEV_PEQ);
    PutEQ(i, t, msg.data() + 3);
    FrameSysex(msg, i, LEV_PEQ);
    return msg;
}

namespace {

// hiCut is taken modulo 64 before comparing with the last copy's raw value. An expertSub change
// also counts, and BuildGrundParams then resends the high cut byte.
bool HiCutDiffers(const ContValues& t, const ContValues& c)
{
    return t.hiCut % 64 != c.hiCut || t.expertSub != c.expertSub;
}

bool ConfigDiffers(const ContValues& t, const ContValues& c)
{
    return t.input != c.input || t.keylock != c.keylock || t.midHighOnly != c.midHighOnly ||
           t.bassOnly != c.bassOnly || t.hiCutSlope != c.hiCutSlope;
}

bool MuteDiffers(const ContValues& t, const ContValues& c)
{
    return t.masterMute != c.masterMute || t.mute[0] != c.mute[0] || t.mute[1] != c.mute[1] ||
           t.mute[2] != c.mute[2];
}

bool PhaseDiffers(const ContValues& t, const ContValues& c)
{
    return t.masterPhaseRev != c.masterPhaseRev || t.phaseRev[0] != c.phaseRev[0] ||
           t.phaseRev[1] != c.phaseRev[1] || t.phaseRev[2] != c.phaseRev[2];
}

}  // namespace

// Each delay change counts 2, matching its two messages, while config, mute and phase each count
// at most 1 however many of their fields changed. Example: master level plus channel 2 delay gives
// 1 + 2 = 3.
int CountGrund(const ContValues& t, const ContValues& c)
{
    int count = 0;
    count += t.masterLevel != c.masterLevel;
    for (int k = 0; k < 3; ++k)
        count += t.level[k] != c.level[k];
    count += t.masterDelay != c.masterDelay ? 2 : 0;
    for (int k = 0; k < 3; ++k)
        count += t.delay[k] != c.delay[k] ? 2 : 0;
    count += t.speakerType != c.speakerType;
    count += HiCutDiffers(t, c);
    count += ConfigDiffers(t, c);
    count += MuteDiffers(t, c);
    count += PhaseDiffers(t, c);
    return count;
}

int CountEQ(const ContValues& t, const ContValues& c)
{
    int count = t.eqGain != c.eqGain;
    for (int b = 0; b < EQ_BANDS; ++b)
        count += t.eq[b] != c.eq[b];
    return count;
}

// Channel k's level parameter is master level + 1 + k. Its delay is the pair master delay + 2 + 2k
// and the next, carrying the high then the low byte.
void BuildGrundParams(int i, const ContValues& t, const ContValues& c, std::vector<CByteArray>& out)
{
    auto delay = [&](int param, int value) {
        const int d = WireDelay(value, i);
        out.push_back(MakeCommand3(i, param, static_cast<uint8_t>(d / 128)));
        out.push_back(MakeCommand3(i, param + 1, static_cast<uint8_t>(d % 128)));
    };
    if (t.masterLevel != c.masterLevel)
        out.push_back(MakeCommand3(i, BEF_PARAM_MASTER_LEVEL, WireByte(t.masterLevel, i)));
    if (t.masterDelay != c.masterDelay)
        delay(BEF_PARAM_MASTER_DELAY, t.masterDelay);
    for (int k = 0; k < 3; ++k)
        if (t.level[k] != c.level[k])
            out.push_back(MakeCommand3(i, BEF_PARAM_MASTER_LEVEL + 1 + k, WireByte(t.level[k], i)));
    for (int k = 0; k < 3; ++k)
        if (t.delay[k] != c.delay[k])
            delay(BEF_PARAM_MASTER_DELAY + 2 + 2 * k, t.delay[k]);
    if (t.speakerType != c.speakerType)
        out.push_back(MakeCommand3(i, BEF_PARAM_SPEAKER, WireByte(t.speakerType, i)));
    if (HiCutDiffers(t, c))
        out.push_back(MakeCommand3(i, BEF_PARAM_HICUT, WireByte(t.hiCut, i)));
    // Config, mute and phase compare the derived bytes, so a field change that leaves its byte the
    // same sends nothing.
    if (ConfigByte(t) != ConfigByte(c))
        out.push_back(MakeCommand3(i, BEF_PARAM_CONFIG, WireByte(ConfigByte(t), i)));
    if (MuteByte(t) != MuteByte(c))
        out.push_back(MakeCommand3(i, BEF_PARAM_MUTE, static_cast<uint8_t>(MuteByte(t))));
    if (PhaseByte(t) != PhaseByte(c))
        out.push_back(MakeCommand3(i, BEF_PARAM_PHASE, static_cast<uint8_t>(PhaseByte(t))));
}

// Band b uses parameter BEF_PARAM_EQ_BAND + b. eqBypass is neither counted nor written in any
// message here.
void BuildEQParams(int i, const ContValues& t, const ContValues& c, std::vector<CByteArray>& out)
{
    if (t.eqGain != c.eqGain)
        out.push_back(MakeCommand3(i, BEF_PARAM_EQ_GAIN, WireByte(t.eqGain, i)));
    for (int b = 0; b < EQ_BANDS; ++b)
        if (t.eq[b] != c.eq[b])
            out.push_back(MakeCommand3(i, BEF_PARAM_EQ_BAND + b, WireByte(t.eq[b], i)));
}

}  // namespace docwire
