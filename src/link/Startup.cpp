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

// Text 61237, and a line for each device of the last scan that exists but could not be
// opened: the user learns why no adapter answered.
std::string NoAdapterText(const ISerialLink* serial)
{
    std::string text = LoadStringId(61237);
    if (serial)
        for (const std::string& line : serial->RefusedPorts())
            text += "\n" + line;
    return text;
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

// The start-up was cut short by the program's end before it settled the link: nothing is
// concluded, so the shut-down writes "Online" and "View" back as they were stored.
void KeepStoredLinkSettings(CFennickApp& app)
{
    DebugTrace("CApp::Start abgebrochen, Programm endet\n");
    app.ReadOnlineSetting();
    app.ReadViewSetting();  // a port probed in vain before the cut has cleared it
}

} // namespace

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
        ShowWaitBoxFor(app, NoAdapterText(serial), 1.5f);
        app.m_bShowPresentOnly = 0;
        app.m_bOnline = 0;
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
        return;
    }
    app.m_bConfigCurrent = 0;
    app.m_bShowPresentOnly = 0;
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
        ShowWaitBoxFor(app, NoAdapterText(serial), 1.5f);
    app.m_bConfigCurrent = 0;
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
