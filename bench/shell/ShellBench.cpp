// Figures of the shell: start-up to the shown main window, a full repaint of the overview,
// and a click queued behind a burst of limiter reports. Offscreen unless QT_QPA_PLATFORM says
// otherwise. Run: build-test/bench/fennick_shell_bench (or build-release/...).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "PaintWatch.h"
#include "document/FennickDoc.h"
#include "link/FennickApp.h"
#include "link/Serial.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/UiServices.h"
#include "shell/ChildFrame.h"
#include "shell/FennickShell.h"
#include "shell/FennickView.h"

namespace {

// Time that passes only in waits, at once: the wait boxes of the start-up cost nothing.
class JumpClock : public IClock {
public:
    int32_t Now() override { return m_nNow.load(); }
    void SleepMs(int32_t ms) override { m_nNow += ms > 0 ? ms : 1; }

private:
    std::atomic<int32_t> m_nNow{1000};
};

// Processes events until `done` holds; false after ten seconds without.
template <class Done>
bool ProcessUntil(Done done)
{
    QDeadlineTimer bound(10000);
    while (!done()) {
        if (bound.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A program of 32 controllers and 32 groups in its window.
struct FullOverview {
    JumpClock clock;
    MemorySettings settings;
    QuietUiServices ui;
    CFennickApp app{clock, settings, ui};
    CViewHandlePool pool;
    CFrameClock frames;
    CChildFrame* frame = nullptr;

    FullOverview()
    {
        app.InitDefaults();
        app.m_nFileVersion = 2;
        app.ResetContData();
        app.ReadSettings();
        app.m_bOnline = 0;
        auto doc = std::make_unique<CFennickDoc>(app);
        doc->LoadContDefault();
        doc->m_bValid = 1;
        for (int g = 0; g < GRUP_MAX; ++g)
            doc->OnGroupAdd();
        frame = new CChildFrame(std::move(doc), pool, frames);
        frame->resize(840, 600);
        frame->show();
        QApplication::processEvents();
    }
    ~FullOverview() { delete frame; }
    void ShowAllPresent()
    {
        app.m_bShowPresentOnly = 1;
        for (int n = 0; n < CONT_MAX; ++n)
            app.m_bPresent[n] = 1;
    }
};

void StartUpToTheShownMainWindow(benchmark::State& state)
{
    QTemporaryDir dir;
    setenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit().constData(), 1);
    for (auto _ : state) {
        JumpClock clock;
        MemorySettings settings;
        QuietUiServices ui;
        QElapsedTimer timer;
        timer.start();
        CFennickShell shell(clock, settings, ui);
        shell.Serial().SetPortTable({});
        if (!shell.InitInstance({})) {
            state.SkipWithError("the start-up failed");
            break;
        }
        QApplication::processEvents();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (!shell.MainFrame()->isVisible())
            state.SkipWithError("the main window is not shown");
    }
    unsetenv("XDG_RUNTIME_DIR");
}
BENCHMARK(StartUpToTheShownMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void FullRepaintOfThirtyTwoControllersAndGroups(benchmark::State& state)
{
    FullOverview f;
    CFennickView& view = *f.frame->View();
    for (auto _ : state) {
        view.OnUpdate(0);
        view.viewport()->repaint();
    }
}
BENCHMARK(FullRepaintOfThirtyTwoControllersAndGroups)->Unit(benchmark::kMillisecond);

// A click on row 6 posted while the receive thread floods the view with 1000 limiter
// reports: the time until the click has selected the controller.
void QueuedClickDuringABurstOfLimiterReports(benchmark::State& state)
{
    for (auto _ : state) {
        FullOverview f;
        f.ShowAllPresent();
        CFennickView& view = *f.frame->View();
        view.viewport()->repaint();
        PaintWatch paints(view.viewport(), [&] {
            QRegion leds;
            for (int n = 0; n < CONT_MAX; ++n)
                leds += view.LedRowRect(n);
            return leds;
        });
        std::atomic<int> sent{0};
        std::thread receive([&] {
            for (int i = 0; i < 1000; ++i) {
                const int n = i % 32;
                f.app.m_LimTemp.SetPeak(n, i % 3, (i / 32) % 2);
                view.Handle()->UpdateLimiterRow(n);
                sent = i + 1;
                if (i % 50 == 0)
                    std::this_thread::yield();
            }
        });
        const bool burst = ProcessUntil([&] { return sent >= 100; });
        QElapsedTimer timer;
        timer.start();
        const QPoint at(100, 6 * 16 + 5);
        QCoreApplication::postEvent(
            view.viewport(),
            new QMouseEvent(QEvent::MouseButtonPress, QPointF(at),
                            QPointF(view.viewport()->mapToGlobal(at)), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier));
        const bool clicked =
            ProcessUntil([&] { return f.frame->Document().GetContState(6) == 1; });
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        receive.join();
        // The LED paints of the whole burst: the frames until the frame clock stands still.
        ProcessUntil([&] { return !f.frames.IsTicking(); });
        QApplication::processEvents();
        state.counters["led_only_paints"] = paints.inside;
        if (!burst || !clicked) {
            state.SkipWithError("the click was not handled within 10 s");
            break;
        }
    }
}
BENCHMARK(QueuedClickDuringABurstOfLimiterReports)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
