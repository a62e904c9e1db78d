// A pulled adapter: the report of the vanished device, the one question of the loss, the
// system kept online without a port after No, and the port taken back when its device
// returns. The port's life is m_PortLife (PortLife.h).
#include <string>

#include "link/FennickApp.h"
#include "link/Startup.h"
#include "platform/StringTable.h"
#include "platform/Trace.h"

namespace {

constexpr const char* RS232_QUESTION =
    "Please check connections to dongle !\nNo data transfer possible.\n\nChange to offline mode ?";
constexpr const char* KEPT_STATUS =
    "Tarvon Dongle disconnected - changes will be sent when it is connected again.";

} // namespace

void CFennickApp::PortVanished(int error)
{
    // On the receive thread, which owns the bytes kept for the next chunk: the message they
    // begin can never be completed by a device that is gone, and the port's next device
    // would take its first byte for the answer to its probe.
    m_aRecvRest.clear();
    if (m_PortLife.Apply(PortEvent::VANISHED)) {
        DebugTrace("CApp::Port nicht mehr vorhanden, alle Befehle verworfen\n");
        ReportPortGone();
        // What the controllers last reported is stale from now on.
        for (int n = 0; n < CONT_MAX; ++n)
            SetLimiterState(n, 0);
        m_Wake.Notify();  // every wait ends: nothing can answer any more
    }
    m_Ui.MessageBoxCaption(ErrorCodeText(static_cast<unsigned>(error)), "Error receiving data !",
                           MB_OK | MB_ICONHAND);
    if (m_PortLife.Apply(PortEvent::REPORT)) {
        // The question is due now, not at the next write, which on a sparse chain is a poll
        // up to a whole cycle away: the scan thread asks it, or a UI thread waiting for this
        // report.
        m_Wake.Notify();
        WakeScan();
    }
}

void CFennickApp::ReportPortGone()
{
    for (int n = 0; n < CONT_MAX; ++n)
        ClearContCommand(n);
    if (m_nProcedures > 0)
        m_bProcedureStopped = 1;
}

int CFennickApp::AskPortLoss()
{
    if (m_bEnding)
        return 0;
    // The report of the vanished device comes first, however long it stays open: a UI thread
    // shows it here (it is queued for this thread) and waits for its answer.
    while (m_Ui.IsUiThread() && m_PortLife.State() == PortState::GONE && !m_bEnding) {
        const uint64_t seen = m_Wake.Count();
        m_Ui.ServeRequests();
        if (m_PortLife.State() != PortState::GONE)
            break;
        m_Clock.SleepUntilWoken(m_Wake, seen);
    }
    if (m_bEnding || !m_PortLife.Apply(PortEvent::ASK))
        return 0;
    m_bRS232Error = 0;  // a failed line test would ask the same
    if (AskGoOffline(RS232_QUESTION))
        return 1;
    DebugTrace("CApp::Online ohne Port, bis das Gerät zurück ist\n");
    m_PortLife.Apply(PortEvent::KEEP);
    m_Ui.SetStatusText(IdleStatusText());
    // The device may be back already: the port then tells at once.
    if (ISerialLink* serial = m_pSerialLink)
        serial->WatchReturn();
    return 1;
}

void CFennickApp::CheckRS232Error()
{
    if (m_bEnding || AskPortLoss())
        return;
    if (!m_bRS232Error)
        return;
    if (m_bRS232ReportBusy.exchange(1))
        return;
    if (m_bRS232Error) {
        AskGoOffline(RS232_QUESTION);
        m_bRS232Error = 0;
    }
    m_bRS232ReportBusy = 0;
}

void CFennickApp::PortReturned()
{
    if (!m_PortLife.Apply(PortEvent::RETURNED))
        return;
    DebugTrace("CApp::Gerät des Ports wieder da\n");
    WakeIdle();
}

void CFennickApp::TakePortBack()
{
    if (m_PortLife.State() != PortState::BACK || m_bEnding)
        return;
    DebugTrace("CApp::TakePortBack\n");
    // As the Online command twice (offline, then online) and the configuration update: the
    // port is opened anew, the adapter probed and the lines checked, and the update finds the
    // present controllers and sends them the active program.
    Disconnect();
    GoOnline();
    if (m_bEnding)
        return;
    if (m_bOnline) {
        ContKonfigAktual();
        return;
    }
    // Offline: a port that would not open was reported by Connect; a device that is not the
    // adapter gets the edit mode's message, as at the start.
    if (!m_bDongleFound)
        ShowWaitBoxFor(*this, LoadStringId(61237), 1.5f);
    SetStatusText(61222);
}

std::string CFennickApp::IdleStatusText() const
{
    return m_PortLife.IsKept() ? KEPT_STATUS : LoadStringId(61222);
}
