// fennick-sim: a simulated adapter and controller chain on a pseudo-terminal.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "PtySim.h"
#include "SimChain.h"
#include "SimCommandLine.h"

namespace {

constexpr int LIMITER_REPORT_S = 2;

void Usage()
{
    std::fprintf(stderr,
                 "usage: fennick-sim [options]\n"
                 "  --controllers LIST   channels 1..32 in the loop, e.g. 1,6,32 or 1-4,10\n"
                 "                       (default 1; empty: none)\n"
                 "  --types N            speaker types each controller holds (default 3)\n"
                 "  --link PATH          also make PATH a symbolic link to the port; a\n"
                 "                       symbolic link of yours there is replaced, anything\n"
                 "                       else is refused\n"
                 "  --log FILE           write the wire log there at exit\n"
                 "  --no-adapter         nothing answers (a port without adapter)\n"
                 "  --broken-loop        nothing comes back round the MIDI loop\n"
                 "  --silent N           controller on channel N never answers\n"
                 "  --invalid N          controller on channel N answers with invalid commands\n"
                 "  --double N           channel N answers BEF_DOUBLE\n"
                 "  --filter-error N     channel N rejects speaker type files\n"
                 "  --no-auto-setup      the chain does not answer Auto Setup\n"
                 "  --delay MS           every answer comes MS milliseconds late\n"
                 "  --paced              bytes to the PC at 38400 baud\n"
                 "  --limiter N:BITS     channel N reports limiter byte BITS every 2 s and\n"
                 "                       in its answer to IS_ALIVE_ADVANCED\n");
}

[[noreturn]] void Fail(const std::string& option, const std::string& error)
{
    std::fprintf(stderr, "fennick-sim: %s: %s\n", option.c_str(), error.c_str());
    std::exit(2);
}

int Channel(const std::string& option, const std::string& text)
{
    int channel = 0;
    std::string error;
    if (!simcli::ParseChannel(text, channel, error))
        Fail(option, error);
    return channel;
}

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
    std::vector<int> channels{0};
    int types = 3;
    std::string link, logFile;
    bool paced = false;
    int limiterChannel = -1, limiterBits = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--controllers" && hasValue) {
            std::string error;
            if (!simcli::ParseChannelList(argv[++i], channels, error))
                Fail(a, error);
        } else if (a == "--types" && hasValue) types = std::atoi(argv[++i]);
        else if (a == "--link" && hasValue) link = argv[++i];
        else if (a == "--log" && hasValue) logFile = argv[++i];
        else if (a == "--no-adapter") chain.SetAdapterPresent(false);
        else if (a == "--broken-loop") chain.SetLoopBroken(true);
        else if (a == "--silent" && hasValue) chain.SetSilent(Channel(a, argv[++i]), true);
        else if (a == "--invalid" && hasValue) chain.SetInvalidAnswers(Channel(a, argv[++i]), true);
        else if (a == "--double" && hasValue) chain.SetDoubleChannel(Channel(a, argv[++i]), true);
        else if (a == "--filter-error" && hasValue) chain.SetFilterError(Channel(a, argv[++i]), true);
        else if (a == "--no-auto-setup") chain.SetAutoSetupReply(false);
        else if (a == "--delay" && hasValue) chain.SetAnswerDelayMs(std::atoi(argv[++i]));
        else if (a == "--paced") paced = true;
        else if (a == "--limiter" && hasValue) {
            const std::string v = argv[++i];
            const size_t colon = v.find(':');
            limiterChannel = Channel(a, v.substr(0, colon));
            limiterBits = colon == std::string::npos ? 0 : std::strtol(v.c_str() + colon + 1, nullptr, 0);
            chain.SetLimiterByte(limiterChannel, static_cast<uint8_t>(limiterBits));
        } else {
            Usage();
            return a == "--help" ? 0 : 2;
        }
    }
    types = std::max(0, std::min(types, SimChain::LIST_MAX));
    for (int n : channels) {
        chain.SetController(n, true);
        std::vector<std::string> names;
        for (int k = 1; k <= types; ++k)
            names.push_back("SIM " + std::to_string(n + 1) + "-" + std::to_string(k));
        chain.SetSpeakerTypes(n, names);
    }

    PtySim sim(chain);
    sim.SetBytePacing(paced);
    if (!sim.Start()) {
        std::perror("fennick-sim: no pseudo-terminal");
        return 1;
    }
    if (!link.empty()) {
        std::string error;
        if (!simcli::MakeLink(link, sim.SlavePath(), error)) {
            sim.Stop();
            Fail("--link", error);
        }
    }
    std::printf("%s\n", sim.SlavePath().c_str());
    std::fflush(stdout);

    WaitForEnd(signals, chain, sim, limiterChannel, limiterBits);
    // Another simulator may have taken the link over since; its link stays. The terminal is
    // still ours meanwhile, so no other one can have its name.
    if (!link.empty())
        simcli::RemoveOwnLink(link, sim.SlavePath());
    sim.Stop();
    if (!logFile.empty()) {
        std::ofstream out(logFile);
        for (const auto& line : chain.WireLogText())
            out << line << '\n';
    }
    return 0;
}
