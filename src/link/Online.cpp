// Going online and offline, the configuration update, Auto Setup and the speaker type list
// request.
#include <string>

#include "document/FennickDoc.h"
#include "link/FennickApp.h"
#include "link/LinkWait.h"
#include "platform/StringTable.h"
#include "platform/Trace.h"

namespace {

constexpr int TOKEN_TIMEOUT_MS = 2000;
constexpr int AUTO_SETUP_REPLY_TIMEOUT_MS = 4000;
constexpr int FILT_LIST_LAST = 119;
const std::string SIXTEEN_BLANKS(16, ' ');

// Band centres of the graphic equalizer in 0.5 Hz units, 20 Hz to 20 kHz.
constexpr int EQ_CENTRES[EQ_BANDS] = {
    40,   50,   63,   80,   100,  126,  160,  200,   250,   320,   400,
    500,  630,  800,  1000, 1260, 1600, 2000, 2500,  3200,  4000,  5000,
    6300, 8000, 10000, 12600, 16000, 20000, 25000, 32000, 40000};
constexpr uint8_t EQ_BAND_Q = 0x60;

// The scan thread's two switches, saved and cleared for a long procedure.
struct SavedSwitches {
    int32_t polling;
    int32_t ackCheck;
};

SavedSwitches PausePolling(CFennickApp& app)
{
    SavedSwitches saved{app.m_bPolling, app.m_bAckCheck};
    app.m_bPolling = 0;
    app.m_bAckCheck = 0;
    return saved;
}

void RestorePolling(CFennickApp& app, const SavedSwitches& saved)
{
    app.m_bPolling = saved.polling;
    app.m_bAckCheck = saved.ackCheck;
    app.WakeScan();
}

} // namespace

void CFennickApp::SetDefaultPort()
{
    if (m_pSerialLink)
        m_pSerialLink->SetPort(1);
}

void CFennickApp::ShowLimiterWnd()
{
    if (m_pLimiterWnd)
        m_pLimiterWnd->ShowWindow();
}

void CFennickApp::HideLimiterWnd()
{
    if (m_pLimiterWnd)
        m_pLimiterWnd->HideWindow();
}

int CFennickApp::Connect(int force)
{
    DebugTrace("CApp::Try to connect connect...\n");
    if (m_bEnding)
        return 0;  // nothing is opened once the program ends
    const int port = m_pSerialLink ? m_pSerialLink->GetPort() : 0;
    int opened = 0;
    {
        LockServing(*this, m_LinkLock);
        std::lock_guard<WakingMutex> guard(m_LinkLock, std::adopt_lock);
        opened = m_PortConnection.Open();
    }
    if (!opened) {
        DebugTrace("Could not connect to COM%d\n", port);
        m_Ui.MessageBox("Connection to the controllers not possible.\nThe chosen port may be used "
                        "by another\ndevice or application.\nPlease select another port in the\n"
                        "menu \"Options\" !",
                        MB_OK | MB_ICONHAND);
        m_bOnline = 0;
        return 0;
    }
    DebugTrace("CApp::Connected to COM%d\n", port);
    m_bOnline = 1;
    // The poll schedule starts afresh: the first slot is due at once, however long the
    // system was offline.
    m_nLastPoll = ClockAdd(m_Clock.Now(), -(m_nPollCycle * 1000 / CONT_MAX));
    // Lost while it was being opened, or during the probe or the line check: as every loss,
    // reported, then asked about. No keeps the system online without a port; the adapter
    // found by the search stays found.
    if (!IsPortGone())
        CheckDongle();
    if (IsPortGone() && !m_bEnding) {
        m_PortConnection.Ask();
        return 1;
    }
    if (m_bEnding)
        return 1;  // the shut-down closes the port
    if (!m_bDongleFound) {
        // No answer: offline with the port closed, so that the next adapter search can list
        // the device and find the adapter on its own port.
        Disconnect();
    }
    if (force == 1 || !m_bConfigCurrent)
        ContKonfigAktual();
    return 1;
}

void CFennickApp::Disconnect()
{
    DebugTrace("CApp::Disconnect\n");
    // On the scan thread this only clears its run flag; elsewhere it waits for the thread.
    // No lock is held here, so the scan thread can always finish its step.
    StopScanThread();
    bool kept = false;
    {
        LockServing(*this, m_LinkLock);
        std::lock_guard<WakingMutex> guard(m_LinkLock, std::adopt_lock);
        kept = m_PortConnection.Close();
        for (int n = 0; n < CONT_MAX; ++n)
            m_bPresent[n] = 0;
        m_bOnline = 0;
    }
    if (kept)
        SetStatusText(61222);  // no longer waiting for the dongle's return
}

void CFennickApp::GoOnline()
{
    if (m_bOnline) {
        GoOffline();
        return;
    }
    if (!Connect(0)) {
        DebugTrace("CApp::GoOnline could not connect.");
        return;
    }
    for (int n = 0; n < CONT_MAX; ++n) {
        m_bSentOnce[n] = 0;
        m_bSubSent[n] = 0;
    }
    // Connect also returns TRUE when the adapter did not answer and the port was closed.
    if (m_bLimiterWindow && m_bOnline)
        ShowLimiterWnd();
    if (CFennickDoc* doc = m_pActiveDoc) {
        m_Ui.SetStatusText("Changing to Online - Sending data.");
        m_Ui.RedrawMainWindow();
        for (int n = 0; n < CONT_MAX; ++n) {
            if (IsContPresent(n))
                doc->SendContAll(n);
        }
        SetStatusText(61222);
        m_Ui.RedrawMainWindow();
    }
}

void CFennickApp::GoOffline()
{
    if (m_pActiveDoc)
        MessageBoxId(m_Ui, 61239, MB_OK);
    Disconnect();
    if (m_bLimiterWindow)
        HideLimiterWnd();
    // No controller is present now: every overview lists its controllers anew.
    if (IAppShell* shell = m_pShell)
        shell->UpdateAllDocuments(HINT_LAYOUT);
}

void CFennickApp::ContKonfigAktual()
{
    DebugTrace("CApp::ContKonfigAktual\n");
    LinkProcedure procedure(*this);
    const SavedSwitches saved = PausePolling(*this);
    SetStatusText(61223);
    m_Ui.RedrawMainWindow();
    m_Ui.ShowWaitBox(LoadStringId(61219));

    for (int n = 0; n < CONT_MAX; ++n)
        WaitContReady(n);
    DebugTrace("All controllers ready and listening.\n");

    for (int n = 0; n < CONT_MAX; ++n) {
        m_LimTemp.Clear(n);
        ContDatenSenden(n, MakeIsAliveAdvanced(n));
        Wait(0.0f);
        WaitContReady(n);
        m_bSentOnce[n] = 0;
        m_bSubSent[n] = 0;
    }
    for (int n = 0; n < CONT_MAX; ++n)
        WaitContReady(n);

    InitGrafEQ();
    UpdateAllContFilters();
    CFennickDoc* doc = m_pActiveDoc;
    if (doc) {
        for (int n = 0; n < CONT_MAX; ++n)
            doc->SendContAll(n);
    }
    m_Ui.HideWaitBox();
    SetStatusText(61222);
    m_Ui.RedrawMainWindow();
    RestorePolling(*this, saved);
    if (doc)
        doc->UpdateAllViews(HINT_LAYOUT);
    m_bConfigCurrent = 1;
}

void CFennickApp::InitGrafEQ()
{
    DebugTrace("CApp::InitGrafEQ\n");
    CByteArray msg(LEN_INIT_PEQ);
    for (int b = 0; b < EQ_BANDS; ++b) {
        Put21Bit(EQ_CENTRES[b], 3 + 3 * b, msg);
        msg[96 + b] = EQ_BAND_Q;
    }
    for (int n = CONT_MAX - 1; n >= 0; --n) {
        if (!IsContPresent(n))
            continue;
        FrameSysex(msg, n, INIT_PEQ);
        ContDatenSenden(n, msg);
        WaitContReady(n);
    }
}

void CFennickApp::UpdateSubConfig()
{
    DebugTrace("CApp::UpdateSubConfig\n");
    CFennickDoc* doc = m_pActiveDoc;
    if (!doc)
        return;
    for (int n = CONT_MAX - 1; n >= 0; --n) {
        m_bSubSent[n] = 0;
        doc->SendContAll(n);
    }
}

void CFennickApp::OnAutoSetup()
{
    if (m_PortConnection.RefuseRead())
        return;
    const SavedSwitches saved = PausePolling(*this);
    for (int n = 0; n < CONT_MAX; ++n) {
        WaitContReady(n);
        {
            std::lock_guard<std::mutex> guard(m_ChannelLock[n]);
            m_aLastCommand[n].clear();
        }
        SetContWaiting(n);
    }

    auto fail = [&](AtomicBool& flag) {
        // A wait cut by the program's end concludes nothing: no line test, no box.
        if (!m_bEnding)
            CheckMidi();
        if (!m_bEnding)
            m_Ui.MessageBox("Auto Setup of controller channels failed !", MB_OK | MB_ICONHAND);
        flag = 0;
        for (int n = 0; n < CONT_MAX; ++n)
            ClearContCommand(n);
        RestorePolling(*this, saved);
    };

    m_bAutoSetupToken = 1;
    DatenSenden(CByteArray{SETUP_TOKEN});
    int32_t deadline = ClockAdd(m_Clock.Now(), TOKEN_TIMEOUT_MS);
    Wait(0.25f);
    if (!WaitUntil(*this, deadline, [this] { return m_bAutoSetupToken == 0; })) {
        fail(m_bAutoSetupToken);
        return;
    }

    m_bAutoSetupReply = 1;
    DatenSenden(MakeCommand3(0, BEF_AUTO_SETUP, 0x00));
    deadline = ClockAdd(m_Clock.Now(), AUTO_SETUP_REPLY_TIMEOUT_MS);
    Wait(0.25f);
    if (!WaitUntil(*this, deadline, [this] { return m_bAutoSetupReply == 0; })) {
        fail(m_bAutoSetupReply);
        return;
    }

    for (int n = 0; n < CONT_MAX; ++n)
        ClearContCommand(n);
    ContKonfigAktual();
    RestorePolling(*this, saved);
}

void CFennickApp::UpdateAllContFilters()
{
    DebugTrace("CApp::UpdateAllContFilters für alle Controller\n");
    LinkProcedure procedure(*this);
    for (int n = 0; n < CONT_MAX; ++n)
        UpdateContFilters(n);
}

void CFennickApp::UpdateContFilters(int n)
{
    DebugTrace("CApp::UpdateContFilters für Controller %d\n", n + 1);
    LinkProcedure procedure(*this);
    m_bFiltListPending[n] = 1;
    for (int k = 1; k <= FILT_LIST_LAST; ++k) {
        if (IsContPresent(n) && m_bFiltListPending[n]) {
            ContDatenSenden(n, MakeCommand3(n, BEF_LD_TXT_FILT, static_cast<uint8_t>(k)));
            Wait(0.0f);
        } else {
            std::lock_guard<std::mutex> guard(m_FilterLock);
            m_strContFilter[n][k] = SIXTEEN_BLANKS;
        }
    }
}
