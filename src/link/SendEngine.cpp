// Acknowledged send: one command in flight per channel, deadline, repetition, give-up,
// and the reports of the flags that the receive decoder raises.
//
// Each channel's last command, send time, deadline and retry count change only under
// m_ChannelLock[n]; m_bWaitAck[n] is set and cleared together with the command. Bytes are
// always written from a copy, so an acknowledgement that empties m_aLastCommand[n] never
// frees a buffer that is being written. Every stored command gets a new m_nCommandSeq[n].
// A repetition carries the number of the command it was raised for (the failed write, the
// decoder's request, the overdue deadline) and writes only that command; who repeats is
// decided in one place, ClaimRepeatLocked, under the channel's lock. While a repetition of n
// is claimed no new command is stored for n, so nothing newer can reach the line before it is
// written or dropped; it takes its copy only once it holds the write lock. Decoder repetitions
// are only flagged on the receive thread and written by WaitContReady or the scan thread
// (ServeRepeatRequest). Waits sleep until their deadline or until m_Wake is notified; a port
// known gone or the program's end cuts them short.
#include <cstdio>

#include "link/ByteTrace.h"
#include "link/FennickApp.h"
#include "link/LinkWait.h"
#include "platform/Trace.h"

namespace {

constexpr int ACK_WINDOW_MS = 2000;

} // namespace

int CFennickApp::ContDatenSenden(int n, const CByteArray& msg)
{
    DebugTrace("CApp::ContDatenSenden für Controller %d\n", n + 1);
    if (!m_bDongleFound) {
        DebugTrace("Dongle fehlt?\n");
        return 0;
    }
    if (!m_bOnline) {
        DebugTrace("Offline?");
        return 0;
    }
    if (m_bEnding) {
        DebugTrace("CApp::Programm endet, nichts mehr an Controller %d gesendet\n", n + 1);
        return 0;
    }
    if (m_bRemoved[n]) {
        DebugTrace("CApp::Controller %d wurde entfernt?!\n", n + 1);
        ReportContRemoved(n);
        return 0;
    }
    if (m_bDoubleChannel[n]) {
        DebugTrace("CApp::Controller %d doppelt?!\n", n + 1);
        ReportDoubleChannel(n);
        return 0;
    }
    if (m_nErrorCode[n] != 0)
        ReportContError(n);
    if (m_nFiltError[n] != 0)
        ReportSpeakerTypeError(n);
    if (IsPortGone())
        ReportPortGone();  // asked below, once per loss
    CheckMidiError();
    CheckRS232Error();
    if (!m_bOnline) {
        DebugTrace("Offline?");  // a question above was answered with going offline
        return 0;
    }
    if (m_bProcedureStopped || IsPortGone()) {
        DebugTrace("CApp::Port fehlt, nichts mehr an Controller %d gesendet\n", n + 1);
        return 0;
    }

    // Wait for the channel, then claim it; another sender or a repeater may have taken it in
    // between.
    uint32_t seq;
    int32_t deadline;
    for (;;) {
        if (!WaitContReady(n))
            return 0;
        std::lock_guard<std::mutex> guard(m_ChannelLock[n]);
        if (m_bWaitAck[n] || m_bRepeatBusy[n])
            continue;
        m_aLastCommand[n] = msg;
        seq = ++m_nCommandSeq[n];
        m_bRepeatPending[n] = 0;
        m_nSendTime[n] = m_Clock.Now();
        m_nAckDeadline[n] = deadline = ClockAdd(m_nSendTime[n], ACK_WINDOW_MS);
        m_bWaitAck[n] = 1;
        break;
    }
    DebugTrace("Last Command stored \n");
    WakeScanForDeadline(deadline);

    if (!DatenSenden(msg)) {
        DebugTrace("DatenSenden meldete FALSE, wiederholen !!!!!!!!!!!!!!!!!!!!!!!!!\n");
        ContSendenWiederholen(n, seq);
    }
    {
        std::lock_guard<std::mutex> guard(m_ChannelLock[n]);
        if (m_nCommandSeq[n] == seq) {
            m_nSendTime[n] = m_Clock.Now();
            m_nAckDeadline[n] = ClockAdd(m_nSendTime[n], ACK_WINDOW_MS);
            m_nRetries[n] = 0;
        }
    }
    DebugTrace("Leaving ContDatenSenden()\n");
    return 1;
}

void CFennickApp::ContSendenWiederholen(int n, uint32_t seq)
{
    // A repetition that another thread writes or drops right now may have gone out before
    // this write failed: this one follows as soon as that one lets go.
    for (;;) {
        const uint64_t seen = m_Wake.Count();
        bool replaced;
        bool claimed = false;
        {
            std::lock_guard<std::mutex> guard(m_ChannelLock[n]);
            replaced = m_nCommandSeq[n] != seq;
            if (!replaced)
                claimed = ClaimRepeatLocked(n, seq);
        }
        if (replaced) {
            DebugTrace("CApp::ContSendenWiederholen für Controller %d\n", n + 1);
            DebugTrace("Controller %d hat schon einen neuen Befehl, keine Wiederholung\n", n + 1);
            return;
        }
        if (claimed) {
            RepeatLastCommand(n);
            ReleaseRepeat(n);
            return;
        }
        if (IsWaitCut())
            return;  // the repeater meets the cut as well and reports it
        if (m_Ui.IsUiThread())
            m_Ui.ServeRequests();
        m_Clock.SleepUntil(ClockAdd(m_Clock.Now(), NOTIFY_SLEEP_MAX_MS), m_Wake, seen);
    }
}

bool CFennickApp::ClaimRepeatLocked(int n, uint32_t seq)
{
    if (m_bRepeatBusy[n])
        return false;
    m_bRepeatBusy[n] = 1;
    m_nRepeatSeq[n] = seq;
    return true;
}

void CFennickApp::RepeatLastCommand(int n)
{
    DebugTrace("CApp::ContSendenWiederholen für Controller %d\n", n + 1);
    uint32_t seq;
    bool replaced;
    bool empty;
    {
        std::lock_guard<std::mutex> guard(m_ChannelLock[n]);
        seq = m_nRepeatSeq[n];
        replaced = m_nCommandSeq[n] != seq;
        empty = !replaced && m_aLastCommand[n].empty();
        if (empty)
            m_nRetries[n] += 1;
    }
    if (replaced) {
        DebugTrace("Controller %d hat schon einen neuen Befehl, keine Wiederholung\n", n + 1);
        return;
    }
    if (empty) {
        DebugTrace("Kommandopuffer leer?\n");
        return;
    }
    if (m_bEnding) {
        DebugTrace("Programm endet, keine Wiederholung für Controller %d\n", n + 1);
        return;
    }
    if (IsPortGone()) {
        ReportPortGone();
        return;
    }
    if (!CheckMidi()) {
        // The line test has dropped every command; one stored since is not this one's to end.
        if (ClearIfCurrent(n, seq))
            m_Wake.Notify();
        return;
    }
    // The copy is taken once the write lock is held: an acknowledgement that comes while
    // another thread writes drops the repetition instead of letting it follow later.
    int32_t window;
    bool written;
    {
        LockServing(*this, m_WriteLock);
        std::lock_guard<WakingMutex> writeGuard(m_WriteLock, std::adopt_lock);
        CByteArray command;
        {
            std::lock_guard<std::mutex> guard(m_ChannelLock[n]);
            if (m_nCommandSeq[n] != seq || m_aLastCommand[n].empty()) {
                // Acknowledged, given up or replaced meanwhile: nothing is written.
                DebugTrace("Controller %d: Befehl vor der Wiederholung erledigt\n", n + 1);
                return;
            }
            command = m_aLastCommand[n];
            m_bWaitAck[n] = 1;
            m_bRepeatPending[n] = 0;  // this write also answers a decoder's request for it
            window = ClockDiff(m_nAckDeadline[n], m_nSendTime[n]);
        }
        written = WriteLocked(command);
    }
    if (!written) {
        m_Ui.MessageBox("Retry of sending data to controllers failed.\n"
                        "Please update controllers manually.",
                        MB_ICONHAND | MB_OK);
    }
    std::lock_guard<std::mutex> guard(m_ChannelLock[n]);
    if (m_nCommandSeq[n] != seq)
        return;  // not while the claim is held; a newer command's times are its own
    m_nSendTime[n] = m_Clock.Now();
    m_nAckDeadline[n] = ClockAdd(m_nSendTime[n], window);
    m_nRetries[n] += 1;
}

void CFennickApp::ReleaseRepeat(int n)
{
    {
        std::lock_guard<std::mutex> guard(m_ChannelLock[n]);
        m_bRepeatBusy[n] = 0;
    }
    m_Wake.Notify();  // a WaitContReady of n may wait for this repetition to end
    WakeScan();       // the new deadline, or a request that waited for this repetition
}

int CFennickApp::DatenSenden(const CByteArray& msg)
{
    // One message's bytes go out together, whichever threads write at the same time. A
    // waiting UI thread keeps serving the boxes that a writing thread may have raised.
    LockServing(*this, m_WriteLock);
    std::lock_guard<WakingMutex> writeGuard(m_WriteLock, std::adopt_lock);
    return WriteLocked(msg);
}

bool CFennickApp::WriteLocked(const CByteArray& msg)
{
    if (m_bEnding) {
        // Every write passes here: once the program ends no message goes to the port any
        // more. It is dropped on purpose, so no sender repeats it or reports a failed write.
        DebugTrace("CApp::DatenSenden: Programm endet, nichts geschrieben\n");
        return true;
    }
    DebugTrace("CApp::DatenSenden %d Bytes mit clock()=%d\n", static_cast<int>(msg.size()),
               m_Clock.Now());
    TraceBlock trace;
    bool ok = true;
    for (uint8_t b : msg) {
        if (m_pSerial && m_pSerial->Write(&b, 1)) {
            trace.AddByte("W:", b);
        } else {
            trace.Flush();
            DebugTrace("CApp::DatenSenden() write error?!\n");
            ok = false;
            if (IsPortGone())
                break;  // every further byte fails as well
        }
    }
    return ok;
}

void CFennickApp::ReportPortGone()
{
    for (int n = 0; n < CONT_MAX; ++n)
        ClearContCommand(n);
    if (m_nProcedures > 0)
        m_bProcedureStopped = 1;
}

void CFennickApp::SetEnding()
{
    m_bEnding = 1;
    m_Wake.Notify();
}

bool CFennickApp::ClearIfCurrent(int n, uint32_t seq)
{
    std::lock_guard<std::mutex> guard(m_ChannelLock[n]);
    if (m_nCommandSeq[n] != seq)
        return false;
    return ClearLocked(n);
}

bool CFennickApp::ClearLocked(int n)
{
    const bool changed = m_bWaitAck[n] || !m_aLastCommand[n].empty() || m_bRepeatPending[n];
    m_bWaitAck[n] = 0;
    m_aLastCommand[n].clear();
    m_bRepeatPending[n] = 0;
    return changed;
}

int CFennickApp::TakeOverdue(int n, bool strict, int32_t* clock, int32_t* deadline)
{
    bool givenUp;
    {
        std::lock_guard<std::mutex> guard(m_ChannelLock[n]);
        const int32_t now = m_Clock.Now();
        if (clock)
            *clock = now;
        if (deadline)
            *deadline = m_nAckDeadline[n];
        if (m_bRepeatBusy[n])
            return ACK_BUSY;
        if (!m_bWaitAck[n])
            return ACK_IDLE;
        const bool overdue = strict ? !ClockReached(m_nAckDeadline[n], now)
                                    : ClockReached(now, m_nAckDeadline[n]);
        if (!overdue)
            return ACK_IDLE;
        givenUp = m_nRetries[n] >= m_nMaxRetries;
        if (givenUp)
            ClearLocked(n);
        else
            ClaimRepeatLocked(n, m_nCommandSeq[n]);
    }
    if (!givenUp)
        return ACK_REPEAT;
    m_Wake.Notify();
    return ACK_GIVEN_UP;
}

void CFennickApp::ShowNoFeedback(int n)
{
    std::string text;
    {
        std::lock_guard<std::mutex> guard(m_MessageLock);
        std::snprintf(m_szMessage, sizeof m_szMessage, "No feedback from controller %d !", n + 1);
        text = m_szMessage;
    }
    m_Ui.MessageBox(text, MB_ICONHAND | MB_OK);
}

int CFennickApp::ServeRepeatRequest(int n)
{
    if (!m_bRepeatPending[n])
        return 1;
    bool used;
    {
        std::lock_guard<std::mutex> guard(m_ChannelLock[n]);
        if (!m_bRepeatPending[n])
            return 1;  // answered meanwhile
        if (!ClaimRepeatLocked(n, m_nPendingSeq[n]))
            return 0;  // another thread repeats now; the request stays for later
        m_bRepeatPending[n] = 0;
        used = m_nRetries[n] >= m_nMaxRetries;
    }
    // With the repetitions used up the command runs into its deadline and is given up
    // there, so a controller that answers every repetition wrongly ends in the box.
    if (used)
        DebugTrace("Controller %d: keine Wiederholung mehr, warte auf Timeout\n", n + 1);
    else
        RepeatLastCommand(n);
    ReleaseRepeat(n);
    return 1;
}

int CFennickApp::WaitContReady(int n)
{
    for (;;) {
        const uint64_t seen = m_Wake.Count();
        if (IsPortGone()) {
            // Nothing can answer any more: the deadline counts as passed, and a repetition
            // could not be written. The loss is asked about here, once its report is answered.
            ReportPortGone();
            CheckRS232Error();
            return 0;
        }
        // Ready once nothing waits for an acknowledgement and no repetition is on its way.
        if (!m_bWaitAck[n] && !m_bRepeatBusy[n])
            return 1;
        if (m_bEnding)
            return 0;
        // A repetition that the decoder asked for is written from here; it sets a new deadline.
        if (m_bRepeatPending[n] && ServeRepeatRequest(n))
            continue;
        int32_t deadline = 0;
        switch (TakeOverdue(n, false, nullptr, &deadline)) {
        case ACK_GIVEN_UP:
            ShowNoFeedback(n);
            return 0;
        case ACK_REPEAT:
            DebugTrace("WaitContReady vermisst Quittierung von Controller %d, letzten Befehl "
                       "wiederholen !!!!!!!!!!!!\n",
                       n + 1);
            RepeatLastCommand(n);
            ReleaseRepeat(n);
            continue;
        case ACK_BUSY:
            // Another thread writes or drops a repetition; its end wakes this wait.
            deadline = ClockAdd(m_Clock.Now(), NOTIFY_SLEEP_MAX_MS);
            break;
        default:
            break;
        }
        if (m_Ui.IsUiThread())
            m_Ui.ServeRequests();
        m_Clock.SleepUntil(deadline, m_Wake, seen);
    }
}

void CFennickApp::ClearContCommand(int n)
{
    bool changed;
    {
        std::lock_guard<std::mutex> guard(m_ChannelLock[n]);
        changed = ClearLocked(n);
    }
    if (changed)
        m_Wake.Notify();
}

void CFennickApp::SetContWaiting(int n)
{
    std::lock_guard<std::mutex> guard(m_ChannelLock[n]);
    m_bWaitAck[n] = 1;
}

int CFennickApp::IsContWaiting(int n) const
{
    return m_bWaitAck[n];
}

void CFennickApp::ExtendContTimeout(int n, int ms)
{
    std::lock_guard<std::mutex> guard(m_ChannelLock[n]);
    m_nAckDeadline[n] = ClockAdd(m_nAckDeadline[n], ms);
}

int CFennickApp::GetNumPresentControllers() const
{
    int count = 0;
    for (int n = 0; n < CONT_MAX; ++n)
        count += m_bPresent[n] ? 1 : 0;
    return count;
}

// The reports clear their flag before the box; a flag already cleared by another thread's
// report shows nothing, so one event gives one box.

void CFennickApp::ReportContError(int n)
{
    const uint32_t code = static_cast<uint32_t>(m_nErrorCode[n].exchange(0));
    if (code == 0)
        return;
    std::string text;
    {
        std::lock_guard<std::mutex> guard(m_MessageLock);
        std::snprintf(m_szMessage, sizeof m_szMessage,
                      "Controller %d has sent an error.\nError code is %#x", n + 1, code);
        text = m_szMessage;
    }
    m_Ui.MessageBox(text, MB_ICONHAND | MB_OK);
    m_Ui.UpdateAllViews(0);
}

void CFennickApp::ReportContRemoved(int n)
{
    if (!m_bRemoved[n].exchange(0))
        return;
    std::string text;
    {
        std::lock_guard<std::mutex> guard(m_MessageLock);
        std::snprintf(m_szMessage, sizeof m_szMessage,
                      "Controller %d has probably been\nremoved from the configuration !", n + 1);
        text = m_szMessage;
    }
    m_Ui.MessageBox(text, MB_ICONHAND | MB_OK);
    m_Ui.UpdateAllViews(0);
}

void CFennickApp::ReportDoubleChannel(int n)
{
    if (!m_bDoubleChannel[n].exchange(0))
        return;
    std::string text;
    {
        std::lock_guard<std::mutex> guard(m_MessageLock);
        std::snprintf(m_szMessage, sizeof m_szMessage,
                      "More than one controller is\nassigned to channel %d !", n + 1);
        text = m_szMessage;
    }
    m_Ui.MessageBox(text, MB_ICONHAND | MB_OK);
    m_Ui.UpdateAllViews(0);
}

void CFennickApp::ReportSpeakerTypeError(int n)
{
    const int type = m_nFiltError[n].exchange(0);
    if (type == 0)
        return;
    std::string text;
    {
        std::lock_guard<std::mutex> guard(m_MessageLock);
        std::snprintf(m_szMessage, sizeof m_szMessage,
                      "Controller %d has sent an speaker type\nerror for speaker type number %d.",
                      n + 1, type);
        text = m_szMessage;
    }
    m_Ui.MessageBox(text, MB_ICONHAND | MB_OK);
    m_Ui.UpdateAllViews(0);
}
