#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "document/Records.h"
#include "link/Atomic.h"
#include "link/LimTemp.h"
#include "link/PortConnection.h"
#include "link/Protocol.h"
#include "link/SerialLink.h"
#include "link/SerialPort.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/UiServices.h"
#include "platform/Wait.h"

class CFennickDoc;

// The overview view of the active program window, as the application reaches it.
class IAppView {
public:
    virtual ~IAppView() = default;
    virtual CFennickDoc* GetDocument() = 0;
    // The view became the active one: refresh speaker indices and send what changed.
    virtual void ProgramChange() = 0;
    // Repaints the LED segments of controller row n (any thread; marshalled to the UI).
    virtual void UpdateLimiterRow(int n) = 0;
};

// The floating limiter window, as the application reaches it.
class ILimiterWindow {
public:
    virtual ~ILimiterWindow() = default;
    // Repaints the LEDs of controller n (any thread; marshalled to the UI).
    virtual void UpdateLeds(int n) = 0;
    virtual void ShowWindow() = 0;
    virtual void HideWindow() = 0;
};

// The shell around the application object, as the application reaches it. Any thread.
class IAppShell {
public:
    virtual ~IAppShell() = default;
    // Something the UI thread's idle work waits for changed on another thread (values read
    // back, the scan thread ended): the UI thread takes an idle turn soon.
    virtual void WakeIdle() = 0;
    // Updates the views of every open program with this hint, not only the active one's.
    virtual void UpdateAllDocuments(int hint) = 0;
};

constexpr int BLK_SLOTS = 120;
constexpr const char* SETTINGS_SECTION = "Settings";

// The application object: settings, link state, speaker type tables, sub configuration,
// last-sent copies and copy buffers. One per process in the program; tests build their own.
class CFennickApp {
public:
    CFennickApp(IClock& clock, ISettingsStore& settings, IUiServices& ui);
    virtual ~CFennickApp();
    CFennickApp(const CFennickApp&) = delete;
    CFennickApp& operator=(const CFennickApp&) = delete;

    // ---- platform wiring ----
    IClock& Clock() { return m_Clock; }
    ISettingsStore& Settings() { return m_Settings; }
    IUiServices& Ui() { return m_Ui; }
    // Woken by what the link's waits wait for: decoded bytes, an acknowledgement, a repetition
    // done, a lock released, a box queued for the UI thread.
    WakeSignal& Wake() { return m_Wake; }
    void SetSerialPort(ISerialPort* port) { m_pSerial = port; }
    ISerialPort* GetSerialPort() const { return m_pSerial; }
    void SetLimiterWindow(ILimiterWindow* wnd) { m_pLimiterWnd = wnd; }

    // ---- application object: defaults, reset, settings, accessors ----
    void InitDefaults();
    void ResetContData();
    // Settings of the start-up (all but "Online"), the "Online" setting, and the write at exit.
    void ReadSettings();
    void ReadOnlineSetting();
    void ReadViewSetting();
    void WriteSettings();
    void SetActiveView(IAppView* view);
    int IsAutoSend() const { return m_bAutoSend; }
    int IsGroupLock() const { return m_bGroupLock; }
    int IsLimiterWindow() const { return m_bLimiterWindow; }
    int GetDelayMode() const { return m_nDelayMode; }
    int GetFileVersion() const { return m_nFileVersion; }
    float GetSpeedOfSound() const { return m_fSpeedOfSound; }
    int IsShowAllControllers() const { return m_bShowPresentOnly == 0; }
    int GetNumControllers() const;
    int GetPeak(int n, int band) const { return m_LimTemp.GetPeak(n, band); }
    int GetTemp(int n, int band) const { return m_LimTemp.GetTemp(n, band); }
    void SetEQCopied() { m_bEQCopied = 1; }
    int IsEQCopied() const { return m_bEQCopied; }
    void SetProgramCopied() { m_bProgramCopied = 1; }
    int IsProgramCopied() const { return m_bProgramCopied; }
    // Blocking wait on the application's clock (no UI events processed; a UI thread serves
    // the boxes of other threads). A port known gone or the program's end ends it at once.
    void Wait(float seconds);
    // Status-bar text from the string table.
    void SetStatusText(unsigned id);

    static int CalcChecksum(int count, const CByteArray& msg) { return ::CalcChecksum(count, msg); }
    static void Put14Bit(int value, int pos, CByteArray& msg) { ::Put14Bit(value, pos, msg); }
    static void Put21Bit(int value, int pos, CByteArray& msg) { ::Put21Bit(value, pos, msg); }

    // ---- send engine (SendEngine.cpp) ----
    int ContDatenSenden(int n, const CByteArray& msg);
    // Writes the command numbered seq of n again at once (its write failed), as soon as a
    // repetition of n that another thread writes or drops lets go.
    void ContSendenWiederholen(int n, uint32_t seq);
    int DatenSenden(const CByteArray& msg);
    // DatenSenden's writes, with m_WriteLock held by the caller; true when every byte went
    // (or the program ends, when nothing is written).
    bool WriteLocked(const CByteArray& msg);
    // Waits until n awaits no acknowledgement and no repetition of n is being written.
    int WaitContReady(int n);
    void ClearContCommand(int n);
    void SetContWaiting(int n);
    int IsContWaiting(int n) const;
    void ExtendContTimeout(int n, int ms);
    int IsOnline() const { return m_bOnline; }
    int IsContPresent(int n) const { return m_bPresent[n]; }
    int GetNumPresentControllers() const;
    int IsDongleFound() const { return m_bDongleFound; }
    void ReportContError(int n);
    void ReportContRemoved(int n);
    void ReportDoubleChannel(int n);
    void ReportSpeakerTypeError(int n);
    // Serves a repetition that the decoder asked for on n (not on the receive thread); FALSE
    // when another thread repeats n now and the request waits.
    int ServeRepeatRequest(int n);
    // Overdue test of n under its lock (strict: clock past the deadline, else clock at it).
    // Returns ACK_IDLE, ACK_REPEAT (repetition claimed: run RepeatLastCommand, then
    // ReleaseRepeat), ACK_GIVEN_UP (command dropped; the caller shows the box) or ACK_BUSY
    // (another thread writes or drops a repetition of n now).
    enum { ACK_IDLE, ACK_REPEAT, ACK_GIVEN_UP, ACK_BUSY };
    int TakeOverdue(int n, bool strict, int32_t* clock, int32_t* deadline);
    // Under m_ChannelLock[n], the one rule of every repeater: the calling thread repeats the
    // command numbered seq of n, unless another repetition of n is being written. While the
    // claim is held no new command is stored for n.
    bool ClaimRepeatLocked(int n, uint32_t seq);
    // Writes the command claimed for the repetition of n (m_nRepeatSeq), unless it has been
    // acknowledged or replaced by then.
    void RepeatLastCommand(int n);
    void ReleaseRepeat(int n);
    void ShowNoFeedback(int n);
    // The open port's device is known to have vanished: every write fails, nothing answers.
    int IsPortGone() const { return m_PortConnection.IsGone() ? 1 : 0; }
    // A send or a wait found the port gone: every command is dropped, and a running procedure
    // stops sending. Sends are refused until the port is closed or opened again.
    void ReportPortGone();
    // Under m_ChannelLock[n]: ClearContCommand's work; TRUE when n had anything to clear.
    bool ClearLocked(int n);
    // Clears n when its command is still the one numbered seq; TRUE when anything was cleared.
    bool ClearIfCurrent(int n, uint32_t seq);
    // A termination signal arrived (any thread, not from the handler itself): every wait ends
    // at once and nothing more is sent.
    void SetEnding();
    int IsEnding() const { return m_bEnding; }
    // Waits for the controllers or the adapter end at once: the port is gone, a line question
    // took the system offline (and it still is), or the program is ending.
    int IsWaitCut() const { return m_bEnding || m_PortConnection.CutsWaits(); }
    AtomicBool m_bRepeatBusy[CONT_MAX] = {};  // a repetition of n is being written or dropped
    // The program is ending: set by the termination signal's handler itself (lock-free), or
    // by SetEnding.
    AtomicBool m_bEnding{0};
    static_assert(AtomicBool::is_always_lock_free);
    // The link's port from its opening to its loss and return (PortConnection.h).
    CPortConnection& PortConnection() { return m_PortConnection; }
    const CPortConnection& PortConnection() const { return m_PortConnection; }
    WakeSignal m_Wake;
    std::mutex m_MessageLock;                 // guards m_szMessage
    WakingMutex m_WriteLock{m_Wake};          // keeps the bytes of one message together
    // Long procedures running (LinkProcedure) and whether they stopped sending.
    AtomicInt m_nProcedures{0};
    AtomicBool m_bProcedureStopped{0};

    // ---- receive parser and decoders (Receive.cpp) ----
    void DatenEmpfangen(const uint8_t* data, int count);
    int DecodeSysex(CByteArray& buf);
    int Decode2ByteCommand(CByteArray& buf);
    int Decode3ByteCommand(CByteArray& buf);
    void EntferneController(int n);
    void SetLimiterState(int n, uint8_t bits);
    // Decoders on the bytes at p: bytes consumed, 0 while the message is incomplete.
    int DecodeSysexAt(const uint8_t* p, int size);
    int Decode2ByteAt(const uint8_t* p, int size);
    int Decode3ByteAt(const uint8_t* p, int size);
    // Receive thread, after DatenEmpfangen: the bytes the message held back at the head of
    // m_aRecvRest still lacks before it can be decoded; 0 when nothing waits for more bytes.
    int RecvBytesAwaited() const;
    // A decoder asks for n's last command again; served by ServeRepeatRequest.
    void RequestRepeat(int n);
    // A decoder's request waits for n; set and taken under m_ChannelLock[n] with
    // m_nPendingSeq[n], the command it was raised for.
    AtomicBool m_bRepeatPending[CONT_MAX] = {};
    // Bound of m_aRecvRest (a probe that never matches keeps all but one byte per chunk).
    static constexpr int RECV_REST_MAX = 32768;
    CByteArray m_aRecvBuf;  // receive thread only: the bytes being parsed
    // Trace of the decoders: into the chunk's trace block while one is parsed.
    void RecvTrace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    class TraceBlock* m_pRecvTrace = nullptr;  // receive thread only

    // ---- polling (Polling.cpp) ----
    int CheckContState();
    static unsigned ContScan(CFennickApp* app);
    // Starts the scan thread (idle handler); FALSE when it could not be started.
    int StartScanThread();
    // Stops it and waits for its end; on the scan thread itself it only clears the run flag.
    void StopScanThread();
    // The scan thread sleeps until its next step is due (NextScanStep) or until this signal
    // wakes it: whoever raises a report, stores a command, asks for or ends a repetition or
    // changes the polling switches wakes it (any thread).
    WakeSignal m_ScanWake;
    void WakeScan() { m_ScanWake.Notify(); }
    // A command with this deadline was stored: wakes the scan thread unless it checks no
    // deadlines or its planned step comes no later than the deadline is overdue.
    void WakeScanForDeadline(int32_t deadline);
    // The clock value of the next step of the sleeping scan thread while m_bScanPlanned is
    // set; cleared while it plans and while it sleeps without a planned step.
    AtomicInt m_nScanPlan{0};
    AtomicBool m_bScanPlanned{0};
    // When the next step of the scan thread is due: at once for a raised report or a
    // repetition asked for, else at the next poll slot or when the first acknowledgement
    // becomes overdue, whichever comes first. False when nothing is due until it is woken
    // (offline, the program ending, or polling and deadline checks switched off).
    bool NextScanStep(int32_t* when);
    std::atomic<std::thread::id> m_idScanThread{};
    // The scan thread runs SCAN_NICE nice steps below the thread that started it; the
    // thread lowers itself, a stop takes it back to the stopper's value where allowed.
    static constexpr int SCAN_NICE = 5;
    void LowerScanPriority();
    void RestoreScanPriority();
    std::atomic<int32_t> m_nScanTid{0};        // kernel thread id of the scan thread; 0: none
    AtomicBool m_bScanRestoreRefused{0};       // a refused restore was traced (once)

    // ---- adapter probe, line checks, online/offline (Probe.cpp, Online.cpp) ----
    // The port that going online opens and closes; also becomes the port of every write.
    void SetSerialLink(ISerialLink* link) { m_pSerialLink = link; SetSerialPort(link); }
    ISerialLink* GetSerialLink() const { return m_pSerialLink; }
    // The serial port number of the defaults (COM1).
    void SetDefaultPort();
    // Probes the listed ports of the serial link in turn until the adapter answers; its COM
    // number is then the link's port, else 0 (SerialLink.cpp). The program's end stops it.
    void FindDongle();
    void CheckDongle();
    int CheckMidi();
    void CheckMidiError();
    void CheckRS232Error();
    // Asks a line question ("... Change to offline mode ?", No the default); Yes goes
    // offline, then every wait ends. TRUE when it went offline.
    int AskGoOffline(const char* question);
    int Connect(int force);
    void Disconnect();
    void GoOnline();
    void GoOffline();
    void ContKonfigAktual();
    void InitGrafEQ();
    void UpdateSubConfig();
    void OnAutoSetup();
    void UpdateAllContFilters();
    void UpdateContFilters(int n);
    void ShowLimiterWnd();
    void HideLimiterWnd();
    // Builds IS_ALIVE_ADVANCED for channel n from the flag bits of the moment.
    CByteArray MakeIsAliveAdvanced(int n) const;
    ISerialLink* m_pSerialLink = nullptr;
    WakingMutex m_LinkLock{m_Wake};  // guards opening and closing the port (Connect, Disconnect)
    AtomicBool m_bLoopReportBusy{0};   // a thread is reporting m_bLoopError
    AtomicBool m_bRS232ReportBusy{0};  // a thread is reporting m_bRS232Error

    // ---- speaker types, blk.ini, transfers, sub configuration (src/speakers) ----
    // PC speaker type table and .BLK files (Blk.cpp).
    int LoadBlk(const std::string& path, int k);
    // Stores a speaker type image as Speakers/<name>.BLK unless that file exists (any thread).
    // False when that file keeps another speaker type: nothing is stored, the message says so.
    bool StoreBlk(const uint8_t* image, int length);
    bool StoreBlk(const CByteArray& image, int length);
    int AppendBlk(const std::string& path);
    int InsertBlk(const std::string& path, int p);
    void RemoveBlk(int k);
    void MoveBlk(int source, int target);
    std::string GetBlkName(int k) const;
    // Entry k of controller n's speaker type list (any thread).
    std::string GetContFilterName(int n, int k) const;
    // blk.ini (BlkIni.cpp) and subcfg.dat (SubConfig.cpp).
    void ReadBlkIni();
    void WriteBlkIni();
    void ReadSubCfgDat();
    void WriteSubCfgDat();
    // Transfers to and from one controller (BlkTransfer.cpp).
    int UpdateContBlk(int n);
    void SendContBlk(int n, int k);
    void ReloadBlk(int n, int k);

    // ---- shell hooks ----
    // The shell; set before any thread of the link starts, cleared after the last has ended.
    void SetShell(IAppShell* shell) { m_pShell = shell; }
    void WakeIdle()
    {
        if (IAppShell* shell = m_pShell)
            shell->WakeIdle();
    }
    std::atomic<IAppShell*> m_pShell{nullptr};

private:
    CPortConnection m_PortConnection{*this};

public:

    // ======== members in declaration order ========
    std::unique_ptr<std::thread> m_pScanThread;
    int32_t m_nFileVersion = 0;
    char m_szMessage[100] = {};
    float m_fSpeedOfSound = 0.0f;
    AtomicInt m_nAliveAdvByte{0};
    AtomicBool m_bAliveAdvBit1{0};
    AtomicBool m_bAliveAdvBit0{0};
    AtomicBool m_bAliveAdvBit2{0};
    AtomicBool m_bAutoSend{0};
    AtomicBool m_bGroupLock{0};
    AtomicBool m_bDongleProbe{0};
    AtomicBool m_bOnline{0};
    AtomicBool m_bLoopEcho{0};
    AtomicBool m_bLoopError{0};
    AtomicBool m_bCheckMidiBusy{0};
    AtomicBool m_bRS232Echo{0};
    AtomicBool m_bRS232Error{0};
    AtomicBool m_bAutoSetupToken{0};
    AtomicBool m_bAutoSetupReply{0};
    // Written on the UI thread, read by the receive and scan threads.
    std::atomic<IAppView*> m_pActiveView{nullptr};
    std::atomic<CFennickDoc*> m_pActiveDoc{nullptr};
    CLimTemp m_LimTemp;
    AtomicBool m_bPresent[CONT_MAX] = {};
    AtomicBool m_bFiltListPending[CONT_MAX] = {};
    AtomicBool m_bDoubleChannel[CONT_MAX] = {};
    AtomicBool m_bRemoved[CONT_MAX] = {};
    AtomicInt m_nErrorCode[CONT_MAX] = {};
    AtomicInt m_nFiltError[CONT_MAX] = {};
    AtomicBool m_bReloadDone[CONT_MAX] = {};
    AtomicInt m_nDelayMode{0};
    mutable std::mutex m_FilterLock;  // guards m_strContFilter
    std::string m_strContFilter[CONT_MAX][FILT_SLOTS];
    std::string m_strBlkName[BLK_SLOTS];
    CByteArray m_aBlkData[BLK_SLOTS];
    int32_t m_bBlkLoaded[BLK_SLOTS] = {};
    CByteArray m_aRecvRest;  // receive thread only
    AtomicBool m_bWaitAck[CONT_MAX] = {};
    // One lock per channel; guards that channel's m_aLastCommand, m_nSendTime,
    // m_nAckDeadline, m_nRetries, m_nCommandSeq, m_nRepeatSeq and m_nPendingSeq, and every
    // change of m_bRepeatBusy and m_bRepeatPending.
    mutable std::mutex m_ChannelLock[CONT_MAX];
    CByteArray m_aLastCommand[CONT_MAX];
    uint32_t m_nCommandSeq[CONT_MAX] = {};  // counts the commands stored for n
    uint32_t m_nRepeatSeq[CONT_MAX] = {};   // the command a claimed repetition is for
    uint32_t m_nPendingSeq[CONT_MAX] = {};  // the command a decoder's request is for
    int32_t m_nSendTime[CONT_MAX] = {};
    int32_t m_nAckDeadline[CONT_MAX] = {};
    int32_t m_nRetries[CONT_MAX] = {};
    AtomicInt m_nMaxRetries{0};
    AtomicInt m_nLastPoll{0};
    AtomicInt m_nPollCycle{0};
    AtomicInt m_nPollIndex{0};
    AtomicBool m_bPolling{0};
    AtomicBool m_bAckCheck{0};
    AtomicBool m_bProgramCopied{0};
    AtomicBool m_bEQCopied{0};
    AtomicInt m_nDongleAnswer{0};
    int32_t m_nSavedScrollWidth = 0;
    int32_t m_nSavedScrollHeight = 0;
    int32_t m_bCopyAssoc[CONT_MAX][GRUP_MAX] = {};
    ContValues m_CopyCont[CONT_MAX];
    GrupValues m_CopyGrup[GRUP_MAX];
    int32_t m_nCopyEQ[EQ_BANDS] = {};
    int32_t m_nCopyEQGain = 0;
    AtomicBool m_bDongleFound{0};
    // (status bar: reached through IUiServices)
    ILimiterWindow* m_pLimiterWnd = nullptr;  // the limiter window; null until the shell sets it
    mutable std::mutex m_LastSentLock;  // guards m_LastSent (receive thread writes read-back)
    ContValues m_LastSent[CONT_MAX];
    AtomicBool m_bSentOnce[CONT_MAX] = {};
    AtomicBool m_bSubSent[CONT_MAX] = {};
    AtomicBool m_bShowPresentOnly{0};
    float m_fSubQ[6] = {};
    float m_fSubShift[6] = {};
    AtomicBool m_bLimiterWindow{0};
    std::string m_strProgramsFolder;
    AtomicBool m_bLimiterOnTop{0};
    AtomicBool m_bConfigCurrent{0};
    AtomicInt m_nWallpaper{0};
    int32_t m_bSecondInstance = 0;

private:
    IClock& m_Clock;
    ISettingsStore& m_Settings;
    IUiServices& m_Ui;
    ISerialPort* m_pSerial = nullptr;
};

// A long procedure of the link (configuration update, speaker type lists, transfers) while it
// lives. Once a write finds the port gone, the procedure stops sending: its next send asks the
// offline question, and every send after it is refused until the outermost procedure ends.
class LinkProcedure {
public:
    explicit LinkProcedure(CFennickApp& app) : m_App(app) { ++m_App.m_nProcedures; }
    ~LinkProcedure()
    {
        if (--m_App.m_nProcedures == 0)
            m_App.m_bProcedureStopped = 0;
    }
    LinkProcedure(const LinkProcedure&) = delete;
    LinkProcedure& operator=(const LinkProcedure&) = delete;

private:
    CFennickApp& m_App;
};
