// fennick-sim: a simulated adapter and controller chain on a pseudo-terminal.
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "PtySim.h"
#include "SimChain.h"
#include "SimCommandLine.h"

namespace {

constexpr int LIMITER_REPORT_S = 2;

// Sleeps until SIGINT, SIGTERM or SIGHUP (blocked in every thread); with a limiter channel,
// queues its report every LIMITER_REPORT_S meanwhile.
void WaitForEnd(const sigset_t& signals, SimChain& chain, PtySim& sim, int limiterChannel,
                int limiterBits)
{
    for (;;) {
        if (limiterChannel < 0) {
            int sig = 0;
            if (::sigwait(&signals, &sig) == 0)
                return;
            continue;
        }
        const timespec period{LIMITER_REPORT_S, 0};
        if (::sigtimedwait(&signals, nullptr, &period) > 0)
            return;
        if (errno == EAGAIN)
            chain.QueueLimiterReport(limiterChannel, static_cast<uint8_t>(limiterBits), sim.NowMs());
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
    switch (simcli::ParseArgs(std::vector<std::string>(argv + 1, argv + argc), chain, options,
                              error)) {
    case simcli::ParseResult::Run:
        break;
    case simcli::ParseResult::Help:
        std::fputs(simcli::UsageText(), stderr);
        return 0;
    case simcli::ParseResult::Version:
        std::fputs("fennick-sim " FENNICK_VERSION "\n", stdout);
        return 0;
    case simcli::ParseResult::Usage:
        std::fprintf(stderr, "fennick-sim: %s\n%s", error.c_str(), simcli::UsageText());
        return 2;
    case simcli::ParseResult::Error:
        std::fprintf(stderr, "fennick-sim: %s\n", error.c_str());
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
    std::printf("%s\n", sim.SlavePath().c_str());
    std::fflush(stdout);

    WaitForEnd(signals, chain, sim, options.limiterChannel, options.limiterBits);
    // Another simulator may have taken the link over since; its link stays. The terminal is
    // still ours meanwhile, so no other one can have its name.
    if (!link.empty())
        simcli::RemoveOwnLink(link, sim.SlavePath());
    sim.Stop();
    if (!options.logFile.empty()) {
        std::ofstream out(options.logFile);
        for (const auto& line : chain.WireLogText())
            out << line << '\n';
    }
    return 0;
}
