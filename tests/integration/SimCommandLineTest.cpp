// fennick-sim's command line: the channel lists it reads and the symbolic link it may make.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SimChain.h"
#include "SimCommandLine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The arguments as the command line shows them.
std::string Joined(const std::vector<std::string>& args)
{
    std::string line;
    for (const auto& a : args)
        line += a + " ";
    return line;
}

// `chain` set up by `args` with controller 6 in the loop, its session begun and the adapter
// probe answered.
void StartChain(const std::vector<std::string>& args, SimChain& chain, simcli::Options& options)
{
    options.channels = {5};
    std::string error;
    ASSERT_EQ(simcli::ParseArgs(args, chain, options, error), simcli::ParseResult::Run)
        << Joined(args) << error;
    simcli::SetUpChain(chain, options);
    chain.BeginSession();
    const SimChain::Bytes probe{1, 2, 3, 4};
    chain.Receive(probe.data(), probe.size(), 0);
    chain.TakeDue(INT64_MAX);
}

std::string ReadLink(const fs::path& path)
{
    std::error_code ec;
    return fs::read_symlink(path, ec).string();
}

// A folder of its own for each test, removed at the end.
struct Folder {
    Folder()
    {
        char name[] = "/tmp/fennick-sim-test-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

TEST(SimCommandLine, ChannelListsWithRanges)
{
    std::vector<int> all;
    for (int n = 0; n < 32; ++n)
        all.push_back(n);
    const struct {
        const char* text;
        std::vector<int> channels;  // indices
    } good[] = {
        {"1", {0}},
        {"1,6,32", {0, 5, 31}},
        {"1-32", all},
        {"1,6,10-12", {0, 5, 9, 10, 11}},
        {"7-7", {6}},
        {"", {}},
    };
    for (const auto& c : good) {
        std::vector<int> channels{99};
        std::string error;
        EXPECT_TRUE(simcli::ParseChannelList(c.text, channels, error)) << c.text << ": " << error;
        EXPECT_EQ(channels, c.channels) << c.text;
    }

    // Channels count from 1, as the help and the README say: 0-31 is refused.
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"0-31", "channel 0 out of 1..32"},
        {"33", "channel 33 out of 1..32"},
        {"1-33", "channel 33 out of 1..32"},
        {"x", "\"x\" is not a channel number"},
        {"1,6x", "\"6x\" is not a channel number"},
        {"1,,2", "\"\" is not a channel number"},
        {"1,", "ends with a comma"},
        {"-3", "is not a channel number"},
        {"3-", "is not a channel number"},
        {"1-2-3", "is not a channel number"},
        {"5-3", "runs backwards"},
        {" 1", "is not a channel number"},
        {"+1", "is not a channel number"},
    };
    for (const auto& c : bad) {
        std::vector<int> channels{99};
        std::string error;
        EXPECT_FALSE(simcli::ParseChannelList(c.text, channels, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
        EXPECT_EQ(channels, std::vector<int>{99}) << c.text;
    }
}

// The options as the chain then behaves: a controller on channel 6, the PC's messages at the
// times given, and what the chain sends back by then.
TEST(SimCommandLine, OptionsAsTheChainAnswers)
{
    using Bytes = SimChain::Bytes;
    const Bytes param{0x85, 0x00, 0x70}, ack{0xC5, 0x19}, poll{0xC5, 0x14}, alive{0x85, 0x1A, 0};
    const Bytes isAliveAdv{0xF0, 5, 0x0B, 3, 3, 0x40, 0x46, 0xF7},
        aliveAdv24{0xF0, 5, 0x0C, 0, 0x24, 0x25, 0xF7};  // limiter byte 0x24
    struct Event {
        int64_t atMs;
        Bytes in;   // received at atMs
        Bytes out;  // what is due by atMs after it
    };
    const struct {
        std::vector<std::string> args;
        std::vector<Event> events;
    } cases[] = {
        {{}, {{0, param, ack}, {0, poll, alive}}},
        {{"--drop-ack", "6:2", "--drop-ack", "6:3"},
         {{0, param, ack}, {0, poll, alive}, {0, param, {}}, {0, param, {}}, {0, param, ack}}},
        {{"--drop-answer", "6:1"}, {{0, param, ack}, {0, poll, {}}, {0, poll, alive}}},
        {{"--garble-ack", "6:1"}, {{0, param, {0xC5, 0x7F}}, {0, poll, alive}, {0, param, ack}}},
        {{"--garble-answer", "6:2"}, {{0, param, ack}, {0, poll, alive}, {0, poll, {0x85, 0x7F, 0}}}},
        {{"--controllers", "6,7", "--drop-ack", "7:1"}, {{0, param, ack}}},  // another one's
        {{"--limiter", "6:0x24"}, {{0, isAliveAdv, aliveAdv24}}},
        {{"--limiter", "6:36"}, {{0, isAliveAdv, aliveAdv24}}},
        {{"--limiter", "6:0x24,0", "--limiter-rate", "100"}, {{0, isAliveAdv, aliveAdv24}}},
        {{"--controller-delay", "3000"},
         {{0, poll, {}}, {10, {0xFD}, {0xFD}}, {2999, {}, {}}, {3000, {}, alive}}},
        {{"--delay", "500", "--controller-delay", "3000"},
         {{0, poll, {}}, {0, {0xFD}, {}}, {500, {}, {0xFD}}, {3499, {}, {}}, {3500, {}, alive}}},
        {{"--delay", "1200"}, {{0, poll, {}}, {0, {0xFD}, {}}, {1200, {}, {alive[0], alive[1], 0, 0xFD}}}},
        {{"--silent", "6"}, {{0, param, {}}, {0, {0xFD}, {0xFD}}}},
        {{"--types", "2"},
         {{0, {0x85, 0x15, 2}, {0xF0, 5, 0x06, 2, 'S', 'I', 'M', ' ', '6', '-', '2', ' ', ' ', ' ',
                                ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x7B, 0xF7}},
          {0, {0x85, 0x15, 3}, {0xC5, 0x1C}}}},
    };
    for (const auto& c : cases) {
        const std::string name = Joined(c.args);
        SimChain chain;
        simcli::Options options;
        StartChain(c.args, chain, options);
        if (::testing::Test::HasFatalFailure())
            return;
        for (const auto& e : c.events) {
            chain.Receive(e.in.data(), e.in.size(), e.atMs);
            Bytes out;
            for (const auto& o : chain.TakeDue(e.atMs))
                out.insert(out.end(), o.bytes.begin(), o.bytes.end());
            EXPECT_EQ(out, e.out) << name << "at " << e.atMs;
        }
    }

    const struct {
        std::vector<std::string> args;
        simcli::ParseResult result;
        const char* error;
    } refused[] = {
        {{"--drop-ack", "6"}, simcli::ParseResult::Error, "--drop-ack: \"6\" is not N:K"},
        {{"--drop-answer", "0:1"}, simcli::ParseResult::Error, "channel 0 out of 1..32"},
        {{"--garble-ack", "33:1"}, simcli::ParseResult::Error, "channel 33 out of 1..32"},
        {{"--garble-answer", "6:0"}, simcli::ParseResult::Error, "\"0\" is not a count from 1"},
        {{"--drop-ack", "6:x"}, simcli::ParseResult::Error, "\"x\" is not a count from 1"},
        {{"--drop-ack", "6:-1"}, simcli::ParseResult::Error, "is not a count from 1"},
        {{"--controller-delay", "-5"}, simcli::ParseResult::Error,
         "--controller-delay: \"-5\" is not a whole number"},
        {{"--delay", "1s"}, simcli::ParseResult::Error, "--delay: \"1s\" is not a whole number"},
        {{"--types", ""}, simcli::ParseResult::Error, "--types: \"\" is not a whole number"},
        {{"--silent", "3x"}, simcli::ParseResult::Error, "--silent: \"3x\" is not a channel"},
        {{"--limiter", "1:zz"}, simcli::ParseResult::Error,
         "--limiter: \"zz\" is not a limiter byte 0..0x3F"},
        {{"--limiter", "1:0x100"}, simcli::ParseResult::Error, "\"0x100\" is not a limiter byte"},
        {{"--limiter", "1:0x40"}, simcli::ParseResult::Error, "\"0x40\" is not a limiter byte"},
        {{"--limiter", "1:0x"}, simcli::ParseResult::Error, "\"0x\" is not a limiter byte"},
        {{"--limiter", "1:-1"}, simcli::ParseResult::Error, "\"-1\" is not a limiter byte"},
        {{"--limiter", "1"}, simcli::ParseResult::Error, "--limiter: \"1\" is not N:BITS"},
        {{"--limiter", "1:0x24,"}, simcli::ParseResult::Error, "\"\" is not a limiter byte"},
        {{"--limiter", "1:0x24,,1"}, simcli::ParseResult::Error, "\"\" is not a limiter byte"},
        {{"--limiter", "1:1,0x40"}, simcli::ParseResult::Error, "\"0x40\" is not a limiter byte"},
        {{"--limiter", "1:1", "--limiter-rate", "0"}, simcli::ParseResult::Error,
         "--limiter-rate: 0 out of 1..1000"},
        {{"--limiter", "1:1", "--limiter-rate", "1001"}, simcli::ParseResult::Error,
         "--limiter-rate: 1001 out of 1..1000"},
        {{"--limiter", "1:1", "--limiter-rate", "1.5"}, simcli::ParseResult::Error,
         "--limiter-rate: \"1.5\" is not a whole number"},
        {{"--limiter-rate", "100"}, simcli::ParseResult::Error,
         "--limiter-rate: no --limiter channel to report"},
        // A path must name something.
        {{"--link", ""}, simcli::ParseResult::Error, "--link: the path is empty"},
        {{"--log", ""}, simcli::ParseResult::Error, "--log: the path is empty"},
        // A fault where no controller is would never show.
        {{"--silent", "6"}, simcli::ParseResult::Error,
         "--silent: channel 6 has no controller (see --controllers)"},
        {{"--controllers", "1,6", "--drop-ack", "7:1"}, simcli::ParseResult::Error,
         "--drop-ack: channel 7 has no controller"},
        {{"--limiter", "7:0x24", "--controllers", "6"}, simcli::ParseResult::Error,
         "--limiter: channel 7 has no controller"},
        {{"--controllers", "", "--double", "1"}, simcli::ParseResult::Error,
         "--double: channel 1 has no controller"},
        {{"--drop-ack"}, simcli::ParseResult::Usage, "--drop-ack needs a value"},
        {{"--limiter", "1:1", "--limiter-rate"}, simcli::ParseResult::Usage,
         "--limiter-rate needs a value"},
        {{"--drop-nack", "6:1"}, simcli::ParseResult::Usage, "unknown option --drop-nack"},
        // An option where a value belongs: the value is missing.
        {{"--controllers", "--paced"}, simcli::ParseResult::Usage, "--controllers needs a value"},
        {{"--log", "--silent", "1"}, simcli::ParseResult::Usage, "--log needs a value"},
        {{"--controllers", "6", "--help"}, simcli::ParseResult::Help, ""},
        {{"--controllers", "6", "--version"}, simcli::ParseResult::Version, ""},
    };
    for (const auto& c : refused) {
        SimChain chain;
        simcli::Options options;
        std::string error;
        EXPECT_EQ(simcli::ParseArgs(c.args, chain, options, error), c.result) << c.args[0];
        EXPECT_NE(error.find(c.error), std::string::npos) << c.args[0] << ": " << error;
    }
}

// The limiter reports of the command line on a clock the test turns, a millisecond at a time:
// how many a run of that length gives, and their bytes in turn.
TEST(SimCommandLine, LimiterReportsAtTheRateAsked)
{
    using Bytes = SimChain::Bytes;
    const struct {
        std::vector<std::string> args;
        int64_t runMs;
        int reports;
        std::vector<uint8_t> first;  // the limiter bytes of the first reports
    } cases[] = {
        {{"--limiter", "6:0x24"}, 5000, 2, {0x24, 0x24}},  // every 2 s
        {{"--limiter", "6:0x24,0", "--limiter-rate", "100"}, 1000, 100, {0x24, 0, 0x24, 0}},
        {{"--limiter", "6:1,2,4", "--limiter-rate", "900"}, 1000, 900, {1, 2, 4, 1}},
        {{"--limiter", "6:7", "--limiter-rate", "1000"}, 3000, 3000, {7, 7}},
        {{"--limiter", "6:7", "--limiter-rate", "3"}, 999, 2, {7, 7}},
        {{}, 5000, 0, {}},
    };
    for (const auto& c : cases) {
        const std::string name = Joined(c.args);
        SimChain chain;
        simcli::Options options;
        StartChain(c.args, chain, options);
        if (::testing::Test::HasFatalFailure())
            return;
        const int64_t start = 7;  // the caller's clock need not start at 0
        simcli::LimiterSchedule schedule(options, start * 1000000);
        std::vector<Bytes> reports;
        for (int64_t ms = start; ms <= start + c.runMs; ++ms) {
            const int64_t next = schedule.Run(chain, ms * 1000000, ms);
            EXPECT_TRUE(c.args.empty() ? next == -1 : next > ms * 1000000) << name;
            for (const auto& out : chain.TakeDue(ms))
                reports.push_back(out.bytes);
        }
        EXPECT_EQ(int(reports.size()), c.reports) << name;
        for (size_t k = 0; k < c.first.size() && k < reports.size(); ++k)
            EXPECT_EQ(reports[k], (Bytes{0x85, 0x17, c.first[k]})) << name << k;
    }

    // Held up for ten seconds, as a stopped process: no more than a second's reports at once.
    SimChain chain;
    simcli::Options options;
    options.channels = {5};
    std::string error;
    ASSERT_EQ(simcli::ParseArgs({"--limiter", "6:1", "--limiter-rate", "100"}, chain, options,
                                error),
              simcli::ParseResult::Run);
    simcli::SetUpChain(chain, options);
    chain.BeginSession();
    const Bytes probe{1, 2, 3, 4};
    chain.Receive(probe.data(), probe.size(), 0);
    chain.TakeDue(INT64_MAX);
    simcli::LimiterSchedule schedule(options, 0);
    schedule.Run(chain, 10000000000LL, 10000);
    EXPECT_LE(chain.TakeDue(10000).size(), 101u);
}

TEST(SimCommandLine, LinkReplacesOnlyASymbolicLinkOfItsUser)
{
    Folder folder;
    const fs::path file = folder.path / "file", dir = folder.path / "dir",
                   fifo = folder.path / "fifo", link = folder.path / "link",
                   fresh = folder.path / "fresh";
    std::ofstream(file) << "keep";
    fs::create_directory(dir);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/pts/old", link);  // an earlier simulator's, or one in use

    std::string error;
    EXPECT_TRUE(simcli::MakeLink(fresh, "/dev/pts/new", error)) << error;
    EXPECT_EQ(ReadLink(fresh), "/dev/pts/new");
    EXPECT_TRUE(simcli::MakeLink(link, "/dev/pts/new", error)) << error;
    EXPECT_EQ(ReadLink(link), "/dev/pts/new");
    for (const fs::path& other : {file, dir, fifo}) {
        const auto type = fs::symlink_status(other).type();
        error.clear();
        EXPECT_FALSE(simcli::MakeLink(other, "/dev/pts/new", error)) << other;
        EXPECT_NE(error.find("is not a symbolic link"), std::string::npos) << error;
        EXPECT_EQ(fs::symlink_status(other).type(), type) << other;
    }
    std::string kept;
    std::getline(std::ifstream(file), kept);
    EXPECT_EQ(kept, "keep");
    // No new link was left beside the one it replaced.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 5);

    // Another user's link, where the test may give one away (as root).
    if (::lchown(link.c_str(), 65534, 65534) == 0) {
        EXPECT_FALSE(simcli::MakeLink(link, "/dev/pts/other", error));
        EXPECT_NE(error.find("another user's symbolic link"), std::string::npos) << error;
        EXPECT_EQ(ReadLink(link), "/dev/pts/new");
    }
}

TEST(SimCommandLine, OnlyItsOwnLinkIsRemoved)
{
    Folder folder;
    const fs::path link = folder.path / "link";
    fs::create_symlink("/dev/pts/7", link);
    EXPECT_FALSE(simcli::RemoveOwnLink(link, "/dev/pts/70"));  // taken over by another
    EXPECT_FALSE(simcli::RemoveOwnLink(link, "/dev/pts/"));
    EXPECT_EQ(ReadLink(link), "/dev/pts/7");
    EXPECT_TRUE(simcli::RemoveOwnLink(link, "/dev/pts/7"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));

    std::ofstream(link) << "a file now";
    EXPECT_FALSE(simcli::RemoveOwnLink(link, "/dev/pts/7"));
    EXPECT_TRUE(fs::is_regular_file(link));
}

// The program itself: a second simulator takes the link over; the first one's exit leaves
// it, the second one's removes it. Wrong options end the start with status 2.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args)
    {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        if (::pipe2(err, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        args.insert(args.begin(), FENNICK_SIM_PATH);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, FENNICK_SIM_PATH, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_nOut = out[0];
        m_nErr = err[0];
    }
    ~SimProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        for (int fd : {m_nOut, m_nErr})
            if (fd >= 0)
                ::close(fd);
    }
    // The terminal's path, printed once the simulator runs; empty when it ended instead.
    std::string Ready()
    {
        std::string line;
        char c = 0;
        pollfd pfd{m_nOut, POLLIN, 0};
        while (::poll(&pfd, 1, 20000) > 0 && ::read(m_nOut, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        return line;
    }
    // Ends it with `sig` (0: waits for its own end); its exit status, -1 when killed.
    int End(int sig)
    {
        if (sig)
            ::kill(m_pid, sig);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // What it wrote to its standard output (what Ready has not read) and error, once ended.
    std::string Output() { return ReadAll(m_nOut); }
    std::string Errors() { return ReadAll(m_nErr); }

private:
    static std::string ReadAll(int fd)
    {
        std::string text;
        char buf[4096];
        ssize_t got = 0;
        while ((got = ::read(fd, buf, sizeof buf)) > 0)
            text.append(buf, size_t(got));
        return text;
    }

    pid_t m_pid = -1;
    int m_nOut = -1;
    int m_nErr = -1;
};

TEST(SimCommandLine, TheProgramKeepsALinkAnotherSimulatorTookOver)
{
    Folder folder;
    const fs::path link = folder.path / "com1";
    SimProcess first({"--link", link});
    const std::string firstPty = first.Ready();
    ASSERT_FALSE(firstPty.empty());
    EXPECT_EQ(ReadLink(link), firstPty);
    SimProcess second({"--link", link});
    const std::string secondPty = second.Ready();
    ASSERT_FALSE(secondPty.empty());
    EXPECT_EQ(ReadLink(link), secondPty);

    EXPECT_EQ(first.End(SIGTERM), 0);
    EXPECT_EQ(ReadLink(link), secondPty);
    EXPECT_EQ(second.End(SIGHUP), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));

    const fs::path file = folder.path / "file", missing = folder.path / "missing";
    std::ofstream(file) << "keep";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--link", file}, {"--log", missing / "wire.log"},
          {"--link", folder.path / "com2", "--log", missing / "wire.log"},
          {"--log", folder.path}, {"--link", ""}, {"--log", ""}, {"--controllers", "0-31"},
          {"--controllers", "1,x"}, {"--silent", "3x"}, {"--drop-ack", "6"},
          {"--controller-delay", "x"}, {"--limiter", "1:zz"}, {"--limiter", "1"},
          {"--silent", "6"}, {"--controllers", "--paced"}}) {
        SimProcess refused(args);
        const std::string ready = refused.Ready();
        EXPECT_EQ(ready, "") << args[0] << " " << args[1];
        EXPECT_EQ(refused.End(ready.empty() ? 0 : SIGKILL), 2) << args[0] << " " << args[1];
    }
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_FALSE(fs::exists(missing));
    // Nothing was written anywhere: the file, and the folder the test made.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

// What the program prints where: the usage on its standard output when asked for; a wrong
// option or value one line on its standard error (with the hint where the usage is when an
// option is unknown or its value missing), and status 2.
TEST(SimCommandLine, HelpOnStandardOutputAndAWrongOptionInOneLine)
{
    Folder folder;
    const std::string missing = (folder.path / "missing" / "wire.log").string();
    const std::string hint = "Try 'fennick-sim --help'.\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;  // the start of the standard output
        std::string err;  // the whole standard error
    } cases[] = {
        {{"--help"}, 0, "usage: fennick-sim [options]\n", ""},
        {{"--controllers", "6", "--help"}, 0, "usage: fennick-sim [options]\n", ""},
        {{"--bogus"}, 2, "", "fennick-sim: unknown option --bogus\n" + hint},
        {{"--types"}, 2, "", "fennick-sim: --types needs a value\n" + hint},
        {{"--silent", "3x"}, 2, "", "fennick-sim: --silent: \"3x\" is not a channel number\n"},
        {{"--link", ""}, 2, "", "fennick-sim: --link: the path is empty\n"},
        {{"--log", missing}, 2, "",
         "fennick-sim: --log: " + missing + ": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SimProcess sim(c.args);
        EXPECT_EQ(sim.End(0), c.status) << c.args[0];
        const std::string out = sim.Output();
        EXPECT_EQ(out.substr(0, c.out.size()), c.out) << c.args[0];
        EXPECT_EQ(out.empty(), c.out.empty()) << c.args[0];
        EXPECT_EQ(sim.Errors(), c.err) << c.args[0];
    }
}

// The event masks that `watch` holds for `name` in the folder it watches, in their order.
std::vector<uint32_t> EventsFor(int watch, const std::string& name)
{
    std::vector<uint32_t> events;
    alignas(inotify_event) char buf[4096];
    ssize_t got = 0;
    while ((got = ::read(watch, buf, sizeof buf)) > 0) {
        for (char* p = buf; p < buf + got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->len > 0 && name == e->name)
                events.push_back(e->mask);
            p += sizeof(inotify_event) + e->len;
        }
    }
    return events;
}

// A simulator stopped (its link removed) or killed (its link left behind, dangling) and
// started again under the same --link name: the name reaches the new one's terminal, and
// it changed in one step, never missing or pointing nowhere once the new one runs. The
// program holds the old terminal open meanwhile, as it does when its adapter vanishes.
TEST(SimCommandLine, TheSameLinkNameReachesTheNextSimulator)
{
    Folder folder;
    const fs::path link = folder.path / "com1";
    const uint8_t probe[4] = {0x12, 0x34, 0x56, 0x78};
    const uint8_t answer = (0x12 + 0x34 + 0x56 + 0x78) & 0x7F;
    for (int sig : {SIGTERM, SIGINT, SIGKILL}) {
        SCOPED_TRACE(sig);
        SimProcess first({"--link", link});
        ASSERT_FALSE(first.Ready().empty());
        const int held = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(held, 0);
        first.End(sig);
        const bool leftBehind = sig == SIGKILL;
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(link)), leftBehind);

        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, folder.path.c_str(),
                                      IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO),
                  0);
        SimProcess second({"--link", link});
        const std::string pty = second.Ready();
        ASSERT_FALSE(pty.empty());
        EXPECT_EQ(ReadLink(link), pty);
        EXPECT_EQ(EventsFor(watch, "com1"),
                  std::vector<uint32_t>{leftBehind ? uint32_t{IN_MOVED_TO} : uint32_t{IN_CREATE}});
        ::close(watch);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()),
                  1);  // no temporary name left beside it

        const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, probe, sizeof probe), 4);
        pollfd pfd{fd, POLLIN, 0};
        uint8_t got = 0;
        EXPECT_GT(::poll(&pfd, 1, 20000), 0);
        EXPECT_EQ(::read(fd, &got, 1), 1);
        EXPECT_EQ(got, answer);
        ::close(fd);
        ::close(held);
        EXPECT_EQ(second.End(SIGTERM), 0);
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    }
}

} // namespace
