// When the idle work runs: once the main loop has handled its messages, and only when
// something it waits for changed. The event loops here sleep until the program itself wakes
// them; a missing wake hangs the loop until the hang guard fails the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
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
#include "shell/IdleTurns.h"
#include "shell/MainFrame.h"

namespace {

// The fake clock, except that a sleep of another thread (the scan thread's) waits at a gate
// until the test lets one sleep pass or opens the gate: the thread neither spins on the fake
// clock nor runs on real time.
class GatedClock : public FakeClock {
public:
    void SleepMs(int32_t ms) override
    {
        if (std::this_thread::get_id() != m_ui) {
            std::unique_lock<std::mutex> lock(m_lock);
            m_cv.wait(lock, [this] { return m_bOpen || m_nPasses > 0; });
            if (!m_bOpen)
                --m_nPasses;
        }
        FakeClock::SleepMs(ms);
    }
    void PassOneSleep()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_nPasses;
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
    std::mutex m_lock;  // guards m_nPasses and m_bOpen
    std::condition_variable m_cv;
    int m_nPasses = 0;
    bool m_bOpen = false;
};

// A started program whose first idle turns (the start, the activation of its main window)
// are over.
struct IdleShell : StartedShell<FakeUiServices, GatedClock> {
    IdleShell()
    {
        EXPECT_TRUE(LoopUntil(
            [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
        TurnLoop();
    }
    ~IdleShell()
    {
        App().m_bOnline = 0;
        clock.Open();  // the scan thread, if one runs, ends after its sleep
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
    // leaves them, but without its wake.
    void ParkReadBack(int n, int masterLevel)
    {
        App().m_LastSent[n].masterLevel = masterLevel;
        App().m_bReloadDone[n] = 1;
    }
    // Lets the loop handle a queued call and go to sleep; true when a timer of the program
    // was then waiting to wake it (an idle turn due, or a periodic timer).
    bool TimerWaitsWhenTheLoopSleeps()
    {
        bool slept = false;
        bool waiting = false;
        OnNextSleep([&] {
            slept = true;
            for (QTimer* timer : shell->findChildren<QTimer*>())
                waiting |= timer->isActive();
        });
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        EXPECT_TRUE(LoopUntil([&] { return slept; }));
        return waiting;
    }
};

// Idle turns on their own, with a turn that counts and work that is a flag.
struct CountedTurns {
    bool work = false;      // the owner's work waits
    bool holdNext = false;  // the next turn is held back (a modal dialog opened meanwhile)
    int ran = 0;
    CIdleTurns turns{[this](bool asked) { return asked || work; },
                     [this] {
                         if (std::exchange(holdNext, false))
                             return false;
                         ++ran;
                         work = false;
                         return true;
                     }};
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

TEST(IdleTurns, FirstTurnAfterTheStartThenNoneWithoutACause)
{
    CountedTurns t;
    t.work = true;
    TurnLoop();
    EXPECT_EQ(t.ran, 0);  // not started yet
    t.turns.Start();
    TurnLoop();
    EXPECT_EQ(t.ran, 1);
    // The loop handles other messages (and paints) without an idle turn.
    QWidget window;
    window.show();
    TurnLoop(10);
    window.repaint();
    TurnLoop(10);
    EXPECT_EQ(t.ran, 1);
    // Work that waits gets its turn at the loop's next sleep; a stopped one gets none.
    t.work = true;
    TurnLoop();
    EXPECT_EQ(t.ran, 2);
    t.turns.Stop();
    t.turns.Ask();
    t.work = true;
    TurnLoop();
    EXPECT_EQ(t.ran, 2);
}

TEST(IdleTurns, AskedTurnHeldBackComesAtTheNextSleep)
{
    CountedTurns t;
    t.turns.Start();
    t.holdNext = true;
    TurnLoop();
    EXPECT_EQ(t.ran, 1);
    TurnLoop();
    EXPECT_EQ(t.ran, 1);
}

TEST(IdleTurns, WakeFromAnotherThreadGivesTheWaitingWorkItsTurn)
{
    std::atomic<bool> work{false};
    int ran = 0;
    CIdleTurns turns([&](bool asked) { return asked || work; }, [&] {
        work = false;
        ++ran;
        return true;
    });
    turns.Start();
    TurnLoop();
    ASSERT_EQ(ran, 1);
    // Work comes on another thread while the UI thread sleeps with nothing to do.
    std::thread other;
    OnNextSleep([&] {
        other = std::thread([&] {
            work = true;
            turns.Wake();
        });
    });
    EXPECT_TRUE(LoopUntil([&] { return ran == 2; }));
    other.join();
}

// Offline, online with the scan thread running, and online at the program's end (no scan
// thread is started then): nothing to do, so the loop sleeps with no timer of the program
// waiting, also after it handled other messages and painted.
TEST(IdleWork, ProgramWithNothingToDoSleepsWithoutATimer)
{
    enum { OFFLINE, SCANNING, ENDING };
    for (int state : {OFFLINE, SCANNING, ENDING}) {
        SCOPED_TRACE(state);
        IdleShell f;
        if (state != OFFLINE)
            f.App().m_bOnline = 1;
        if (state == SCANNING)
            f.App().m_LimTemp.m_bRun = 1;  // as if it ran: no thread is started here
        if (state == ENDING)
            f.App().SetEnding();
        EXPECT_FALSE(f.TimerWaitsWhenTheLoopSleeps());
        f.Frame().repaint();
        TurnLoop(10);
        EXPECT_FALSE(f.TimerWaitsWhenTheLoopSleeps());
        EXPECT_EQ(f.App().m_pScanThread, nullptr);
        f.App().m_LimTemp.m_bRun = 0;
    }
}

TEST(IdleWork, ValuesReadBackOnTheReceiveThreadWakeTheUiThread)
{
    IdleShell f;
    CFennickDoc& doc = f.OnlineWithProgram();
    f.App().m_bDongleFound = 1;
    const std::vector<uint8_t> reload = ReloadAnswer(2, -7);
    ASSERT_FALSE(reload.empty());
    TurnLoop();

    // The receive thread decodes the answer while the UI thread sleeps with nothing to do.
    std::thread receive;
    OnNextSleep([&] {
        receive = std::thread([&] { f.App().DatenEmpfangen(reload.data(), int(reload.size())); });
    });
    EXPECT_TRUE(LoopUntil([&] { return doc.m_Cont[2].masterLevel == -7; }));
    receive.join();
    EXPECT_EQ(f.App().m_bReloadDone[2], 0);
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
        f.clock.PassOneSleep();
        told = true;
    });
    EXPECT_TRUE(LoopUntil([&] { return told && f.App().m_LimTemp.m_bRun == 1; }));
    EXPECT_NE(f.ScanThread(), std::thread::id());
}

// The application becoming active asks for a turn, so does becoming inactive. On a desktop
// with a window manager another program really takes the focus: the turn finds the program
// in the background (its trace), and values read back wait until it is active again.
// Elsewhere the platform's report is played; there the program counts as in the foreground
// throughout, so the turns take over the values parked meanwhile.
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
    if (other) {
        other->Focus(other->Window());
        EXPECT_TRUE(LoopUntil([&] {
            return trace.Contains("OnIdle::Anwendung nicht im Vordergrund\n");
        }));
        EXPECT_NE(QGuiApplication::applicationState(), Qt::ApplicationActive);
        f.ParkReadBack(4, -13);
        TurnLoop();
        EXPECT_EQ(f.App().m_bReloadDone[4], 1);
    } else {
        f.ParkReadBack(4, -12);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        EXPECT_TRUE(LoopUntil([&] { return doc.m_Cont[4].masterLevel == -12; }));
        f.ParkReadBack(4, -13);
    }
    if (other)
        other->Focus(f.Frame().winId());
    else
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(LoopUntil([&] {
        return QGuiApplication::applicationState() == Qt::ApplicationActive &&
               doc.m_Cont[4].masterLevel == -13;
    }));
}
