#pragma once
#include <cstdint>
#include <functional>
#include <string>

class CFennickApp;

// The link's share of start-up, idle work, shut-down and the link commands of the menus.
// The shell calls these on the UI thread; each uses the port set with SetSerialLink.

// Start-up step: status text and wait box "Scanning for COM Ports", ScanComPorts.
void StartupScanPorts(CFennickApp& app);

// Start-up steps after blk.ini and subcfg.dat: adapter search, its announcement, then going
// online per the "Online" setting (Connect with force 1), or the edit mode (61237, with a
// line for each device that the port scan could not open: ISerialLink::RefusedPorts).
void StartupConnect(CFennickApp& app);

// What the link's idle work has to do now: nothing while offline or once the program is
// ending; else start the scan thread when it does not run, and take over the values read
// back of the channels in `reloads` (bit n for channel n).
struct LinkIdleTasks {
    bool startScan = false;
    uint32_t reloads = 0;
    bool Any() const { return startScan || reloads != 0; }
};
LinkIdleTasks LinkIdleWorkPending(const CFennickApp& app);
// Idle work once the shell has found the main window in the foreground and no modal dialog
// open: does what LinkIdleWorkPending tells, and nothing else. The values read back go to
// the active document (without one they are dropped). Returns FALSE (no further idle calls
// wanted).
int LinkIdleWork(CFennickApp& app);

// Shut-down of a start that completed: scan thread stopped, limiter window hidden, settings
// written, then `restoreMetrics` (the shell's scroll bar restore), then Disconnect when online.
void ShutdownLink(CFennickApp& app, const std::function<void()>& restoreMetrics);

// Command "Rescan Dongle" (offline only): port scan, adapter search, announcement (without
// an adapter as at start-up); the configuration is marked not current.
void RescanDongle(CFennickApp& app);

// The start-up or a take-back of the port was cut short by the program's end before it
// settled the link: nothing is concluded, so the shut-down writes "Online" and "View" back as
// they were stored.
void KeepStoredLinkSettings(CFennickApp& app);

// Shows the wait box with `text` for `seconds` (less when the program ends), then closes it.
void ShowWaitBoxFor(CFennickApp& app, const std::string& text, float seconds);

// Menu states of the link commands.
struct LinkCommandState {
    bool enabled;
    bool checked;
};
LinkCommandState OnlineCommandState(const CFennickApp& app);       // 32791 "&Online"
LinkCommandState RescanDongleCommandState(const CFennickApp& app); // 32797 "Res&can Dongle"
LinkCommandState AutoSetupCommandState(const CFennickApp& app);    // 32792 "Auto &Setup"
// 32778 "&Update current Configuration"
LinkCommandState UpdateConfigCommandState(const CFennickApp& app);
