/*
 * Drives the receive path with byte chunks through OnlineRig::Feed and checks how each message
 * changes per-channel state. That state covers acknowledged waits, presence, removal and duplicate
 * flags, limiter peaks and temperatures, error codes, filter lists, reloaded values and stored
 * filter files. Arm puts a channel into waiting for an acknowledgement and Waiting tells whether
 * that wait remains, so most tests arm a channel, feed bytes and ask whether the wait ended. Bytes
 * of an incomplete message stay in m_aRecvRest until a later chunk completes them. Recording stubs
 * capture which view rows and limiter LEDs were refreshed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "LinkTestUtil.h"
#include "platform/Trace.h"

using namespace linktest;

namespace {

// Channel n waits for the acknowledgement of a poll.
void Arm(CFennickApp& app, int n)
{
    // The stored command is a two-byte poll, 0xC0 plus the channel then 0x14, the same form fed
    // back below as a returned BEF_IS_ALIVE.
    app.m_aLastCommand[n] = Bytes({0xC0 + n, 0x14});
    app.m_bWaitAck[n] = 1;
}

bool Waiting(CFennickApp& app, int n)
{
    // A channel counts as waiting while either the ack flag or the stored command remains, so an
    // acknowledgement must clear both.
    return app.m_bWaitAck[n] != 0 || !app.m_aLastCommand[n].empty();
}

// Records each row the receive path asks the view to refresh; it has no document.
struct RecordingView : IAppView {
    CFennickDoc* GetDocument() override { return nullptr; }
    void ProgramChange() override {}
    void UpdateLimiterRow(int n) override { rows.push_back(n); }
    std::vector<int> rows;
};

// Records each channel whose limiter LEDs are refreshed.
struct RecordingLimiter : ILimiterWindow {
    void UpdateLeds(int n) override { leds.push_back(n); }
    void ShowWindow() override {}
    void HideWindow() override {}
    std::vector<int> leds;
};

} // namespace

// Replies that end the wait of their channel, and what else they change.
TEST(Receive, AcknowledgingAndReturnedMessages)
{
    struct Case {
        const char* what;
        CByteArray bytes;
        int n;
        int presentBefore;
        int present;  // afterwards
        int removed;
        int doubled;
    };
    const CByteArray returnedSetup = Sysex(6, DAT_SETUP, LEN_DAT_SETUP);
    const CByteArray returnedGrund = Sysex(6, DAT_GRUND, LEN_DAT_GRUND);
    const CByteArray returnedPeq = Sysex(6, DAT_PEQ, LEN_DAT_PEQ);
    const CByteArray returnedLevPeq = Sysex(6, LEV_PEQ, LEN_LEV_PEQ);
    const CByteArray returnedInitPeq = Sysex(6, INIT_PEQ, LEN_INIT_PEQ);
    // The channel is the low five bits of the status byte, so 0x85 is channel 5 and 0x9F or 0xDF
    // is channel 31; SysEx carries it in the second byte. Returned messages mark the channel
    // removed and not present, except IS_ALIVE_ADVANCED. BEF_DOUBLE marks it doubled, and
    // BEF_ALIVE marks an absent channel present.
    const Case cases[] = {
        {"BEF_ACK", Bytes({0xC3, 0x19}), 3, 1, 1, 0, 0},
        {"returned Master level", Bytes({0x85, 0x00, 0x6E}), 5, 1, 0, 1, 0},
        {"returned EQ gain", Bytes({0x85, 0x1C, 0x3C}), 5, 1, 0, 1, 0},
        {"returned BEF_LD_BLK_FILT", Bytes({0x85, 0x14, 0x02}), 5, 1, 0, 1, 0},
        {"returned EQ band 30", Bytes({0x85, 0x40, 0x3C}), 5, 1, 0, 1, 0},
        {"returned IS_ALIVE_ADVANCED", Bytes({0xF0, 0x04, 0x0B, 0x03, 0x03, 0x40, 0x45, 0xF7}), 4,
         1, 0, 0, 0},
        {"BEF_DOUBLE", Bytes({0xC2, 0x1A}), 2, 1, 0, 0, 1},
        {"returned BEF_IS_ALIVE", Bytes({0xC6, 0x14}), 6, 1, 0, 1, 0},
        {"returned BEF_LD_SETUP", Bytes({0xC6, 0x15}), 6, 1, 0, 1, 0},
        {"BEF_PANIK", Bytes({0xC6, 0x16}), 6, 1, 0, 1, 0},
        {"BEF_ALIVE on channel 32", Bytes({0x9F, 0x1A, 0x00}), 31, 0, 1, 0, 0},
        {"BEF_ACK on channel 32", Bytes({0xDF, 0x19}), 31, 1, 1, 0, 0},
        {"BEF_LIMTEMP", Bytes({0x87, 0x17, 0x00}), 7, 1, 1, 0, 0},
        {"returned DAT_SETUP", returnedSetup, 6, 1, 0, 1, 0},
        {"returned DAT_GRUND", returnedGrund, 6, 1, 0, 1, 0},
        {"returned DAT_PEQ", returnedPeq, 6, 1, 0, 1, 0},
        {"returned LEV_PEQ", returnedLevPeq, 6, 1, 0, 1, 0},
        {"returned INIT_PEQ", returnedInitPeq, 6, 1, 0, 1, 0},
        {"returned BLK_FILT", Sysex(6, BLK_FILT, 2 * 30 + 7), 6, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        // A fresh rig per case keeps flags from carrying between cases.
        OnlineRig o;
        Arm(o.app, c.n);
        o.app.m_bPresent[c.n] = c.presentBefore;
        o.Feed(c.bytes);
        EXPECT_FALSE(Waiting(o.app, c.n)) << c.what;
        EXPECT_EQ(o.app.m_bPresent[c.n], c.present) << c.what;
        EXPECT_EQ(o.app.m_bRemoved[c.n], c.removed) << c.what;
        EXPECT_EQ(o.app.m_bDoubleChannel[c.n], c.doubled) << c.what;
        EXPECT_TRUE(o.app.m_aRecvRest.empty()) << c.what;
        EXPECT_EQ(o.app.m_bRepeatPending[c.n], 0) << c.what;
        // Only the addressed channel may be marked removed.
        for (int k = 0; k < CONT_MAX; ++k) {
            if (k != c.n) {
                EXPECT_EQ(o.app.m_bRemoved[k], 0) << c.what << " channel " << k;
            }
        }
    }
}

// Invalid and malformed messages: only the first byte goes, the rest is parsed again, and
// the channel's last command is asked for again without being written on this thread.
TEST(Receive, MalformedMessagesAskForRepetition)
{
    // Each bad message corrupts one byte of a valid one. A flipped data bit breaks the checksum,
    // and a zero in place of the 0xF7 end byte breaks the frame. In the 54-byte DAT_RELOAD, index
    // 52 is the checksum.
    CByteArray badAlive = Sysex(3, ALIVE_ADVANCED, LEN_ALIVE_ADVANCED, Bytes({0x00, 0x05}));
    badAlive[5] ^= 0x01;
    CByteArray badSetupEnd = Sysex(3, DAT_SETUP, LEN_DAT_SETUP);
    badSetupEnd.back() = 0x00;
    CByteArray badPeqEnd = Sysex(3, DAT_PEQ, LEN_DAT_PEQ);
    badPeqEnd.back() = 0x00;
    CByteArray badTxtEnd = Sysex(3, TXT_FILT, LEN_TXT_FILT);
    badTxtEnd.back() = 0x00;
    CByteArray badReloadSum = Sysex(3, DAT_RELOAD, 54);
    badReloadSum[52] ^= 0x01;
    struct Case {
        CByteArray bytes;
        const char* trace;
    };
    // Traces number controllers from one, so channel 3 appears as Controller 4.
    const Case cases[] = {
        {Bytes({0xC3, 0x17}), "Ungültigen 2-Byte-Befehl von Controller 4 empfangen"},
        {Bytes({0x83, 0x10, 0x00}), "Ungültigen 3-Byte-Befehl von Controller 4 empfangen"},
        {Bytes({0x83, 0x41, 0x00}), "Ungültigen 3-Byte-Befehl von Controller 4 empfangen"},
        {Bytes({0xF0, 0x03, 0x07, 0x01, 0x02}), "Ungültigen Sysex-Befehl von Controller 4"},
        {badAlive, "Falsche Sysex-Prüfsumme ALIVE_ADVANCED von Controller 4"},
        {badSetupEnd, "Falschen Sysex-Befehl DAT_SETUP von Controller 4"},
        {badPeqEnd, "Ungültigen Sysex-Befehl von Controller 4"},
        {badTxtEnd, "Falschen Sysex-Befehl TXT_FILT von Controller 4 !!!!!!!!!!\n"},
        {badReloadSum, "Falsche Sysex-Prüfsumme DAT_RELOAD von Controller 4"},
    };
    for (const Case& c : cases) {
        OnlineRig o;
        Arm(o.app, 3);
        TraceCapture trace;
        o.Feed(c.bytes);
        EXPECT_TRUE(trace.Contains(c.trace)) << c.trace;
        EXPECT_TRUE(Waiting(o.app, 3)) << c.trace;
        EXPECT_EQ(o.app.m_bRepeatPending[3], 1) << c.trace;
        EXPECT_EQ(o.app.m_bPresent[3], 0) << c.trace;
        EXPECT_EQ(o.app.m_bRemoved[3], 0) << c.trace;
        EXPECT_TRUE(o.link.Writes().empty()) << c.trace;  // nothing written by the decoder
        // After the first byte is dropped, the remaining bytes are parsed again, and none of them
        // is left kept.
        EXPECT_TRUE(o.app.m_aRecvRest.empty()) << c.trace;
    }
}

TEST(Receive, AliveAdvancedSplitAcrossChunks)
{
    OnlineRig o;
    RecordingView view;
    RecordingLimiter limiter;
    o.app.m_pActiveView = &view;
    o.app.SetLimiterWindow(&limiter);
    Arm(o.app, 2);
    // Five of the seven bytes are held in the rest, and no state changes yet.
    o.Feed(Bytes({0xF0, 0x02, 0x0C, 0x00, 0x05}));
    EXPECT_TRUE(Waiting(o.app, 2));
    EXPECT_EQ(o.app.m_aRecvRest.size(), 5u);
    EXPECT_TRUE(view.rows.empty());
    // 0x03 is the checksum, since 0xF0 + 0x02 + 0x0C + 0x00 + 0x05 = 0x103, whose low seven bits
    // are 3.
    o.Feed(Bytes({0x03, 0xF7}));
    EXPECT_FALSE(Waiting(o.app, 2));
    EXPECT_EQ(o.app.m_bPresent[2], 1);
    // Data byte 0x05 has bits 0x01 and 0x04, read back as peak 1 in band 0 and 4 in band 2.
    EXPECT_EQ(o.app.GetPeak(2, 0), 1);
    EXPECT_EQ(o.app.GetPeak(2, 1), 0);
    EXPECT_EQ(o.app.GetPeak(2, 2), 4);
    EXPECT_EQ(view.rows, std::vector<int>{2});
    EXPECT_EQ(limiter.leds, std::vector<int>{2});
    EXPECT_TRUE(o.app.m_aRecvRest.empty());
}

TEST(Receive, LimiterByteSetsAndClearsAllSixFlags)
{
    OnlineRig o;
    for (int band = 0; band < 3; ++band) {
        o.app.m_LimTemp.SetPeak(1, band, 1);
        o.app.m_LimTemp.SetTemp(1, band, 1);
    }
    // 0x24 has bits 0x04 and 0x20: the band 2 peak and the band 2 temperature. The other four
    // flags set beforehand are cleared.
    o.Feed(Bytes({0x81, 0x17, 0x24}));
    EXPECT_EQ(o.app.GetPeak(1, 0), 0);
    EXPECT_EQ(o.app.GetPeak(1, 1), 0);
    EXPECT_EQ(o.app.GetPeak(1, 2), 4);
    EXPECT_EQ(o.app.GetTemp(1, 0), 0);
    EXPECT_EQ(o.app.GetTemp(1, 1), 0);
    EXPECT_EQ(o.app.GetTemp(1, 2), 0x20);
}

TEST(Receive, FdIsStrippedWherever)
{
    OnlineRig o;
    Arm(o.app, 2);
    const CByteArray alive = Sysex(2, ALIVE_ADVANCED, LEN_ALIVE_ADVANCED, Bytes({0x00, 0x05}));
    CByteArray withEcho;
    // 0xFD is inserted before every byte, including inside the SysEx. Each is removed and sets
    // m_bRS232Echo, and the message still decodes.
    for (uint8_t b : alive) {
        withEcho.push_back(0xFD);
        withEcho.push_back(b);
    }
    o.app.m_bRS232Echo = 0;
    o.Feed(withEcho);
    EXPECT_EQ(o.app.m_bRS232Echo, 1);
    EXPECT_EQ(o.app.m_bPresent[2], 1);
    EXPECT_FALSE(Waiting(o.app, 2));
}

TEST(Receive, SysexWithChannelAbove31IsDroppedWithoutRepetition)
{
    OnlineRig o;
    TraceCapture trace;
    // 0x20 is channel 32, outside 0 to 31, so there is no channel to repeat; nothing of the chunk,
    // including the trailing C1 19, is kept.
    o.Feed(Bytes({0xF0, 0x20, 0x0C, 0x00, 0x05, 0xC1, 0x19}));
    EXPECT_TRUE(trace.Contains("Sysex mit ungültigem Index empfangen !!!!!!!!!!\n"));
    for (int n = 0; n < CONT_MAX; ++n)
        EXPECT_EQ(o.app.m_bRepeatPending[n], 0);
    EXPECT_TRUE(o.app.m_aRecvRest.empty());
}

TEST(Receive, TestBytesAndTokens)
{
    OnlineRig o;
    o.app.m_bAutoSetupToken = 1;
    // This chunk sets the loop echo flag, clears the auto-setup token and leaves nothing kept.
    o.Feed(Bytes({0xFB, 0xA5, 0xE3, 0xF7, 0x12, 0xFC}));
    EXPECT_EQ(o.app.m_bLoopEcho, 1);
    EXPECT_EQ(o.app.m_bAutoSetupToken, 0);
    EXPECT_TRUE(o.app.m_aRecvRest.empty());
}

TEST(Receive, WithoutProbeOrAdapterEverythingIsDropped)
{
    OnlineRig o;
    o.app.m_bDongleFound = 0;
    o.app.m_aRecvRest = Bytes({0xF0, 0x01});
    Arm(o.app, 3);
    // With no adapter found and no probe running, the chunk is discarded: it is not decoded, and
    // it is not appended to the kept rest.
    o.Feed(Bytes({0xC3, 0x19, 0xFD}));
    EXPECT_TRUE(Waiting(o.app, 3));
    EXPECT_EQ(o.app.m_aRecvRest, Bytes({0xF0, 0x01}));
}

TEST(Receive, ProbeAnswerAtTheHeadOfTheBuffer)
{
    OnlineRig o;
    o.app.m_bDongleFound = 0;
    o.app.m_bDongleProbe = 1;
    o.app.m_nDongleAnswer = 0x41;
    // A byte kept from an earlier port is taken as the answer first.
    o.app.m_aRecvRest = Bytes({0x12});
    Arm(o.app, 3);
    // The kept 0x12 is tested against 0x41 first and fails. It is dropped, and the new chunk is
    // kept whole.
    o.Feed(Bytes({0x41, 0xC3, 0x19}));
    EXPECT_EQ(o.app.m_bDongleFound, 0);
    EXPECT_EQ(o.app.m_aRecvRest, Bytes({0x41, 0xC3, 0x19}));
    // An empty feed reconsiders the kept bytes; 0x41 now heads them and matches.
    o.Feed({});
    EXPECT_EQ(o.app.m_bDongleFound, 1);
    EXPECT_TRUE(Waiting(o.app, 3));  // the rest waits for the next chunk
    o.Feed({});
    EXPECT_FALSE(Waiting(o.app, 3));
}

TEST(Receive, KeptRestStaysBoundedWhileAProbeNeverMatches)
{
    OnlineRig o;
    o.app.m_bDongleFound = 0;
    o.app.m_bDongleProbe = 1;
    o.app.m_nDongleAnswer = 0x41;
    // Eight chunks of 16384 zero bytes never match the answer. The kept rest is cut to
    // RECV_REST_MAX instead of growing to 131072 bytes.
    const CByteArray chunk(16384, 0x00);
    for (int i = 0; i < 8; ++i)
        o.Feed(chunk);
    EXPECT_EQ(o.app.m_bDongleFound, 0);
    EXPECT_EQ(o.app.m_aRecvRest.size(), static_cast<size_t>(CFennickApp::RECV_REST_MAX));
}

TEST(Receive, AutoSetupReplyEndsEveryWait)
{
    OnlineRig o;
    for (int n = 0; n < CONT_MAX; ++n)
        o.app.SetContWaiting(n);
    o.app.m_bAutoSetupReply = 1;
    // While m_bAutoSetupReply is set, this single message ends the waits of all CONT_MAX channels
    // and clears the flag.
    o.Feed(Bytes({0x80, 0x1E, 0x00}));
    for (int n = 0; n < CONT_MAX; ++n)
        EXPECT_FALSE(Waiting(o.app, n)) << n;
    EXPECT_EQ(o.app.m_bAutoSetupReply, 0);
}

TEST(Receive, ErrorBytesAccumulateWithoutAcknowledgement)
{
    OnlineRig o;
    Arm(o.app, 1);
    // Each 0x18 data byte is shifted in eight bits from the right: 01, 02, 03, then 04 in the next
    // chunk give 0x01020304. None of these bytes ends the wait.
    o.Feed(Bytes({0x81, 0x18, 0x01, 0x81, 0x18, 0x02, 0x81, 0x18, 0x03}));
    o.Feed(Bytes({0x81, 0x18, 0x04}));
    EXPECT_EQ(o.app.m_nErrorCode[1], 0x01020304);
    EXPECT_TRUE(Waiting(o.app, 1));
    // A fifth byte pushes the first out of the 32 bits.
    o.Feed(Bytes({0x81, 0x18, 0x7F}));
    EXPECT_EQ(static_cast<uint32_t>(o.app.m_nErrorCode[1].load()), 0x0203047Fu);
}

TEST(Receive, FilterErrorAndListEnd)
{
    OnlineRig o;
    Arm(o.app, 9);
    o.app.m_bFiltListPending[9] = 1;
    // 0x19 as a three-byte command stores its data byte as the filter error and ends the wait. The
    // two-byte 0x1C ends the pending filter list.
    o.Feed(Bytes({0x89, 0x19, 0x05}));
    EXPECT_EQ(o.app.m_nFiltError[9], 5);
    EXPECT_FALSE(Waiting(o.app, 9));
    Arm(o.app, 9);
    o.Feed(Bytes({0xC9, 0x1C}));
    EXPECT_EQ(o.app.m_bFiltListPending[9], 0);
    EXPECT_FALSE(Waiting(o.app, 9));
}

TEST(Receive, TxtFiltWritesOneListEntry)
{
    OnlineRig o;
    Arm(o.app, 4);
    const std::string name = "Zelvar Top 12 HP ";  // 17 characters, the 18th is a blank
    // The first data byte is entry number 7, followed by 18 name characters.
    CByteArray data{7};
    for (char ch : name)
        data.push_back(static_cast<uint8_t>(ch));
    data.push_back(' ');
    o.Feed(Sysex(4, TXT_FILT, LEN_TXT_FILT, data));
    const std::string entry = o.app.GetContFilterName(4, 7);
    // A stored entry is 19 bytes: 18 characters and a terminating NUL.
    ASSERT_EQ(entry.size(), 19u);
    EXPECT_EQ(entry.substr(0, 18), name + " ");
    EXPECT_EQ(entry[18], '\0');
    EXPECT_FALSE(Waiting(o.app, 4));

    // An entry number beyond the list is consumed and acknowledged and changes nothing.
    Arm(o.app, 4);
    data[0] = 121;
    TraceCapture trace;
    o.Feed(Sysex(4, TXT_FILT, LEN_TXT_FILT, data));
    EXPECT_FALSE(Waiting(o.app, 4));
    EXPECT_TRUE(trace.Contains("TXT_FILT von Controller 5 mit Eintrag 121"));
    // Entries not written keep their 18 blanks; entry 0 is not checked.
    for (int k = 1; k < FILT_SLOTS; ++k) {
        if (k != 7) {
            EXPECT_EQ(o.app.GetContFilterName(4, k), std::string(18, ' ')) << k;
        }
    }
    EXPECT_TRUE(o.app.m_aRecvRest.empty());
}

TEST(Receive, DatReloadFillsTheLastSentCopy)
{
    OnlineRig o;
    {
        // Filter names are written under m_FilterLock.
        std::lock_guard<std::mutex> guard(o.app.m_FilterLock);
        o.app.m_strContFilter[6][2] = std::string("Zelvar Sub 218   ") + ' ' + '\0';
    }
    // The name and EQ bypass are not in the message and must survive the reload; m_bSubSent must
    // be cleared by it.
    o.app.m_LastSent[6].name = "Stage left";
    o.app.m_LastSent[6].eqBypass = 1;
    o.app.m_bSubSent[6] = 1;
    Arm(o.app, 6);
    // 49 data bytes; with three head bytes, the checksum and 0xF7, the message is 54 bytes.
    CByteArray data(49, 0);
    // Levels are offset by 0x6E, so 0x62, 0x6E and 0x7A read back as -12, 0 and +12. Delays are
    // 14-bit pairs: 0x02 0x2C gives 300 and 0x01 0x00 gives 128. Byte 12 is the speaker type.
    const uint8_t head[] = {0x6E, 0x62, 0x6E, 0x7A, 0x02, 0x2C, 0x00, 0x05, 0x01, 0x00,
                            0x00, 0x7F, 0x02, 0x48, 0x5D, 0x09, 0x04, 0x48};
    std::copy(std::begin(head), std::end(head), data.begin());
    for (int b = 0; b < EQ_BANDS; ++b)
        data[18 + b] = static_cast<uint8_t>(60 - 2 + b % 3);
    o.Feed(Sysex(6, DAT_RELOAD, 54, data));

    const ContValues& c = o.app.m_LastSent[6];
    EXPECT_EQ(c.masterLevel, 0);
    EXPECT_EQ(c.level[0], -12);
    EXPECT_EQ(c.level[1], 0);
    EXPECT_EQ(c.level[2], 12);
    EXPECT_EQ(c.masterDelay, 300);
    EXPECT_EQ(c.delay[0], 5);
    EXPECT_EQ(c.delay[1], 128);
    EXPECT_EQ(c.delay[2], 127);
    EXPECT_EQ(c.speakerType, 2);
    EXPECT_EQ(c.speakerName, o.app.GetContFilterName(6, 2));
    EXPECT_EQ(c.hiCut, 8);
    EXPECT_EQ(c.expertSub, 1);
    EXPECT_EQ(c.input, 1);
    EXPECT_EQ(c.keylock, 1);
    EXPECT_EQ(c.midHighOnly, 1);
    EXPECT_EQ(c.hiCutSlope, 1);
    EXPECT_EQ(c.bassOnly, 1);
    // mute 0x09: Bass and Master; phase 0x04: High.
    EXPECT_EQ(c.masterMute, 1);
    EXPECT_EQ(c.mute[0], 1);
    EXPECT_EQ(c.mute[1], 0);
    EXPECT_EQ(c.mute[2], 0);
    EXPECT_EQ(c.masterPhaseRev, 0);
    EXPECT_EQ(c.phaseRev[2], 1);
    EXPECT_EQ(c.eqGain, 12);
    EXPECT_EQ(c.eq[0], -2);
    EXPECT_EQ(c.eq[2], 0);
    EXPECT_EQ(c.name, "Stage left");
    EXPECT_EQ(c.eqBypass, 1);
    EXPECT_EQ(o.app.m_bReloadDone[6], 1);
    EXPECT_EQ(o.app.m_bSentOnce[6], 1);
    EXPECT_EQ(o.app.m_bSubSent[6], 0);
    EXPECT_FALSE(Waiting(o.app, 6));

    // A speaker type number beyond the list: read back, acknowledged, type and name kept.
    data[12] = 121;
    // The master level byte changes to 0x70, read as 2, showing that the rest of the message is
    // still applied.
    data[0] = 0x70;
    Arm(o.app, 6);
    o.Feed(Sysex(6, DAT_RELOAD, 54, data));
    EXPECT_EQ(o.app.m_LastSent[6].masterLevel, 2);
    EXPECT_EQ(o.app.m_LastSent[6].speakerType, 2);
    EXPECT_EQ(o.app.m_LastSent[6].speakerName, o.app.GetContFilterName(6, 2));
    EXPECT_FALSE(Waiting(o.app, 6));
}

namespace {

// Builds a BLK_FILT_RELOAD message from a head, the byte count in two 7-bit bytes, each image byte
// split into its top bit and low seven bits, the checksum over everything before it, and 0xF7. Its
// length is 2 * count + 7, so ten bytes make 27.
CByteArray BlkFiltReload(int n, const CByteArray& image)
{
    const int count = static_cast<int>(image.size());
    CByteArray msg(static_cast<size_t>(2 * count + 7));
    msg[0] = 0xF0;
    msg[1] = static_cast<uint8_t>(n);
    msg[2] = BLK_FILT_RELOAD;
    msg[3] = static_cast<uint8_t>(count / 128);
    msg[4] = static_cast<uint8_t>(count % 128);
    for (int i = 0; i < count; ++i) {
        msg[5 + 2 * i] = static_cast<uint8_t>(image[i] >> 7);
        msg[6 + 2 * i] = static_cast<uint8_t>(image[i] & 0x7F);
    }
    msg[2 * count + 5] = static_cast<uint8_t>(CalcChecksum(2 * count + 5, msg));
    msg[2 * count + 6] = 0xF7;
    return msg;
}

// Creates a temporary home with a Speakers folder and points FENNICK_HOME at it for the object's
// lifetime. The destructor unsets the variable and deletes the tree.
struct SpeakersFolder {
    std::filesystem::path home;
    SpeakersFolder()
    {
        char pattern[] = "/tmp/fennick-receive-XXXXXX";
        // mkdtemp replaces the X's of pattern in place and returns that buffer.
        home = mkdtemp(pattern);
        std::filesystem::create_directory(home / "Speakers");
        setenv("FENNICK_HOME", home.c_str(), 1);
    }
    ~SpeakersFolder()
    {
        unsetenv("FENNICK_HOME");
        std::filesystem::remove_all(home);
    }
    std::vector<CByteArray> Files() const
    {
        std::vector<CByteArray> out;
        // Reads back the bytes of every file in the Speakers folder.
        for (const auto& entry : std::filesystem::directory_iterator(home / "Speakers")) {
            std::ifstream in(entry.path(), std::ios::binary);
            out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return out;
    }
};

} // namespace

TEST(Receive, BlkFiltReloadIsUnpackedAndStored)
{
    SpeakersFolder folder;
    OnlineRig o;
    CByteArray image(200);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 37 + 0x80);
    const char* name = "ReloadTest Sub  ";
    std::copy(name, name + 16, image.begin() + 7);
    Arm(o.app, 8);
    const CByteArray msg = BlkFiltReload(8, image);
    // Delivered in two chunks; nothing happens before the whole message is there.
    o.Feed(CByteArray(msg.begin(), msg.begin() + 150));
    EXPECT_TRUE(Waiting(o.app, 8));
    o.Feed(CByteArray(msg.begin() + 150, msg.end()));
    EXPECT_FALSE(Waiting(o.app, 8));
    EXPECT_TRUE(o.app.m_aRecvRest.empty());
    const auto files = folder.Files();
    ASSERT_EQ(files.size(), 1u);
    // The one stored file must be the unpacked image, byte for byte.
    EXPECT_EQ(files[0], image);
}

TEST(Receive, ShortBlkFiltReloadWaitsFor111Bytes)
{
    OnlineRig o;
    Arm(o.app, 8);
    const CByteArray msg = BlkFiltReload(8, CByteArray(10, 0x11));  // 27 bytes
    // The 27 bytes are held: a BLK_FILT_RELOAD is taken only once 111 bytes are kept, even when
    // its announced length is shorter.
    o.Feed(msg);
    EXPECT_TRUE(Waiting(o.app, 8));
    EXPECT_EQ(o.app.m_aRecvRest.size(), 27u);
    // 84 filler bytes reach 111; the message and the filler are then consumed together and the
    // wait ends.
    o.Feed(CByteArray(111 - 27, 0x01));
    EXPECT_FALSE(Waiting(o.app, 8));
    EXPECT_TRUE(o.app.m_aRecvRest.empty());
}

TEST(Receive, BlkFiltReloadOfMoreThan8000BytesIsMalformed)
{
    OnlineRig o;
    Arm(o.app, 8);
    CByteArray head(120, 0x01);
    head[0] = 0xF0;
    head[1] = 8;
    head[2] = BLK_FILT_RELOAD;
    // 8001 is announced, more than 8000. With 120 bytes fed, past 111, the message is judged
    // malformed, traced, and a repetition is requested.
    head[3] = 8001 / 128;
    head[4] = 8001 % 128;
    TraceCapture trace;
    o.Feed(head);
    EXPECT_TRUE(trace.Contains("Falschen Sysex-Befehl BLK_FILT_RELOAD von Controller 9"));
    EXPECT_EQ(o.app.m_bRepeatPending[8], 1);
    EXPECT_TRUE(o.app.m_aRecvRest.empty());
}

TEST(Receive, BlkFiltReloadWithWrongChecksumTracesBothSums)
{
    OnlineRig o;
    Arm(o.app, 8);
    CByteArray msg = BlkFiltReload(8, CByteArray(60, 0x22));
    const int good = msg[msg.size() - 2];
    // The checksum is raised by one within seven bits so it differs from the computed one; the
    // trace prints both with %#x.
    msg[msg.size() - 2] = static_cast<uint8_t>((good + 1) & 0x7F);
    TraceCapture trace;
    o.Feed(msg);
    char expected[100];
    std::snprintf(expected, sizeof expected, "Empfangene Prüfsumme: %#x\nErrechnete Prüfsumme: %#x\n",
                  (good + 1) & 0x7F, good);
    EXPECT_TRUE(trace.Contains(expected));
    EXPECT_TRUE(trace.Contains("Falsche Sysex-Prüfsumme BLK_FILT_RELOAD von Controller 9"));
    EXPECT_EQ(o.app.m_bRepeatPending[8], 1);
}

TEST(Receive, ManyMessagesInOneChunkAndAnIncompleteTail)
{
    OnlineRig o;
    CByteArray chunk;
    for (int n = 0; n < CONT_MAX; ++n) {
        Arm(o.app, n);
        // Odd channels get a two-byte BEF_ACK and even ones a three-byte BEF_ALIVE, 80 bytes in
        // all. They are followed by the first two bytes of a limiter message.
        const CByteArray ack = n % 2 ? Bytes({0xC0 + n, 0x19}) : Bytes({0x80 + n, 0x1A, 0x00});
        chunk.insert(chunk.end(), ack.begin(), ack.end());
    }
    chunk.push_back(0x85);
    chunk.push_back(0x17);
    o.Feed(chunk);
    for (int n = 0; n < CONT_MAX; ++n)
        EXPECT_FALSE(Waiting(o.app, n)) << n;
    EXPECT_EQ(o.app.m_aRecvRest, Bytes({0x85, 0x17}));
    // The missing data byte 0x01 completes the limiter message, setting the band 0 peak of channel
    // 5.
    o.Feed(Bytes({0x01}));
    EXPECT_EQ(o.app.GetPeak(5, 0), 1);
    EXPECT_TRUE(o.app.m_aRecvRest.empty());
}

TEST(Receive, DecodersOnTheirOwnLeaveIncompleteMessages)
{
    OnlineRig o;
    CByteArray two = Bytes({0xC1});
    CByteArray three = Bytes({0x81, 0x17});
    CByteArray sysex = Bytes({0xF0, 0x01, 0x0C, 0x00});
    // Called directly, each decoder returns 0 and leaves an incomplete buffer untouched. On a
    // complete message it returns 1 and erases only the bytes it used.
    EXPECT_EQ(o.app.Decode2ByteCommand(two), 0);
    EXPECT_EQ(o.app.Decode3ByteCommand(three), 0);
    EXPECT_EQ(o.app.DecodeSysex(sysex), 0);
    EXPECT_EQ(two.size(), 1u);
    EXPECT_EQ(three.size(), 2u);
    EXPECT_EQ(sysex.size(), 4u);
    CByteArray more = Bytes({0xC1, 0x19, 0x42});
    EXPECT_EQ(o.app.Decode2ByteCommand(more), 1);
    EXPECT_EQ(more, Bytes({0x42}));
}

// The receive thread may sleep through the bytes a held-back message still lacks: never
// more than the decoder really waits for, and exactly that from the fifth byte on.
TEST(Receive, BytesAwaitedNeverExceedWhatTheDecoderWaitsFor)
{
    CByteArray blk = BlkFiltReload(3, CByteArray(100, 0x11));
    blk.back() = 0x00;  // a wrong end byte is found at the same length; nothing is stored
    CByteArray shortBlk = BlkFiltReload(3, CByteArray(10, 0x11));
    shortBlk[shortBlk.size() - 2] ^= 1;  // taken at 111 bytes: here with a wrong checksum
    shortBlk.resize(111, 0x01);
    CByteArray hugeBlk(120, 0x01);  // announces 8001 bytes: malformed, found at 111 bytes
    hugeBlk[0] = 0xF0;
    hugeBlk[1] = 3;
    hugeBlk[2] = BLK_FILT_RELOAD;
    hugeBlk[3] = 8001 / 128;
    hugeBlk[4] = 8001 % 128;
    const struct {
        const char* what;
        CByteArray msg;
    } cases[] = {
        {"BEF_ACK", Bytes({0xC3, 0x19})},
        {"BEF_ALIVE", Bytes({0x83, 0x1A, 0x00})},
        {"ALIVE_ADVANCED", Sysex(3, ALIVE_ADVANCED, LEN_ALIVE_ADVANCED)},
        {"TXT_FILT", Sysex(3, TXT_FILT, LEN_TXT_FILT)},
        {"DAT_RELOAD", Sysex(3, DAT_RELOAD, 54)},
        {"returned DAT_SETUP", Sysex(3, DAT_SETUP, LEN_DAT_SETUP)},
        {"returned DAT_GRUND", Sysex(3, DAT_GRUND, LEN_DAT_GRUND)},
        {"returned DAT_PEQ", Sysex(3, DAT_PEQ, LEN_DAT_PEQ)},
        {"returned LEV_PEQ", Sysex(3, LEV_PEQ, LEN_LEV_PEQ)},
        {"returned IS_ALIVE_ADVANCED", Sysex(3, IS_ALIVE_ADVANCED, LEN_IS_ALIVE_ADVANCED)},
        {"returned INIT_PEQ", Sysex(3, INIT_PEQ, LEN_INIT_PEQ)},
        {"returned BLK_FILT", Sysex(3, BLK_FILT, 2 * 30 + 7)},
        {"BLK_FILT_RELOAD", blk},
        {"short BLK_FILT_RELOAD", shortBlk},
        {"BLK_FILT_RELOAD of 8001 bytes", hugeBlk},
        {"unknown SysEx", Sysex(3, 0x07, 12)},
        {"SysEx of channel 41", Sysex(40, TXT_FILT, LEN_TXT_FILT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OnlineRig o;
        // Byte by byte until the decoder takes the message (or its first byte).
        std::vector<int> awaited;
        size_t taken = 0;
        // Feeding stops once the kept rest is shorter than the bytes fed, meaning the decoder took
        // the message or dropped its first byte.
        while (taken < c.msg.size()) {
            o.Feed(CByteArray{c.msg[taken]});
            ++taken;
            if (o.app.m_aRecvRest.size() < taken)
                break;
            // Recorded only while every fed byte is still held, so awaited[k - 1] belongs to k
            // bytes held, and the message then needs taken - k more.
            awaited.push_back(o.app.RecvBytesAwaited());
        }
        ASSERT_EQ(awaited.size(), taken - 1);
        for (size_t k = 1; k < taken; ++k) {
            const int need = static_cast<int>(taken - k);
            EXPECT_GE(awaited[k - 1], 1) << "after " << k;
            EXPECT_LE(awaited[k - 1], need) << "after " << k;
            // From five bytes on, the head has given the length, so the count must be exact.
            if (k >= 5) {
                EXPECT_EQ(awaited[k - 1], need) << "after " << k;
            }
        }
    }

    // Until the adapter has answered, every first byte of a chunk may be its answer.
    OnlineRig o;
    o.app.m_bDongleFound = 0;
    o.app.m_bDongleProbe = 1;
    o.app.m_nDongleAnswer = 0x55;
    o.Feed(Bytes({0x12, 0xF0, 0x03, 0x06}));  // no answer; the rest waits for the next chunk
    EXPECT_EQ(o.app.m_aRecvRest.size(), 3u);
    // Nothing is awaited, since the first byte of the next chunk is tested as the answer before
    // any decoding.
    EXPECT_EQ(o.app.RecvBytesAwaited(), 0);
}
