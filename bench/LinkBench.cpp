// Going online and the configuration update over a pseudo-terminal with 32 simulated
// controllers (each holding 10 speaker types), and the program's CPU use while it polls them.
// The simulator runs in a child process, so the process CPU time measured is the program's.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "PtySim.h"
#include "SimChain.h"
#include "link/FennickApp.h"
#include "link/Serial.h"
#include "link/Startup.h"
#include "platform/Settings.h"

namespace {

double ProcessCpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double ThreadCpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Voluntary context switches (sleeps) of the process and of the calling thread.
long ProcessSleeps()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

long ThreadSleeps()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A simulated chain of 32 controllers with 10 speaker types each, in a child process; paced,
// its answers reach the program at the line's 38400 baud instead of at once.
class ChildSim {
public:
    explicit ChildSim(bool paced = false)
    {
        int toParent[2], toChild[2];
        if (::pipe(toParent) != 0 || ::pipe(toChild) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(toParent[0]);
            ::close(toChild[1]);
            SimChain chain;
            for (int n = 0; n < SimChain::CHANNELS; ++n) {
                chain.SetController(n, true);
                std::vector<std::string> names;
                for (int k = 1; k <= 10; ++k)
                    names.push_back("TYPE " + std::to_string(n) + "/" + std::to_string(k));
                chain.SetSpeakerTypes(n, names);
            }
            PtySim sim(chain);
            sim.SetBytePacing(paced);
            sim.Start();
            const std::string path = sim.SlavePath() + "\n";
            [[maybe_unused]] ssize_t w = ::write(toParent[1], path.data(), path.size());
            char c;
            [[maybe_unused]] ssize_t r = ::read(toChild[0], &c, 1);  // until the parent ends
            sim.Stop();
            ::_exit(0);
        }
        ::close(toParent[1]);
        ::close(toChild[0]);
        m_nKeep = toChild[1];
        char buf[256];
        ssize_t got = ::read(toParent[0], buf, sizeof buf - 1);
        ::close(toParent[0]);
        if (got > 0) {
            buf[got] = 0;
            m_strPath = std::string(buf, static_cast<size_t>(got) - 1);
        }
    }
    ~ChildSim()
    {
        if (m_nKeep >= 0)
            ::close(m_nKeep);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    const std::string& Path() const { return m_strPath; }

private:
    pid_t m_pid = -1;
    int m_nKeep = -1;
    std::string m_strPath;
};

struct Program {
    explicit Program(const std::string& port)
    {
        serial.SetPortTable({port});
        app.SetSerialLink(&serial);
        app.InitDefaults();
        app.ResetContData();
        StartupScanPorts(app);
    }
    ~Program()
    {
        app.StopScanThread();
        serial.Close();
    }
    SystemClock clock;
    MemorySettings settings;
    QuietUiServices ui;
    CFennickApp app{clock, settings, ui};
    CSerial serial{app, ui};
};

// Connect(1): open, probe, line check and the configuration update.
void BM_GoOnline32Controllers(benchmark::State& state)
{
    ChildSim sim;
    for (auto _ : state) {
        Program program(sim.Path());
        program.serial.SetPort(1);
        const double wall0 = WallSeconds(), cpu0 = ProcessCpuSeconds();
        program.app.Connect(1);
        const double wall = WallSeconds() - wall0, cpu = ProcessCpuSeconds() - cpu0;
        state.SetIterationTime(wall);
        state.counters["cpu_pct"] = 100.0 * cpu / wall;
        state.counters["cpu_ms"] = 1000.0 * cpu;
        state.counters["present"] = program.app.GetNumPresentControllers();
        program.app.Disconnect();
    }
}
BENCHMARK(BM_GoOnline32Controllers)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ContKonfigAktual alone, online; with answers at once (0) or at the line's pace (1). The
// sending thread is this one; the rest of the process's CPU is the receive thread's.
void BM_ConfigurationUpdate32Controllers(benchmark::State& state)
{
    ChildSim sim(state.range(0) != 0);
    Program program(sim.Path());
    program.serial.SetPort(1);
    program.app.Connect(1);
    for (auto _ : state) {
        const double wall0 = WallSeconds(), cpu0 = ProcessCpuSeconds(), send0 = ThreadCpuSeconds();
        const long sleeps0 = ProcessSleeps() - ThreadSleeps();
        program.app.ContKonfigAktual();
        const double wall = WallSeconds() - wall0, cpu = ProcessCpuSeconds() - cpu0;
        const double send = ThreadCpuSeconds() - send0;
        state.SetIterationTime(wall);
        state.counters["cpu_pct"] = 100.0 * cpu / wall;
        state.counters["cpu_ms"] = 1000.0 * cpu;
        state.counters["recv_cpu_pct"] = 100.0 * (cpu - send) / wall;
        state.counters["recv_wakes"] = static_cast<double>(ProcessSleeps() - ThreadSleeps() - sleeps0);
        state.counters["present"] = program.app.GetNumPresentControllers();
    }
    program.app.Disconnect();
}
BENCHMARK(BM_ConfigurationUpdate32Controllers)
    ->ArgName("paced")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Online and idle with the scan thread polling 32 controllers: CPU per wall time.
void BM_OnlineIdlePolling32Controllers(benchmark::State& state)
{
    ChildSim sim;
    Program program(sim.Path());
    program.serial.SetPort(1);
    program.app.Connect(1);
    LinkIdleWork(program.app);
    for (auto _ : state) {
        const double wall0 = WallSeconds(), cpu0 = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double wall = WallSeconds() - wall0, cpu = ProcessCpuSeconds() - cpu0;
        state.SetIterationTime(wall);
        state.counters["cpu_pct"] = 100.0 * cpu / wall;
        state.counters["cpu_ms"] = 1000.0 * cpu;
        state.counters["boxes"] = program.ui.boxes.load();
    }
    program.app.Disconnect();
}
BENCHMARK(BM_OnlineIdlePolling32Controllers)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
