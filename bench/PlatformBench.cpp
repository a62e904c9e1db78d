// The busy waits block their thread without occupying a core: compare CPU and wall time.
#include <benchmark/benchmark.h>

#include "link/FennickApp.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/UiServices.h"
#include "platform/Wait.h"

namespace {

void BM_Wait2Seconds(benchmark::State& state)
{
    for (auto _ : state)
        DelaySeconds(ProcessClock(), 2.0f);
}
BENCHMARK(BM_Wait2Seconds)->Iterations(1)->Unit(benchmark::kMillisecond);

// The application's Wait, which a gone port or the program's end cuts short.
void BM_AppWait2Seconds(benchmark::State& state)
{
    MemorySettings settings;
    QuietUiServices ui;
    CFennickApp app(ProcessClock(), settings, ui);
    for (auto _ : state)
        app.Wait(2.0f);
}
BENCHMARK(BM_AppWait2Seconds)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
