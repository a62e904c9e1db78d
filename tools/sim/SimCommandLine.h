#pragma once
// What fennick-sim reads from its command line, and the symbolic link it may make.
#include <cstdint>
#include <string>
#include <vector>

class SimChain;

namespace simcli {

// What the command line asks for besides the chain's faults.
struct Options {
    std::vector<int> channels{0};  // indices of the controllers in the loop
    int types = 3;                 // speaker types each of them holds
    std::string link;              // --link
    std::string logFile;           // --log
    bool paced = false;
    int limiterChannel = -1;       // --limiter: its channel index, or -1
    std::vector<uint8_t> limiterBits;  // --limiter: the bytes it reports in turn
    int limiterRate = 0;           // --limiter-rate: reports a second; 0: one every 2 s
};

// The most --limiter-rate takes: about what the line carries (38400 baud, three bytes a report).
constexpr int LIMITER_RATE_MAX = 1000;

enum class ParseResult {
    Run,    // everything read
    Help,   // --help
    Version,  // --version
    Usage,  // an unknown option, or one without its value: `error` says which
    Error,  // a value that is wrong, or a fault of a channel without controller: `error`
            // says which ("--silent: ...")
};

// Reads the arguments (the program's name left out): the faults go into `chain` as they are
// read, the rest into `options`.
ParseResult ParseArgs(const std::vector<std::string>& args, SimChain& chain, Options& options,
                      std::string& error);

// When the limiter reports of the command line fall due, on a clock of nanoseconds that the
// caller keeps (the simulator's steady clock, or a test's own): one every 2 s, or
// --limiter-rate a second, the first one period after the start; the bytes of --limiter in
// turn.
class LimiterSchedule {
public:
    LimiterSchedule(const Options& options, int64_t startNs);
    // Queues into `chain` the reports due by nowNs (at nowMs of the chain's clock), in order;
    // returns when the next one is due, or -1 without --limiter.
    int64_t Run(SimChain& chain, int64_t nowNs, int64_t nowMs);

private:
    int64_t DueNs(int64_t k) const;

    int m_nChannel;
    std::vector<uint8_t> m_bits;
    int64_t m_nPerSecond1000;  // reports in 1000 s
    int64_t m_nStartNs;
    int64_t m_nSent = 0;
};

// Puts the controllers of `options` into the loop, each with `types` valid speaker types
// named "SIM c-k" (c its channel number, k 1..types).
void SetUpChain(SimChain& chain, const Options& options);

// The usage text.
const char* UsageText();

// What a wrong option or value prints: the line that says what is wrong and, for an unknown
// option or a missing value, where the usage is.
std::string ErrorText(ParseResult result, const std::string& error);

// A channel number 1..32 as written ("6"): its index 0..31, or false with `error` set.
bool ParseChannel(const std::string& text, int& channel, std::string& error);

// Channel numbers and ranges separated by commas ("1,6,10-12", "1-32"): their indices in
// order of mention, or false with `error` set. An empty text is no channel at all.
bool ParseChannelList(const std::string& text, std::vector<int>& channels, std::string& error);

// "N:K", channel N (1..32) and a count K from 1: the channel's index and K, or false with
// `error` set.
bool ParseNth(const std::string& text, int& channel, int& nth, std::string& error);

// Makes `path` a symbolic link to `target`, in one step: whoever watches the name sees it
// made or replaced, never missing. Nothing there: the link is made. A symbolic link of this
// user there (a simulator's, one still in use or one a killed simulator left behind): a new
// link beside it is renamed over it. Anything else (a file, a folder, a device, another
// user's link) stays as it is: false with `error`.
bool MakeLink(const std::string& path, const std::string& target, std::string& error);

// Removes `path` while it is still a symbolic link to `target`; anything else stays.
bool RemoveOwnLink(const std::string& path, const std::string& target);

} // namespace simcli
