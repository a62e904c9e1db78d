// The busy waits block their thread without occupying a core: compare CPU and wall time.
#include <benchmark/benchmark.h>

#include "platform/Clock.h"
#include "platform/Wait.h"

namespace {

void BM_Wait2Seconds(benchmark::State& state)
{
    for (auto _ : state)
        DelaySeconds(ProcessClock(), 2.0f);
}
BENCHMARK(BM_Wait2Seconds)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
