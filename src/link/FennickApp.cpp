/*
 * Sets up and resets the application object's state and moves its user settings to and from the
 * settings store. InitDefaults sets the built-in values; ReadSettings and ReadOnlineSetting then
 * replace some of them with stored ones, and WriteSettings stores them at exit. ResetContData
 * clears the per-controller link state, the speaker type lists and the block slots, taking each
 * channel's or list's lock where other threads read the values. SetActiveView caches the active
 * view and its document for the receive and scan threads.
 */
#include "link/FennickApp.h"

#include "link/LinkWait.h"
#include "platform/ProgramFolder.h"
#include "platform/StringTable.h"
#include "platform/Trace.h"
#include "platform/Wait.h"

namespace {

// Entry 0 of every controller's speaker type list, 18 characters long like the blank entries after
// it.
const char* const NO_SPEAKER_LIST_ENTRY = "No Speaker        ";
const std::string EIGHTEEN_BLANKS(18, ' ');
const std::string SIXTEEN_BLANKS(16, ' ');

// ReadSettings replaces any id not listed here with 162.
bool IsKnownWallpaper(int id)
{
    return id == 162 || id == 163 || id == 161 || id == 142 || id == 159;
}

} // namespace

CFennickApp::CFennickApp(IClock& clock, ISettingsStore& settings, IUiServices& ui)
    : m_Clock(clock), m_Settings(settings), m_Ui(ui)
{
    DebugTrace("CApp::Konstruktor\n");
    // The UI side gets the link's wake signal here, and the destructor hands it back.
    m_Ui.SetRequestWake(&m_Wake);
}

CFennickApp::~CFennickApp()
{
    // StopScanThread waits for the scan thread to end, so that thread is gone before the wake
    // signal is released.
    StopScanThread();
    m_Ui.ReleaseRequestWake(&m_Wake);
}

void CFennickApp::InitDefaults()
{
    // Some of these values last only until ReadSettings: with no stored "AutoSend", m_bAutoSend
    // goes from 0 here to 1 there.
    m_bOnline = 1;
    m_nMaxRetries = 2;
    m_bPolling = 1;
    m_bAckCheck = 1;
    m_nPollCycle = 16;
    m_bAutoSend = 0;
    m_bGroupLock = 0;
    m_nDelayMode = 2;
    m_bShowPresentOnly = 1;
    SetDefaultPort();
    m_fSpeedOfSound = 340.0f;
    m_nAliveAdvByte = 3;
    m_bAliveAdvBit0 = 1;
    m_bAliveAdvBit1 = 1;
    const float q[6] = {0.8f, 2.0f, 0.6f, 0.8f, 0.6f, 2.2f};
    const float shift[6] = {0.9f, 0.93f, 0.67f, 1.1f, 0.67f, 0.96f};
    // The six Q and shift values are paired by index: slot 0 gets Q 0.8 and shift 0.9.
    for (int i = 0; i < 6; ++i) {
        m_fSubQ[i] = q[i];
        m_fSubShift[i] = shift[i];
    }
}

void CFennickApp::ResetContData()
{
    m_bConfigCurrent = 0;
    m_bProgramCopied = 0;
    m_bEQCopied = 0;
    m_LimTemp.m_bRun = 0;
    m_LimTemp.m_bStopped = 1;
    m_nPollIndex = 0;
    // Restarts the poll timing from now, with the first controller next.
    m_nLastPoll = m_Clock.Now();
    m_aRecvRest.clear();

    for (int n = 0; n < CONT_MAX; ++n) {
        m_bPresent[n] = 0;
        m_bDoubleChannel[n] = 0;
        m_bRemoved[n] = 0;
        m_bReloadDone[n] = 0;
        m_bSentOnce[n] = 0;
        m_bSubSent[n] = 0;
        m_nErrorCode[n] = 0;
        m_nFiltError[n] = 0;
        m_LimTemp.Clear(n);
        {
            // GetContFilterName reads these lists from any thread, so slot 0 and the 120 blank
            // slots are refilled under m_FilterLock.
            std::lock_guard<std::mutex> guard(m_FilterLock);
            m_strContFilter[n][0] = NO_SPEAKER_LIST_ENTRY;
            for (int k = 1; k < FILT_SLOTS; ++k)
                m_strContFilter[n][k] = EIGHTEEN_BLANKS;
        }
        ClearContCommand(n);
        // m_nRetries is guarded by the channel's lock, so it is zeroed under that lock once
        // ClearContCommand has returned.
        std::lock_guard<std::mutex> guard(m_ChannelLock[n]);
        m_nRetries[n] = 0;
    }

    for (int i = 0; i < BLK_SLOTS; ++i) {
        m_strBlkName[i] = SIXTEEN_BLANKS;
        m_aBlkData[i].clear();
        m_bBlkLoaded[i] = 0;
    }

    m_bAliveAdvBit2 = 0;
    m_bDongleFound = 0;
    m_bDongleProbe = 0;
    m_bLoopEcho = 0;
    m_bCheckMidiBusy = 0;
    m_bLoopError = 0;
    m_bRS232Error = 0;
    m_bAutoSetupToken = 0;
    m_bAutoSetupReply = 0;
    m_bLimiterWindow = 1;
}

void CFennickApp::ReadSettings()
{
    ISettingsStore& s = m_Settings;
    m_bAutoSend = s.GetInt(SETTINGS_SECTION, "AutoSend", 1);
    m_bGroupLock = s.GetInt(SETTINGS_SECTION, "GroupLock", 0);
    m_nDelayMode = s.GetInt(SETTINGS_SECTION, "DelayMode", 0);
    ReadViewSetting();
    m_bLimiterWindow = s.GetInt(SETTINGS_SECTION, "LimiterWindow", 1);
    m_nWallpaper = s.GetInt(SETTINGS_SECTION, "Wallpaper", 162);
    m_bLimiterOnTop = s.GetInt(SETTINGS_SECTION, "LimiterOnTop", 1);
    m_strProgramsFolder =
        s.GetString(SETTINGS_SECTION, "Programs", GetProgramFolder() + "Programs");
    // Example: a stored 100 becomes 162, and WriteSettings stores 162 at exit.
    if (!IsKnownWallpaper(m_nWallpaper))
        m_nWallpaper = 162;
}

void CFennickApp::ReadOnlineSetting()
{
    // Kept out of ReadSettings so that the start-up reads "Online" at its own point.
    m_bOnline = m_Settings.GetInt(SETTINGS_SECTION, "Online", 1);
}

void CFennickApp::ReadViewSetting()
{
    m_bShowPresentOnly = m_Settings.GetInt(SETTINGS_SECTION, "View", 0);
}

void CFennickApp::WriteSettings()
{
    ISettingsStore& s = m_Settings;
    s.SetInt(SETTINGS_SECTION, "Online", m_bOnline);
    s.SetInt(SETTINGS_SECTION, "AutoSend", m_bAutoSend);
    s.SetInt(SETTINGS_SECTION, "GroupLock", m_bGroupLock);
    s.SetInt(SETTINGS_SECTION, "DelayMode", m_nDelayMode);
    s.SetInt(SETTINGS_SECTION, "View", m_bShowPresentOnly);
    s.SetInt(SETTINGS_SECTION, "LimiterWindow", m_bLimiterWindow);
    s.SetInt(SETTINGS_SECTION, "Wallpaper", m_nWallpaper);
    s.SetInt(SETTINGS_SECTION, "LimiterOnTop", m_bLimiterOnTop);
    s.SetString(SETTINGS_SECTION, "Programs", m_strProgramsFolder);
}

void CFennickApp::SetActiveView(IAppView* view)
{
    if (!view) {
        m_pActiveView = nullptr;
        m_pActiveDoc = nullptr;
        return;
    }
    // Activating the current view again does not call ProgramChange a second time.
    if (view == m_pActiveView)
        return;
    m_pActiveView = view;
    m_pActiveDoc = view->GetDocument();
    view->ProgramChange();
}

int CFennickApp::GetNumControllers() const
{
    // Example: with present-only view and 3 controllers present this gives 3, otherwise 32.
    return m_bShowPresentOnly ? GetNumPresentControllers() : CONT_MAX;
}

void CFennickApp::Wait(float seconds)
{
    // To the end, unless the port is known gone or the program ends: whatever comes after
    // the pause cannot happen then.
    const int32_t end = ClockAdd(m_Clock.Now(), static_cast<int32_t>(seconds * 1000.0f));
    WaitUntil(*this, end, [] { return false; });
}

void CFennickApp::SetStatusText(unsigned id)
{
    // "Ready." says what the idle status bar says: while the port is gone after No, that
    // changes are kept for the dongle's return.
    m_Ui.SetStatusText(id == 61222 ? m_PortConnection.StatusText() : std::string(LoadStringId(id)));
}
