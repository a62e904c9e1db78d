// When the idle work runs: once the main loop has handled its messages, and only when
// something it waits for changed. The event loops here sleep until the program itself wakes
// them; a missing wake hangs the loop until the hang guard fails the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <xcb/xcb.h>

#include "ShellFixture.h"
#include "SimChain.h"
#include "StartedShell.h"
#include "shell/XRequests.h"
#include "document/FennickDoc.h"
#include "link/Protocol.h"
#include "platform/Trace.h"
#include "shell/ChildFrame.h"
#include "shell/Desktop.h"
#include "shell/MainFrame.h"
#include "shell/QtUiServices.h"

namespace {

// The fake clock, except that a sleep of another thread (the scan thread's step) waits until
// the test lets a step pass or opens the gate: the thread neither spins on the fake clock
// nor runs on real time.
class StepClock : public FakeClock {
public:
    void SleepMs(int32_t ms) override
    {
        if (std::this_thread::get_id() != m_ui) {
            std::unique_lock<std::mutex> lock(m_lock);
            m_cv.wait(lock, [this] { return m_bOpen || m_nSteps > 0; });
            if (!m_bOpen)
                --m_nSteps;
        }
        FakeClock::SleepMs(ms);
    }
    void Step()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_nSteps;
        m_cv.notify_all();
    }
    void Open()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bOpen = true;
        m_cv.notify_all();
    }

private:
    const std::thread::id m_ui = std::this_thread::get_id();
    std::mutex m_lock;  // guards m_nSteps and m_bOpen
    std::condition_variable m_cv;
    int m_nSteps = 0;
    bool m_bOpen = false;
};

// A started program whose first idle turns (the start, the activation of its main window)
// are over.
struct IdleShell : StartedShell<FakeUiServices, StepClock> {
    IdleShell()
    {
        EXPECT_TRUE(LoopUntil([this] {
            return shell->IdleTurns() > 0 &&
                   QGuiApplication::applicationState() == Qt::ApplicationActive;
        }));
        TurnLoop();
    }
    ~IdleShell()
    {
        App().m_bOnline = 0;
        clock.Open();  // the scan thread, if one runs, ends at its next step
    }
    CMainFrame& Frame() { return *shell->MainFrame(); }
    // The thread that the last idle turn started as the scan thread (as the UI thread
    // sees it), or none.
    std::thread::id ScanThread()
    {
        return App().m_pScanThread ? App().m_pScanThread->get_id() : std::thread::id();
    }
    // Online, the scan thread counted as running (none is started), a program open.
    CFennickDoc& OnlineWithProgram()
    {
        CFennickDoc& doc = shell->OnFileNew()->Document();
        App().m_bOnline = 1;
        App().m_LimTemp.m_bRun = 1;
        return doc;
    }
    // Values of channel n read back and parked for the idle work, as the receive thread
    // leaves them.
    void ParkReadBack(int n, int masterLevel)
    {
        App().m_LastSent[n].masterLevel = masterLevel;
        App().m_bReloadDone[n] = 1;
    }
};

// Another program on the X server, with a window of its own that can take the focus.
class OtherProgram {
public:
    OtherProgram() : m_c(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 100, 100, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const uint32_t hints[9] = {1, 1};  // WM_HINTS: it takes the input focus
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_HINTS,
                            XCB_ATOM_WM_HINTS, 32, 9, hints);
        xcb_map_window(m_c, m_window);
        xcb_flush(m_c);
    }
    ~OtherProgram() { xcb_disconnect(m_c); }
    WId Window() const { return m_window; }
    // The window manager manages the window (it gave it a WM_STATE).
    bool Managed()
    {
        const xcb_atom_t state = Atom("WM_STATE");
        return !PropertyWords(m_c, m_window, state, state, 2).empty();
    }
    // Gives `window` the input focus, as a program does that takes it itself.
    void Focus(WId window)
    {
        xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_POINTER_ROOT, xcb_window_t(window),
                            XCB_CURRENT_TIME);
        xcb_flush(m_c);
    }

private:
    xcb_atom_t Atom(const char* name) { return InternAtom(m_c, name); }

    xcb_connection_t* m_c;
    xcb_window_t m_window = XCB_NONE;
};

// The DAT_RELOAD with which the chain answers a data set request for channel n, once that
// controller was set to the master level `level`.
std::vector<uint8_t> ReloadAnswer(int n, int level)
{
    SimChain chain;
    chain.SetController(n, true);
    const uint8_t change[3] = {uint8_t(0x80 + n), 0x00, uint8_t(LEVEL_WIRE_OFFSET + level)};
    chain.Receive(change, 3, 0);
    chain.TakeDue(0);  // its acknowledgement
    const CByteArray request = MakeCommand2(n, BEF_LD_SETUP);
    chain.Receive(request.data(), request.size(), 0);
    std::vector<uint8_t> bytes;
    for (const SimChain::Output& out : chain.TakeDue(0))
        bytes.insert(bytes.end(), out.bytes.begin(), out.bytes.end());
    return bytes;
}

} // namespace

TEST(IdleWork, FirstTurnAfterTheStartThenNoneWithoutACause)
{
    IdleShell f;
    const int turns = f.shell->IdleTurns();
    // The loop handles other messages (and paints) without an idle turn, and no timer of
    // the program waits to wake it.
    TurnLoop(10);
    f.Frame().repaint();
    TurnLoop(10);
    EXPECT_EQ(f.shell->IdleTurns(), turns);
    for (QTimer* timer : f.shell->findChildren<QTimer*>())
        EXPECT_FALSE(timer->isActive());
}

TEST(IdleWork, ValuesReadBackOnTheReceiveThreadWakeTheUiThread)
{
    IdleShell f;
    CFennickDoc& doc = f.OnlineWithProgram();
    f.App().m_bDongleFound = 1;
    const std::vector<uint8_t> reload = ReloadAnswer(2, -7);
    ASSERT_FALSE(reload.empty());
    TurnLoop();
    const int turns = f.shell->IdleTurns();

    // The receive thread decodes the answer while the UI thread sleeps with nothing to do.
    std::thread receive;
    OnNextSleep([&] {
        receive = std::thread([&] { f.App().DatenEmpfangen(reload.data(), int(reload.size())); });
    });
    EXPECT_TRUE(LoopUntil([&] { return doc.m_Cont[2].masterLevel == -7; }));
    receive.join();
    EXPECT_EQ(f.App().m_bReloadDone[2], 0);
    EXPECT_GT(f.shell->IdleTurns(), turns);
    f.App().m_bDongleFound = 0;
}

TEST(IdleWork, HeldBackWhileAModalDialogOrTheWaitBoxIsOpenAndRunWhenItCloses)
{
    {
        SCOPED_TRACE("modal dialog");
        IdleShell f;
        CFennickDoc& doc = f.OnlineWithProgram();
        QDialog modal(&f.Frame());
        modal.setModal(true);
        modal.show();
        f.ParkReadBack(2, -9);
        TurnLoop();
        EXPECT_EQ(f.App().m_bReloadDone[2], 1);
        modal.hide();
        EXPECT_TRUE(LoopUntil([&] { return doc.m_Cont[2].masterLevel == -9; }));
    }
    {
        SCOPED_TRACE("wait box");
        IdleShell f;
        CFennickDoc& doc = f.OnlineWithProgram();
        f.ui.ShowWaitBox("Updating current configuration.");
        f.ParkReadBack(3, -11);
        TurnLoop();
        EXPECT_EQ(f.App().m_bReloadDone[3], 1);
        f.ui.HideWaitBox();
        EXPECT_TRUE(LoopUntil([&] { return doc.m_Cont[3].masterLevel == -11; }));
    }
}

TEST(IdleWork, GoingOnlineStartsTheScanThreadAtTheNextTurn)
{
    IdleShell f;
    EXPECT_EQ(f.App().m_pScanThread, nullptr);
    // A command of the main loop takes the program online, as Connect does.
    QMetaObject::invokeMethod(&f.Frame(), [&] { f.App().m_bOnline = 1; }, Qt::QueuedConnection);
    EXPECT_TRUE(LoopUntil([&] { return f.ScanThread() != std::thread::id(); }));
    EXPECT_EQ(f.App().m_LimTemp.m_bRun, 1);
}

TEST(IdleWork, ScanThreadThatEndedWhileOnlineIsStartedAgain)
{
    IdleShell f;
    f.App().m_bOnline = 1;
    ASSERT_TRUE(LoopUntil([&] { return f.ScanThread() != std::thread::id(); }));
    TurnLoop();
    // Told to end while the UI thread sleeps (after its idle work looked): the thread ends
    // after its step, and its end wakes the UI thread, which starts it again.
    bool told = false;
    OnNextSleep([&] {
        f.App().m_LimTemp.m_bRun = 0;
        f.clock.Step();
        told = true;
    });
    EXPECT_TRUE(LoopUntil([&] { return told && f.App().m_LimTemp.m_bRun == 1; }));
    EXPECT_NE(f.ScanThread(), std::thread::id());
}

// The application becoming active asks for a turn, so does becoming inactive. On a desktop
// with a window manager another program really takes the focus, and values read back
// wait until the program is active again; elsewhere the platform's report is played.
TEST(IdleWork, ActivationAndDeactivationEachGiveATurn)
{
    IdleShell f;
    CFennickDoc& doc = f.OnlineWithProgram();
    TurnLoop();
    std::unique_ptr<OtherProgram> other;
    if (QGuiApplication::platformName() == "xcb" && WindowManagerRunning()) {
        other = std::make_unique<OtherProgram>();
        ASSERT_TRUE(WaitUntil([&] { return other->Managed(); }));
        TurnLoop();
    }
    TraceCapture trace;
    int turns = f.shell->IdleTurns();
    if (other)
        other->Focus(other->Window());
    else
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(LoopUntil([&] { return f.shell->IdleTurns() > turns; }));
    f.ParkReadBack(4, -13);
    TurnLoop();
    if (other) {
        EXPECT_NE(QGuiApplication::applicationState(), Qt::ApplicationActive);
        EXPECT_TRUE(trace.Contains("OnIdle::Anwendung nicht im Vordergrund\n"));
        EXPECT_EQ(f.App().m_bReloadDone[4], 1);
    }
    turns = f.shell->IdleTurns();
    if (other)
        other->Focus(f.Frame().winId());
    else
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(LoopUntil([&] {
        return QGuiApplication::applicationState() == Qt::ApplicationActive &&
               f.shell->IdleTurns() > turns && doc.m_Cont[4].masterLevel == -13;
    }));
}
