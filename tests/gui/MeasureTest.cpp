// Figures of the shell, printed for the record (no timing is asserted).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "ShellFixture.h"
#include "document/FennickDoc.h"
#include "link/Serial.h"
#include "shell/ChildFrame.h"
#include "shell/FennickShell.h"
#include "shell/FennickView.h"

// Start-up is timed from building the shell, through InitInstance, to one event pass, so the
// figure covers the first showing of the main window.
TEST(Measure, StartUpToTheShownMainWindow)
{
    QTemporaryDir dir;
    // Whatever start-up puts in the runtime folder lands in a temporary folder that is removed
    // with the test.
    setenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit().constData(), 1);
    FakeClock clock;  // the wait boxes' time passes at once
    MemorySettings settings;
    FakeUiServices ui;
    QElapsedTimer timer;
    timer.start();
    CFennickShell shell(clock, settings, ui);
    // An empty port table leaves no serial port to open, which is the "no port" case named in the
    // printed figure.
    shell.Serial().SetPortTable({});
    ASSERT_TRUE(shell.InitInstance({}));
    QApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    ASSERT_TRUE(shell.MainFrame()->isVisible());
    printf("[ figure ] start-up to the shown main window (no port, wait boxes excluded): %.1f ms\n", ms);
    RecordProperty("startup_ms", int(ms));
}

namespace {

// Builds a shown child frame around a valid document with its default controllers loaded and
// GRUP_MAX groups added; the frame takes the document and is deleted with the fixture.
struct FullOverview : AppFixture {
    CViewHandlePool pool;
    CChildFrame* frame;
    FullOverview()
    {
        auto doc = std::make_unique<CFennickDoc>(app);
        doc->LoadContDefault();
        doc->m_bValid = 1;
        for (int g = 0; g < GRUP_MAX; ++g)
            doc->OnGroupAdd();
        frame = new CChildFrame(std::move(doc), pool);
        frame->resize(840, 600);
        frame->show();
        // Lets the first show and layout finish before any test measures.
        QApplication::processEvents();
    }
    ~FullOverview() { delete frame; }
};

} // namespace

TEST(Measure, FullRepaintOfThirtyTwoControllersAndGroups)
{
    FullOverview f;
    ASSERT_EQ(f.frame->Document().GetGrupCount(), 32);
    CFennickView& view = *f.frame->View();
    const int rounds = 200;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        view.OnUpdate(0);
        view.viewport()->repaint();
    }
    // Average per round: for example, 400 ms in all over 200 rounds prints 2.00 ms.
    const double ms = timer.nsecsElapsed() / 1e6 / rounds;
    printf("[ figure ] full repaint of the overview, 32 controllers and 32 groups: %.2f ms\n", ms);
    RecordProperty("repaint_us", int(ms * 1000));
}

// A receive thread sends 1000 limiter reports while the main thread pumps events; after 100 of
// them a click is posted, and its delay is timed until the controller's state changes.
TEST(Measure, QueuedClickDuringABurstOfLimiterReports)
{
    FullOverview f;
    f.ShowPresentCount(32);
    CFennickView& view = *f.frame->View();
    view.viewport()->repaint();
    const int ledPaintsBefore = view.LedOnlyPaints();
    std::atomic<bool> go{false};
    std::atomic<int> sent{0};
    std::thread receive([&] {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < 1000; ++i) {
            const int n = i % 32;
            // Row i % 32, segment i % 3, and a value that flips after each pass over the 32 rows;
            // for example, i = 40 sets row 8, segment 1, to 1.
            f.app.m_LimTemp.SetPeak(n, i % 3, (i / 32) % 2);
            view.Handle()->UpdateLimiterRow(n);
            sent = i + 1;
            if (i % 50 == 0)
                std::this_thread::yield();
        }
    });
    go = true;
    // Waiting for 100 reports queues the click behind updates the burst has already posted.
    while (sent < 100)
        QApplication::processEvents();
    // A click on row 6, queued behind whatever the burst has posted.
    QElapsedTimer timer;
    timer.start();
    // With 32 rows of 16 px, row 6 spans y 96..111, so y 101 lies inside it.
    const QPoint at(100, 6 * 16 + 5);
    QCoreApplication::postEvent(view.viewport(),
                                new QMouseEvent(QEvent::MouseButtonPress, QPointF(at),
                                                QPointF(view.viewport()->mapToGlobal(at)),
                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    while (f.frame->Document().GetContState(6) != 1)
        QApplication::processEvents();
    const double clickMs = timer.nsecsElapsed() / 1e6;
    receive.join();
    // A few more passes let the last posted updates paint before the LED-only paints are counted.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    printf("[ figure ] queued click handled during 1000 limiter reports after %.2f ms; "
           "LED-only paints %d\n", clickMs, view.LedOnlyPaints() - ledPaintsBefore);
    RecordProperty("click_us", int(clickMs * 1000));
}
