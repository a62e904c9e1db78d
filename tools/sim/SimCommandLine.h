#pragma once
// What fennick-sim reads from its command line, and the symbolic link it may make.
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
    int limiterBits = 0;
};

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

// Puts the controllers of `options` into the loop, each with `types` valid speaker types
// named "SIM c-k" (c its channel number, k 1..types).
void SetUpChain(SimChain& chain, const Options& options);

// The usage text.
const char* UsageText();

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
