#include "link/Startup.h"

#include <string>

#include "document/FennickDoc.h"
#include "link/FennickApp.h"
#include "platform/StringTable.h"
#include "platform/Trace.h"

namespace {

// Text 61236 with the port number as one digit in place of its %s.
std::string DongleConnectedText(int port)
{
    std::string text = LoadStringId(61236);
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, 1, static_cast<char>('0' + port));
    return text;
}

// No adapter answered: the edit mode's wait box, then, when ports were listed and still some
// device of the scan exists but could not be opened, a box that waits for the user and names
// each (without a listed port the search's own box has named them).
void AnnounceNoAdapter(CFennickApp& app, const ISerialLink* serial)
{
    ShowWaitBoxFor(app, LoadStringId(61237), 1.5f);
    if (!serial || serial->GetPortCount() == 0 || app.IsEnding())
        return;
    const std::string refused = RefusedPortsText(*serial);
    if (!refused.empty())
        app.Ui().MessageBox("These serial ports could not be opened:\n" + refused,
                            MB_OK | MB_ICONEXCLAMATION);
}

// Status text 61233 and wait box 61234 around the adapter search; the adapter's port or 0.
int SearchDongle(CFennickApp& app, ISerialLink& serial)
{
    app.SetStatusText(61233);
    app.Ui().ShowWaitBox(LoadStringId(61234));
    app.FindDongle();
    app.Ui().HideWaitBox();
    return serial.GetPort();
}

} // namespace

void KeepStoredLinkSettings(CFennickApp& app)
{
    DebugTrace("CApp::Verbindung nicht festgelegt, Programm endet\n");
    app.ReadOnlineSetting();
    app.ReadViewSetting();  // a port probed in vain before the cut has cleared it
}

void StartupScanPorts(CFennickApp& app)
{
    app.SetStatusText(61231);
    app.Ui().ShowWaitBox(LoadStringId(61232));
    if (ISerialLink* serial = app.GetSerialLink())
        serial->ScanComPorts();
    app.Ui().HideWaitBox();
}

void StartupConnect(CFennickApp& app)
{
    ISerialLink* serial = app.GetSerialLink();
    const int port = serial ? SearchDongle(app, *serial) : 0;
    if (app.IsEnding()) {
        KeepStoredLinkSettings(app);
        return;
    }
    if (port == 0) {
        AnnounceNoAdapter(app, serial);
        app.m_bShowPresentOnly = 0;
        app.m_bOnline = 0;
        app.SetStatusText(61222);  // the search is over
        return;
    }
    ShowWaitBoxFor(app, DongleConnectedText(port), 1.0f);
    if (app.IsEnding()) {
        KeepStoredLinkSettings(app);
        return;
    }
    app.ReadOnlineSetting();
    if (app.m_bOnline == 1) {
        if (app.Connect(1) && !app.IsEnding()) {
            app.m_bShowPresentOnly = 1;
            // Not while offline: Connect also returns TRUE when the probe got no answer.
            if (app.m_bLimiterWindow && app.IsOnline())
                app.ShowLimiterWnd();
        }
        if (!app.IsEnding())
            app.SetStatusText(61222);  // the search and its boxes are over
        return;
    }
    app.m_bConfigCurrent = 0;
    app.m_bShowPresentOnly = 0;
    app.SetStatusText(61222);
}

LinkIdleTasks LinkIdleWorkPending(const CFennickApp& app)
{
    LinkIdleTasks tasks;
    if (!app.IsOnline() || app.IsEnding())
        return tasks;
    tasks.startScan = !app.m_LimTemp.m_bRun;
    for (int n = 0; n < CONT_MAX; ++n)
        if (app.m_bReloadDone[n])
            tasks.reloads |= 1u << n;
    return tasks;
}

int LinkIdleWork(CFennickApp& app)
{
    const LinkIdleTasks tasks = LinkIdleWorkPending(app);
    if (tasks.startScan && !app.StartScanThread())
        app.Ui().MessageBox("Internal program error.\nScanning procedure for controllers not "
                            "started.\nCheck system requirements and restart application.",
                            MB_OK | MB_ICONHAND);
    for (int n = 0; n < CONT_MAX; ++n) {
        if (!(tasks.reloads & (1u << n)))
            continue;
        if (CFennickDoc* doc = app.m_pActiveDoc)
            doc->SetContReloadValues(n);
        app.m_bReloadDone[n] = 0;
    }
    return 0;
}

void ShutdownLink(CFennickApp& app, const std::function<void()>& restoreMetrics)
{
    if (app.m_bLimiterWindow)
        app.HideLimiterWnd();
    app.StopScanThread();
    app.WriteSettings();
    if (restoreMetrics)
        restoreMetrics();
    if (app.IsOnline())
        app.Disconnect();
}

void RescanDongle(CFennickApp& app)
{
    DebugTrace("CMainFrame::OnDongleScan\n");
    ISerialLink* serial = app.GetSerialLink();
    app.Ui().ShowWaitBox(LoadStringId(61232));
    if (serial)
        serial->ScanComPorts();
    app.Ui().HideWaitBox();
    const int port = serial ? SearchDongle(app, *serial) : 0;
    if (app.IsEnding())
        return;  // cut short: nothing is announced or concluded
    if (port != 0)
        ShowWaitBoxFor(app, DongleConnectedText(port), 1.5f);
    else
        AnnounceNoAdapter(app, serial);
    app.m_bConfigCurrent = 0;
    app.SetStatusText(61222);
}

void ShowWaitBoxFor(CFennickApp& app, const std::string& text, float seconds)
{
    app.Ui().ShowWaitBox(text);
    app.Wait(seconds);
    app.Ui().HideWaitBox();
}

LinkCommandState OnlineCommandState(const CFennickApp& app)
{
    return {app.IsDongleFound() != 0, app.IsOnline() != 0};
}

LinkCommandState RescanDongleCommandState(const CFennickApp& app)
{
    return {app.IsOnline() == 0, false};
}

LinkCommandState AutoSetupCommandState(const CFennickApp& app)
{
    return {app.IsOnline() != 0, false};
}

LinkCommandState UpdateConfigCommandState(const CFennickApp& app)
{
    return {app.IsOnline() != 0, false};
}
