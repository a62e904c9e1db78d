// Expert Sub low-pass stages in the filter slots 0x1D, 0x1C and 0x1B.
#include <cmath>

#include "document/DocWire.h"
#include "document/FennickDoc.h"
#include "link/FennickApp.h"
#include "platform/Trace.h"

namespace {

constexpr int FREQ_CODE_MAX = (1 << 21) - 1;  // 21 bits in three 7-bit bytes
constexpr int Q_CODE_MAX = 0x7F;

// Truncates toward zero and limits to lo..hi (NaN counts as lo).
int TruncClamp(double v, int lo, int hi)
{
    if (!(v >= lo))
        return lo;
    // Values from hi up to just under hi + 1 truncate to hi on the last line, so only hi + 1 and
    // above are caught here.
    if (v >= static_cast<double>(hi) + 1.0)
        return hi;
    return static_cast<int>(v);
}

// One filter slot written by SendContSub: its slot number, the sub entry giving shift and Q, and
// the EQ band whose gain fills a slot not used as a low-pass.
struct Slot {
    uint8_t number;
    int entry;  // sub configuration entry of a low-pass stage, or -1: given back to EQ band
    int band;
};

}  // namespace

// Example: hiCut 8 gives base 160, so a shift of 1.0 gives code 160 and 1.5 gives 240. Only the
// int range is enforced here; SendContSub limits to 21 bits.
int CFennickDoc::SubFreqCode(int hiCut, float shift)
{
    const double base = 80.0 + 10.0 * static_cast<double>(hiCut);
    return TruncClamp(base * static_cast<double>(shift), INT32_MIN, INT32_MAX);
}

// Adding 0.025 before dividing by 0.05 rounds to the nearest step: q 0.2 gives code 0, and each
// 0.05 above adds one.
int CFennickDoc::SubQCode(float q)
{
    const double code = ((static_cast<double>(q) - static_cast<double>(0.2f)) +
                         static_cast<double>(0.025f)) /
                        static_cast<double>(0.05f);
    return TruncClamp(code, INT32_MIN, INT32_MAX);
}

// Reports a change (1) until both a complete send and a sub send have happened. After that only a
// difference from the last-sent copy in hiCut, hiCutSlope or expertSub counts, read from the
// record m_Cont, not m_ContSend.
int CFennickDoc::IsContSubChanged(int i) const
{
    if (!m_App.m_bSentOnce[i] || !m_App.m_bSubSent[i])
        return 1;
    const ContValues& own = m_Cont[i];
    std::lock_guard<std::mutex> guard(m_App.m_LastSentLock);
    const ContValues& last = m_App.m_LastSent[i];
    return own.hiCut != last.hiCut || own.hiCutSlope != last.hiCutSlope ||
           own.expertSub != last.expertSub;
}

// With Expert Sub off nothing is sent, yet the sub is still marked as sent. Slope 0 uses one
// low-pass (entry 0) and gives slots 0x1C and 0x1B back to bands 28 and 27. Slope 1 uses entries 1
// and 2, and slope 2 uses entries 3 to 5. Any other slope sends nothing.
void CFennickDoc::SendContSub(int i)
{
    DebugTrace("CDoc::SendContSub für Controller %d\n", i + 1);
    const ContValues& own = m_Cont[i];
    if (!own.expertSub)
        return;
    static const Slot slopes[3][3] = {
        {{0x1D, 0, 0}, {0x1C, -1, 28}, {0x1B, -1, 27}},
        {{0x1D, 1, 0}, {0x1C, 2, 0}, {0x1B, -1, 27}},
        {{0x1D, 3, 0}, {0x1C, 4, 0}, {0x1B, 5, 0}},
    };
    if (own.hiCutSlope >= 0 && own.hiCutSlope <= 2) {
        CByteArray msg(LEN_DAT_PEQ);
        for (const Slot& slot : slopes[own.hiCutSlope]) {
            int freq, q, gain, type;
            if (slot.entry >= 0) {
                freq = SubFreqCode(own.hiCut, m_App.m_fSubShift[slot.entry]);
                q = SubQCode(m_App.m_fSubQ[slot.entry]);
                gain = 0x3C;
                type = 1;
            } else {
                // A freed slot is written as a type-4 stage at a fixed frequency, carrying the
                // band's gain from m_ContSend. The dispatchers run CalcContValues first to fill
                // it.
                freq = slot.band == 28 ? 25000 : 20000;
                q = 0x60;
                gain = m_ContSend.eq[slot.band];
                type = 4;
            }
            if (freq < 0 || freq > FREQ_CODE_MAX) {
                const int clamped = freq < 0 ? 0 : FREQ_CODE_MAX;
                DebugTrace("CDoc: Frequenz %d für Controller %d auf %d begrenzt\n", freq, i + 1,
                           clamped);
                freq = clamped;
            }
            if (q > Q_CODE_MAX || q < 0) {
                const int clamped = q < 0 ? 0 : Q_CODE_MAX;
                DebugTrace("CDoc: Q %d für Controller %d auf %d begrenzt\n", q, i + 1, clamped);
                q = clamped;
            }
            msg[3] = slot.number;
            Put21Bit(freq, 4, msg);
            msg[7] = static_cast<uint8_t>(q);
            msg[8] = docwire::WireByte(gain, i);
            msg[9] = static_cast<uint8_t>(type);
            // Each slot goes out as its own message, reusing the one buffer.
            FrameSysex(msg, i, DAT_PEQ);
            Send(i, msg);
        }
    }
    m_App.m_bSubSent[i] = 1;
}
