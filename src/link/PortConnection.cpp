// The link's serial port as one connection: its opening, loss, question, watch and
// take-back (the story is told in PortConnection.h).
#include "link/PortConnection.h"

#include "document/FennickDoc.h"
#include "link/FennickApp.h"
#include "link/Startup.h"
#include "platform/StringTable.h"
#include "platform/Trace.h"

namespace {

constexpr const char* KEPT_STATUS =
    "Tarvon Dongle disconnected - changes will be sent when it is connected again.";
constexpr const char* UNWATCHED_STATUS =
    "Tarvon Dongle disconnected - once it is connected again, go offline and online with "
    "Options > Online.";
constexpr const char* READ_REFUSED =
    "Tarvon Dongle disconnected !\nThe controllers cannot answer until it is connected again.";

} // namespace

int CPortConnection::Open()
{
    ISerialLink* serial = m_App.GetSerialLink();
    m_Life.Apply(PortEvent::OPENING);
    const int opened = serial && serial->Open();
    m_Life.Apply(opened ? PortEvent::OPENED : PortEvent::CLOSE);
    return opened;
}

bool CPortConnection::Close()
{
    const bool kept = m_Life.IsKept();
    ISerialLink* serial = m_App.GetSerialLink();
    if (serial && serial->IsOpen())
        serial->Close();  // the watch ends with it
    m_Life.Apply(PortEvent::CLOSE);
    return kept;
}

void CPortConnection::Searching()
{
    m_Life.Apply(PortEvent::SEARCH);
}

void CPortConnection::WentOfflineByYes()
{
    m_Life.Apply(PortEvent::WENT_OFFLINE_BY_YES);
    m_App.Wake().Notify();
}

void CPortConnection::Vanished(int error)
{
    // On the receive thread, which owns the bytes kept for the next chunk: the message they
    // begin can never be completed by a device that is gone, and the port's next device
    // would take its first byte for the answer to its probe.
    m_App.m_aRecvRest.clear();
    if (m_Life.Apply(PortEvent::VANISHED)) {
        DebugTrace("CApp::Port nicht mehr vorhanden, alle Befehle verworfen\n");
        m_App.ReportPortGone();
        // What the controllers last reported is stale from now on.
        for (int n = 0; n < CONT_MAX; ++n)
            m_App.SetLimiterState(n, 0);
        m_App.Wake().Notify();  // every wait ends: nothing can answer any more
    }
    m_App.Ui().MessageBoxCaption(ErrorCodeText(static_cast<unsigned>(error)),
                                 "Error receiving data !", MB_OK | MB_ICONHAND);
    if (m_Life.Apply(PortEvent::REPORT)) {
        // The question is due now, not at the next write, which on a sparse chain is a poll
        // up to a whole cycle away: the scan thread asks it, or a UI thread waiting for this
        // report.
        m_App.Wake().Notify();
        m_App.WakeScan();
    }
}

int CPortConnection::Ask()
{
    if (m_App.IsEnding())
        return 0;
    // The report of the vanished device comes first, however long it stays open: a UI thread
    // shows it here (it is queued for this thread) and waits for its answer.
    IUiServices& ui = m_App.Ui();
    while (ui.IsUiThread() && m_Life.State() == PortState::GONE && !m_App.IsEnding()) {
        const uint64_t seen = m_App.Wake().Count();
        ui.ServeRequests();
        if (m_Life.State() != PortState::GONE)
            break;
        m_App.Clock().SleepUntilWoken(m_App.Wake(), seen);
    }
    if (m_App.IsEnding() || !m_Life.Apply(PortEvent::ASK))
        return 0;
    m_App.m_bRS232Error = 0;  // a failed line test would ask the same
    if (m_App.AskGoOffline(QUESTION))
        return 1;
    DebugTrace("CApp::Online ohne Port, bis das Gerät zurück ist\n");
    m_Life.Apply(PortEvent::KEEP);
    ui.SetStatusText(StatusText());
    // The device may be back already: the port then tells at once.
    if (ISerialLink* serial = m_App.GetSerialLink())
        serial->WatchReturn(*this);
    return 1;
}

void CPortConnection::Returned()
{
    if (!m_Life.Apply(PortEvent::RETURNED))
        return;
    DebugTrace("CApp::Gerät des Ports wieder da\n");
    m_App.WakeIdle();
}

void CPortConnection::WatchFailed(const std::string& why)
{
    DebugTrace("CApp::Rückkehr des Geräts nicht überwacht: %s\n", why.c_str());
    if (m_Life.Apply(PortEvent::WATCH_FAILED))
        m_App.Ui().SetStatusText(StatusText());
}

void CPortConnection::TakeBack()
{
    if (!TakeBackDue() || m_App.IsEnding())
        return;
    DebugTrace("CApp::TakePortBack\n");
    // As the Online command twice (offline, then online) and the configuration update: the
    // port is opened anew, the adapter probed and the lines checked, and the update finds the
    // present controllers and sends them the active program. Going online runs the update
    // itself when the configuration is not current.
    const bool updatedByOnline = !m_App.m_bConfigCurrent;
    m_App.Disconnect();
    m_App.GoOnline();
    if (m_App.IsEnding()) {
        KeepStoredLinkSettings(m_App);  // cut short: nothing is concluded
        return;
    }
    if (m_App.IsOnline()) {
        if (!IsGone() && !updatedByOnline)
            m_App.ContKonfigAktual();
        return;
    }
    // Offline: a port that would not open was reported by Connect; a device that is not the
    // adapter gets the edit mode's message, as at the start. Then as every way offline.
    if (!m_App.IsDongleFound())
        ShowWaitBoxFor(m_App, LoadStringId(61237), 1.5f);  // the probe has hidden the window
    else if (m_App.m_bLimiterWindow)
        m_App.HideLimiterWnd();
    if (IAppShell* shell = m_App.m_pShell)
        shell->UpdateAllDocuments(HINT_LAYOUT);
    m_App.SetStatusText(61222);
}

std::string CPortConnection::StatusText() const
{
    switch (m_Life.State()) {
    case PortState::KEPT:
    case PortState::BACK: return KEPT_STATUS;
    case PortState::UNWATCHED: return UNWATCHED_STATUS;
    default: return LoadStringId(61222);
    }
}

bool CPortConnection::RefuseRead()
{
    if (!IsGone())
        return false;
    DebugTrace("CApp::Port fehlt, die Controller können nicht antworten\n");
    m_App.Ui().MessageBox(READ_REFUSED, MB_OK | MB_ICONHAND);
    return true;
}
