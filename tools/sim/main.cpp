// fennick-sim: a simulated adapter and controller chain on a pseudo-terminal.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "PtySim.h"
#include "SimChain.h"
#include "SimCommandLine.h"

namespace {

int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sleeps until SIGINT, SIGTERM or SIGHUP (blocked in every thread); queues the limiter reports
// of the command line meanwhile, each when it falls due.
void WaitForEnd(const sigset_t& signals, SimChain& chain, PtySim& sim,
                simcli::LimiterSchedule& reports)
{
    for (;;) {
        const int64_t next = reports.Run(chain, SteadyNs(), sim.NowMs());
        if (next < 0) {
            int sig = 0;
            if (::sigwait(&signals, &sig) == 0)
                return;
            continue;
        }
        const int64_t wait = std::max<int64_t>(0, next - SteadyNs());
        const timespec period{static_cast<time_t>(wait / 1000000000),
                              static_cast<long>(wait % 1000000000)};
        if (::sigtimedwait(&signals, nullptr, &period) > 0)
            return;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The signals that end the simulator are taken by the main thread alone, when it waits.
    sigset_t signals;
    sigemptyset(&signals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, sig);
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    SimChain chain;
    simcli::Options options;
    std::string error;
    const simcli::ParseResult result =
        simcli::ParseArgs(std::vector<std::string>(argv + 1, argv + argc), chain, options, error);
    switch (result) {
    case simcli::ParseResult::Run:
        break;
    case simcli::ParseResult::Help:
        std::fputs(simcli::UsageText(), stdout);
        return 0;
    case simcli::ParseResult::Version:
        std::fputs("fennick-sim " FENNICK_VERSION "\n", stdout);
        return 0;
    case simcli::ParseResult::Usage:
    case simcli::ParseResult::Error:
        std::fputs(simcli::ErrorText(result, error).c_str(), stderr);
        return 2;
    }
    simcli::SetUpChain(chain, options);

    PtySim sim(chain);
    sim.SetBytePacing(options.paced);
    if (!sim.Start()) {
        std::perror("fennick-sim: no pseudo-terminal");
        return 1;
    }
    const std::string& link = options.link;
    if (!link.empty() && !simcli::MakeLink(link, sim.SlavePath(), error)) {
        sim.Stop();
        std::fprintf(stderr, "fennick-sim: --link: %s\n", error.c_str());
        return 2;
    }
    // The log goes where it can be written, or the start ends here, not at the exit.
    std::ofstream log;
    if (!options.logFile.empty()) {
        errno = 0;
        log.open(options.logFile, std::ios::out | std::ios::trunc);
        if (!log) {
            const int why = errno;
            if (!link.empty())
                simcli::RemoveOwnLink(link, sim.SlavePath());
            sim.Stop();
            std::fprintf(stderr, "fennick-sim: --log: %s: %s\n", options.logFile.c_str(),
                         why != 0 ? std::strerror(why) : "cannot be written");
            return 2;
        }
    }
    std::printf("%s\n", sim.SlavePath().c_str());
    std::fflush(stdout);

    simcli::LimiterSchedule reports(options, SteadyNs());
    WaitForEnd(signals, chain, sim, reports);
    // Another simulator may have taken the link over since; its link stays. The terminal is
    // still ours meanwhile, so no other one can have its name.
    if (!link.empty())
        simcli::RemoveOwnLink(link, sim.SlavePath());
    sim.Stop();
    if (log.is_open()) {
        for (const auto& line : chain.WireLogText())
            log << line << '\n';
    }
    return 0;
}
