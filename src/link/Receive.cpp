// Receive parser and decoders; everything here runs on the receive thread.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "link/ByteTrace.h"
#include "link/FennickApp.h"
#include "platform/Trace.h"

namespace {

constexpr int LEN_DAT_RELOAD = 54;
constexpr int LEN_BLK_HEAD_MIN = 111;  // a BLK_FILT_RELOAD is looked at from this many bytes on
constexpr int SPEAKER_NAME_LEN = 18;

// These are the parameters the program sends to controllers, per the ranges in Protocol.h, and
// Decode3ByteAt removes a controller that sends one back; 0x17 to 0x1A and 0x1E are not among them
// and are decoded as answers.
bool IsReturnedParameter(int p)
{
    return (p >= 0x00 && p <= 0x0F) || p == BEF_LD_BLK_FILT || p == BEF_LD_TXT_FILT ||
           p == BEF_PARAM_EQ_GAIN || (p >= BEF_PARAM_CONFIG && p <= 0x40);
}

// The length that DecodeSysexAt waits for, known from the first three bytes of a SysEx
// message (five for a BLK_FILT_RELOAD); at least the five it looks at first.
int SysexLengthAwaited(const uint8_t* p, int size)
{
    // A bad channel index is dropped by DecodeSysexAt as soon as five bytes are there, so no more
    // are awaited.
    if (p[1] >= CONT_MAX)
        return 5;
    switch (p[2]) {
    case DAT_SETUP:
        return LEN_DAT_SETUP;
    case DAT_GRUND:
        return LEN_DAT_GRUND;
    case DAT_RELOAD:
        return LEN_DAT_RELOAD;
    case BLK_FILT_RELOAD: {
        // With only three or four bytes the count is not there yet; DecodeSysexAt reads it only
        // from LEN_BLK_HEAD_MIN bytes on.
        if (size < 5)
            return LEN_BLK_HEAD_MIN;
        const int count = p[3] * 128 + p[4];
        // Example: count 100 awaits 2 × 100 + 7 = 207 bytes, and count 20 awaits 111 since 47 is
        // less; a count above BLK_FILE_MAX is rejected at 111.
        return count > BLK_FILE_MAX ? LEN_BLK_HEAD_MIN : std::max(LEN_BLK_HEAD_MIN, 2 * count + 7);
    }
    case TXT_FILT:
        return LEN_TXT_FILT;
    case DAT_PEQ:
        return LEN_DAT_PEQ;
    case LEV_PEQ:
        return LEN_LEV_PEQ;
    case IS_ALIVE_ADVANCED:
        return LEN_IS_ALIVE_ADVANCED;
    case ALIVE_ADVANCED:
        return LEN_ALIVE_ADVANCED;
    case INIT_PEQ:
        return LEN_INIT_PEQ;
    // Unknown commands are dropped by DecodeSysexAt at five bytes.
    default:
        return 5;
    }
}

} // namespace

void CFennickApp::RecvTrace(const char* format, ...)
{
    if (!m_pRecvTrace && !TraceEnabled())
        return;
    va_list args;
    va_start(args, format);
    if (m_pRecvTrace) {
        m_pRecvTrace->AddV(format, args);
    } else {
        char line[1024];
        if (std::vsnprintf(line, sizeof line, format, args) >= 0)
            DebugTrace("%s", line);
    }
    va_end(args);
}

void CFennickApp::DatenEmpfangen(const uint8_t* data, int count)
{
    // The chunk's trace lines go out in blocks when this call ends.
    TraceBlock trace;
    // Attach is declared after trace, so it is destroyed first: m_pRecvTrace is cleared on every
    // return, the early one below included, before the block it points to goes away.
    struct Attach {
        CFennickApp& app;
        ~Attach() { app.m_pRecvTrace = nullptr; }
    } attach{*this};
    m_pRecvTrace = &trace;

    trace.Add("CApp::DatenEmpfangen mit clock=%d\n", m_Clock.Now());
    trace.AddBytes("R:", data, count);
    // With no adapter found and no probe running, the chunk is only traced; it is neither parsed
    // nor kept, and the bytes kept before stay as they are.
    if (!m_bDongleFound && !m_bDongleProbe)
        return;

    CByteArray& buf = m_aRecvBuf;
    // m_aRecvBuf was emptied at the end of the last call, so after the swap buf holds the kept
    // bytes and m_aRecvRest holds nothing until the end of this call.
    buf.swap(m_aRecvRest);  // the kept bytes first
    m_aRecvRest.clear();
    bool echo = false;
    if (count > 0) {
        const size_t kept = buf.size();
        buf.resize(kept + static_cast<size_t>(count));
        uint8_t* out = buf.data() + kept;
        // Each byte is written, but out moves on only past bytes other than TEST_RS232, so every
        // RS-232 echo byte is removed wherever it sits. Example: chunk 80 FD 01 05 appends 80 01
        // 05 and sets echo.
        for (int i = 0; i < count; ++i) {
            const uint8_t b = data[i];
            *out = b;
            out += b != TEST_RS232;
            echo |= b == TEST_RS232;
        }
        buf.resize(static_cast<size_t>(out - buf.data()));
        if (echo)
            m_bRS232Echo = 1;
    }

    const int size = static_cast<int>(buf.size());
    const uint8_t* p = buf.data();
    int pos = 0;
    while (pos < size) {
        const uint8_t b = p[pos];
        // During a probe only the first byte is taken as the answer: it is compared with the
        // expected checksum and parsing stops, with the remaining bytes kept. Example: expecting
        // 0x7C, chunk 7C C0 19 finds the adapter, and C0 19 is decoded with the next chunk.
        if (m_bDongleProbe && !m_bDongleFound) {
            m_bDongleFound = (b == m_nDongleAnswer) ? 1 : 0;
            ++pos;
            break;
        }
        int used;
        // Status 0x80–0x9F starts a three-byte command, 0xC0–0xDF a two-byte one and 0xF0 a SysEx
        // message; any other byte, a data byte outside a message included, is taken alone, which
        // lets the parser reach the next status.
        if (b >= 0x80 && b <= 0x9F)
            used = Decode3ByteAt(p + pos, size - pos);
        else if (b >= 0xC0 && b <= 0xDF)
            used = Decode2ByteAt(p + pos, size - pos);
        else if (b != SYSEX_START) {
            if (b == TEST_MIDI_LOOP)
                m_bLoopEcho = 1;
            else if (b == SETUP_TOKEN)
                m_bAutoSetupToken = 0;
            used = 1;
        } else
            used = DecodeSysexAt(p + pos, size - pos);
        // 0 means the message at pos is not complete, so it and everything after it are kept.
        if (used == 0)
            break;
        pos += used;
    }

    if (pos < size) {
        int keep = size - pos;
        // Only the newest RECV_REST_MAX bytes are kept: with RECV_REST_MAX + 10 left, the 10
        // oldest are dropped, and the kept bytes may then start inside a message.
        if (keep > RECV_REST_MAX) {
            RecvTrace("CApp::DatenEmpfangen verwirft %d alte Bytes\n", keep - RECV_REST_MAX);
            pos += keep - RECV_REST_MAX;
            keep = RECV_REST_MAX;
        }
        m_aRecvRest.assign(p + pos, p + size);
    }
    buf.clear();
    // The link's waits look at what this chunk changed; the part of a message changes nothing.
    if (pos > 0 || echo)
        m_Wake.Notify();
}

// Counts the bytes still missing from the kept message; it is 0 when nothing is kept, no adapter
// is found yet, the first kept byte starts no known message, or enough bytes are there.
int CFennickApp::RecvBytesAwaited() const
{
    const CByteArray& rest = m_aRecvRest;
    const int size = static_cast<int>(rest.size());
    // Until the adapter has answered, every chunk's first byte may be its answer.
    if (size == 0 || !m_bDongleFound)
        return 0;
    int len = 0;
    if (rest[0] >= 0x80 && rest[0] <= 0x9F)
        len = 3;
    else if (rest[0] >= 0xC0 && rest[0] <= 0xDF)
        len = 2;
    else if (rest[0] == SYSEX_START)
        len = size < 3 ? 5 : SysexLengthAwaited(rest.data(), size);
    // Example: a kept 90 05 awaits 1 byte, and ten kept bytes of a DAT_GRUND await 22 − 10 = 12.
    return len > size ? len - size : 0;
}

int CFennickApp::Decode2ByteCommand(CByteArray& buf)
{
    // The wrappers consume from the buffer's front: erasing 0 bytes leaves an incomplete message
    // in place, and the result is 1 once something was consumed.
    const int used = Decode2ByteAt(buf.data(), static_cast<int>(buf.size()));
    buf.erase(buf.begin(), buf.begin() + used);
    return used ? 1 : 0;
}

int CFennickApp::Decode3ByteCommand(CByteArray& buf)
{
    const int used = Decode3ByteAt(buf.data(), static_cast<int>(buf.size()));
    buf.erase(buf.begin(), buf.begin() + used);
    return used ? 1 : 0;
}

int CFennickApp::DecodeSysex(CByteArray& buf)
{
    const int used = DecodeSysexAt(buf.data(), static_cast<int>(buf.size()));
    buf.erase(buf.begin(), buf.begin() + used);
    return used ? 1 : 0;
}

int CFennickApp::Decode2ByteAt(const uint8_t* p, int size)
{
    // Once both bytes are there, two are always consumed, an unknown code included.
    if (size < 2)
        return 0;
    // Example: C3 19 gives channel 3 and BEF_ACK, which clears that channel's pending command.
    const int n = p[0] - CMD2_BASE;
    switch (p[1]) {
    case BEF_IS_ALIVE:
    case BEF_LD_SETUP:
    case BEF_PANIK:
        RecvTrace("BEF_PANIK, BEF_LD_SETUP oder BEF_IS_ALIVE für Controller %d empfangen, "
                   "entferne Controller aus Konfiguration.\n",
                   n);
        EntferneController(n);
        break;
    case BEF_ACK:
        ClearContCommand(n);
        break;
    case BEF_DOUBLE:
        m_bPresent[n] = 0;
        m_bDoubleChannel[n] = 1;
        WakeScan();
        ClearContCommand(n);
        break;
    case BEF_FILT_END:
        m_bFiltListPending[n] = 0;
        ClearContCommand(n);
        break;
    default:
        RecvTrace("Ungültigen 2-Byte-Befehl von Controller %d empfangen, letzten Befehl "
                   "wiederholen.\n",
                   n + 1);
        RequestRepeat(n);
        break;
    }
    return 2;
}

int CFennickApp::Decode3ByteAt(const uint8_t* p, int size)
{
    if (size < 3)
        return 0;
    const int n = p[0] - CMD3_BASE;
    const int param = p[1];
    const uint8_t v = p[2];
    // Example: 82 0C 01 carries the mute parameter, one the program sends, so controller 2 is
    // removed.
    if (IsReturnedParameter(param)) {
        RecvTrace("3-Byte Befehl %d für Controller %d empfangen, entferne Controller aus "
                   "Konfiguration.\n",
                   param, n);
        EntferneController(n);
        return 3;
    }
    switch (param) {
    case BEF_LIMTEMP:
        SetLimiterState(n, v);
        if (m_pRecvTrace)
            m_pRecvTrace->AddHex2("BEF_LIMTEMP = ", v);
        else
            RecvTrace("BEF_LIMTEMP = %2.2x", v);
        ClearContCommand(n);
        break;
    case BEF_ERROR: {
        RecvTrace("Controller %d hat Fehler Nr. %d gesendet\n", n + 1, v);
        // code x 256 + v in 32 bits; the report may take the code at the same moment.
        int32_t code = m_nErrorCode[n].load();
        while (!m_nErrorCode[n].compare_exchange_weak(
            code, static_cast<int32_t>(static_cast<uint32_t>(code) * 256u + v))) {
        }
        WakeScan();
        break;
    }
    case BEF_FILT_ERROR:
        RecvTrace("Controller %d hat Fehler für Filter Nr. %d gesendet\n", n + 1, v);
        m_nFiltError[n] = v;
        WakeScan();
        ClearContCommand(n);
        break;
    case BEF_ALIVE:
        m_bPresent[n] = 1;
        ClearContCommand(n);
        break;
    case BEF_AUTO_SETUP:
        // An auto-setup answer clears the pending command of every channel, not just the sender's.
        for (int k = 0; k < CONT_MAX; ++k)
            ClearContCommand(k);
        m_bAutoSetupReply = 0;
        break;
    default:
        RecvTrace("Ungültigen 3-Byte-Befehl von Controller %d empfangen, letzten Befehl "
                   "wiederholen.\n",
                   n + 1);
        RequestRepeat(n);
        break;
    }
    return 3;
}

int CFennickApp::DecodeSysexAt(const uint8_t* p, int size)
{
    // Returns 0 while incomplete, 1 to drop only the 0xF0 so that the bytes after it are parsed
    // again, or the whole message's length.
    if (size < 5)
        return 0;
    const int n = p[1];
    if (n >= CONT_MAX) {
        RecvTrace("Sysex mit ungültigem Index empfangen !!!!!!!!!!\n");
        return 1;
    }

    // 0: incomplete; 1: only the 0xF0 dropped (trace written, repetition asked); len: passed.
    auto check = [&](int len, const char* endTrace, const char* sumTrace) -> int {
        if (size < len)
            return 0;
        // The end byte is tested before the checksum, and a null sumTrace skips the checksum.
        if (p[len - 1] != SYSEX_END) {
            RecvTrace(endTrace, n + 1);
            RequestRepeat(n);
            return 1;
        }
        if (sumTrace && p[len - 2] != ::CalcChecksum(len - 2, p)) {
            RecvTrace(sumTrace, n + 1);
            RequestRepeat(n);
            return 1;
        }
        return len;
    };
    // Only a message that passed check removes the controller; an incomplete one waits, and a bad
    // one only asks for a repetition.
    auto removeIfPassed = [&](int used, int len) {
        if (used == len)
            EntferneController(n);
        return used;
    };
    static const char* const INVALID =
        "Ungültigen Sysex-Befehl von Controller %d empfangen, letzten Befehl wiederholen "
        "!!!!!!!!!!\n";

    switch (p[2]) {
    case DAT_SETUP:
        return removeIfPassed(
            check(LEN_DAT_SETUP,
                  "Falschen Sysex-Befehl DAT_SETUP von Controller %d, letzten Befehl wiederholen "
                  "!!!!!!!!!!\n",
                  nullptr),
            LEN_DAT_SETUP);
    case DAT_GRUND:
        return removeIfPassed(
            check(LEN_DAT_GRUND,
                  "Falschen Sysex-Befehl DAT_GRUND von Controller %d, letzten Befehl wiederholen "
                  "!!!!!!!!!!\n",
                  nullptr),
            LEN_DAT_GRUND);
    case DAT_RELOAD: {
        const int used =
            check(LEN_DAT_RELOAD,
                  "Falschen Sysex-Befehl DAT_RELOAD von Controller %d, letzten Befehl wiederholen "
                  "!!!!!!!!!!\n",
                  "Falsche Sysex-Prüfsumme DAT_RELOAD von Controller %d, letzten Befehl "
                  "wiederholen !!!!!!!!!!\n");
        if (used != LEN_DAT_RELOAD)
            return used;
        // Byte 15 is the speaker type; a type outside FILT_SLOTS leaves the stored type and name
        // as they were.
        const int type = p[15];
        std::string speakerName;
        // The name is fetched before m_LastSentLock is taken, so that lock is not held during the
        // lookup.
        if (type < FILT_SLOTS)
            speakerName = GetContFilterName(n, type);
        else
            RecvTrace("DAT_RELOAD von Controller %d mit Lautsprechertyp %d, Name bleibt\n",
                       n + 1, type);
        {
            std::lock_guard<std::mutex> guard(m_LastSentLock);
            ContValues& c = m_LastSent[n];
            c.masterLevel = p[3] - LEVEL_WIRE_OFFSET;
            for (int i = 0; i < 3; ++i)
                c.level[i] = p[4 + i] - LEVEL_WIRE_OFFSET;
            // These are 14-bit values as Put14Bit writes them: 02 2C gives 2 × 128 + 44 = 300.
            c.masterDelay = p[7] * 128 + p[8];
            for (int i = 0; i < 3; ++i)
                c.delay[i] = p[9 + 2 * i] * 128 + p[10 + 2 * i];
            // Byte 18 holds the mutes and byte 19 the phase reversals, with bits 0–2 for the bands
            // and bit 3 for the master. Example: 0x0A mutes band 1 and the master.
            c.masterMute = (p[18] >> 3) & 1;
            c.masterPhaseRev = (p[19] >> 3) & 1;
            for (int i = 0; i < 3; ++i) {
                c.mute[i] = (p[18] >> i) & 1;
                c.phaseRev[i] = (p[19] >> i) & 1;
            }
            if (type < FILT_SLOTS) {
                c.speakerType = type;
                c.speakerName = speakerName;
            }
            // Byte 16 holds hi-cut in bits 0–5 and expert sub in bit 6; byte 17 holds input in
            // bits 0–1, keylock in 2, mid-high only in 3, hi-cut slope in 4–5 and bass only in 6.
            c.hiCut = p[16] & 0x3F;
            c.expertSub = (p[16] >> 6) & 1;
            c.input = p[17] & 3;
            c.keylock = (p[17] >> 2) & 1;
            c.midHighOnly = (p[17] >> 3) & 1;
            c.bassOnly = (p[17] >> 6) & 1;
            c.hiCutSlope = (p[17] >> 4) & 3;
            c.eqGain = p[20] - EQ_WIRE_OFFSET;
            for (int b = 0; b < EQ_BANDS; ++b)
                c.eq[b] = p[21 + b] - EQ_WIRE_OFFSET;
        }
        m_bReloadDone[n] = 1;
        m_bSentOnce[n] = 1;
        m_bSubSent[n] = 0;
        ClearContCommand(n);
        WakeIdle();  // the UI thread's idle turn takes the values over
        return used;
    }
    // Only the three head bytes are consumed; the bytes after them are parsed again from the
    // start, single bytes being dropped until the next status.
    case BLK_FILT:
        RecvTrace("BLK_FILT für Controller %d empfangen, entferne Controller aus "
                   "Konfiguration.\n",
                   n);
        EntferneController(n);
        return 3;
    case BLK_FILT_RELOAD: {
        static const char* const END_TRACE =
            "Falschen Sysex-Befehl BLK_FILT_RELOAD von Controller %d, letzten Befehl wiederholen "
            "!!!!!!!!!!\n";
        // The head is awaited at LEN_BLK_HEAD_MIN bytes, as SysexLengthAwaited predicts, before
        // the count is read.
        if (size < LEN_BLK_HEAD_MIN)
            return 0;
        const int count = p[3] * 128 + p[4];
        if (count > BLK_FILE_MAX) {
            // No image of this size exists: malformed, so the kept bytes stay bounded.
            RecvTrace(END_TRACE, n + 1);
            RequestRepeat(n);
            return 1;
        }
        // Example: count 100 gives 207 bytes, made of five head bytes, 200 data bytes in pairs,
        // the checksum and the end byte.
        const int len = 2 * count + 7;
        if (size < len)
            return 0;
        if (p[len - 1] != SYSEX_END) {
            RecvTrace(END_TRACE, n + 1);
            RequestRepeat(n);
            return 1;
        }
        const int received = p[len - 2];
        const int computed = ::CalcChecksum(len - 2, p);
        if (received != computed) {
            RecvTrace("Empfangene Prüfsumme: %#x\nErrechnete Prüfsumme: %#x\n", received,
                       computed);
            RecvTrace("Falsche Sysex-Prüfsumme BLK_FILT_RELOAD von Controller %d, letzten "
                       "Befehl wiederholen !!!!!!!!!!\n",
                       n + 1);
            RequestRepeat(n);
            return 1;
        }
        CByteArray image(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            image[i] = static_cast<uint8_t>(p[5 + 2 * i] * 128 + p[6 + 2 * i]);
        if (m_pRecvTrace)
            m_pRecvTrace->Flush();  // keeps the order with the traces of the store
        StoreBlk(image, count);
        ClearContCommand(n);
        return len;
    }
    case TXT_FILT: {
        const int used =
            check(LEN_TXT_FILT, "Falschen Sysex-Befehl TXT_FILT von Controller %d !!!!!!!!!!\n",
                  "Falsche Sysex-Prüfsumme TXT_FILT von Controller %d, letzten Befehl "
                  "wiederholen !!!!!!!!!!\n");
        if (used != LEN_TXT_FILT)
            return used;
        // Byte 3 is the slot and bytes 4–21 the 18-byte name, followed by the checksum and the end
        // byte: 24 bytes in all.
        const int k = p[3];
        if (k < FILT_SLOTS) {
            std::string entry(reinterpret_cast<const char*>(p + 4), SPEAKER_NAME_LEN);
            entry.push_back('\0');
            std::lock_guard<std::mutex> guard(m_FilterLock);
            m_strContFilter[n][k] = std::move(entry);
        } else {
            RecvTrace("TXT_FILT von Controller %d mit Eintrag %d ohne Platz in der Liste\n",
                       n + 1, k);
        }
        ClearContCommand(n);
        return used;
    }
    case DAT_PEQ:
        return removeIfPassed(check(LEN_DAT_PEQ, INVALID, nullptr), LEN_DAT_PEQ);
    case LEV_PEQ:
        return removeIfPassed(
            check(LEN_LEV_PEQ,
                  "Falschen Sysex-Befehl LEV_PEQ von Controller %d, letzten Befehl wiederholen "
                  "!!!!!!!!!!\n",
                  nullptr),
            LEN_LEV_PEQ);
    case IS_ALIVE_ADVANCED: {
        const int used = check(LEN_IS_ALIVE_ADVANCED,
                               "Falschen Sysex-Befehl IS_ALIVE_ADVANCED von Controller %d, "
                               "letzten Befehl wiederholen !!!!!!!!!!\n",
                               nullptr);
        if (used == LEN_IS_ALIVE_ADVANCED) {
            // Receiving IS_ALIVE_ADVANCED, which the program itself sends, marks the channel
            // absent.
            m_bPresent[n] = 0;
            ClearContCommand(n);
        }
        return used;
    }
    case ALIVE_ADVANCED: {
        const int used = check(LEN_ALIVE_ADVANCED,
                               "Falschen Sysex-Befehl ALIVE_ADVANCED von Controller %d, letzten "
                               "Befehl wiederholen !!!!!!!!!!\n",
                               "Falsche Sysex-Prüfsumme ALIVE_ADVANCED von Controller %d, "
                               "letzten Befehl wiederholen !!!!!!!!!!\n");
        if (used == LEN_ALIVE_ADVANCED) {
            SetLimiterState(n, p[4]);
            if (m_pRecvTrace)
                m_pRecvTrace->AddHex2("ALIVEADVANCED = ", p[4]);
            else
                RecvTrace("ALIVEADVANCED = %2.2x", p[4]);
            m_bPresent[n] = 1;
            ClearContCommand(n);
        }
        return used;
    }
    case INIT_PEQ:
        return removeIfPassed(
            check(LEN_INIT_PEQ,
                  "Falschen Sysex-Befehl INIT_PEQ von Controller %d, letzten Befehl wiederholen "
                  "!!!!!!!!!!\n",
                  nullptr),
            LEN_INIT_PEQ);
    default:
        // An unknown command drops only the 0xF0 and asks for a repetition.
        RecvTrace(INVALID, n + 1);
        RequestRepeat(n);
        return 1;
    }
}

void CFennickApp::EntferneController(int n)
{
    RecvTrace("CApp::EntferneController für Controller %d\n", n + 1);
    m_bRemoved[n] = 1;
    m_bPresent[n] = 0;
    WakeScan();
    ClearContCommand(n);
}

void CFennickApp::SetLimiterState(int n, uint8_t bits)
{
    // Bits 0–2 are the three bands' peak flags and bits 3–5 their temperature flags; the masked
    // value is passed, nonzero meaning set. Example: 0x09 sets band 0's peak and temperature.
    static const int PEAK_MASK[3] = {0x01, 0x02, 0x04};
    static const int TEMP_MASK[3] = {0x08, 0x10, 0x20};
    for (int band = 0; band < 3; ++band) {
        m_LimTemp.SetPeak(n, band, bits & PEAK_MASK[band]);
        m_LimTemp.SetTemp(n, band, bits & TEMP_MASK[band]);
    }
    if (IAppView* view = m_pActiveView)
        view->UpdateLimiterRow(n);
    if (ILimiterWindow* wnd = m_pLimiterWnd)
        wnd->UpdateLeds(n);
}

void CFennickApp::RequestRepeat(int n)
{
    bool empty;
    {
        std::lock_guard<std::mutex> guard(m_ChannelLock[n]);
        // Under the channel's lock, with no last command to repeat only the retry count grows;
        // otherwise the repeat is marked pending with the sequence number current at this moment.
        empty = m_aLastCommand[n].empty();
        if (empty) {
            m_nRetries[n] += 1;
        } else {
            m_bRepeatPending[n] = 1;
            m_nPendingSeq[n] = m_nCommandSeq[n];  // the command this answer was for
        }
    }
    if (!empty) {
        WakeScan();  // the scan thread writes it unless a waiting sender does first
        return;
    }
    RecvTrace("CApp::ContSendenWiederholen für Controller %d\n", n + 1);
    RecvTrace("Kommandopuffer leer?\n");
}
