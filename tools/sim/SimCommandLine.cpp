/*
 * Turns the simulator's command line into settings on a SimChain and an Options record, and
 * provides the helpers that run beside the chain: timed limiter reports and a symbolic link to the
 * port. ParseArgs reads the arguments once. It applies switches and faults to the chain as it
 * meets them and records the channel of each fault. Only at the end does it check those channels
 * against the --controllers list, so options may come in any order. SetUpChain then uses the
 * filled Options to put controllers and their speaker types into the loop. LimiterSchedule::Run is
 * called again and again with the current time and says when it is next due; RemoveOwnLink undoes
 * MakeLink only while the link still points at the same target.
 */
#include "SimCommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "SimChain.h"

namespace simcli {

namespace {

// Values above this are refused, not masked.
constexpr long LIMITER_MAX = 0x3F;  // bits 0-5: peak and temperature of three bands

bool AllDigits(const std::string& text)
{
    // Nine digits at most keep std::stoi within int range (999999999 is the largest). Signs,
    // blanks and the empty string are all refused.
    return !text.empty() && text.size() <= 9 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// A whole number 0..999999999 as written: digits only.
bool ParseCount(const std::string& text, int& value, std::string& error)
{
    if (!AllDigits(text)) {
        error = "\"" + text + "\" is not a whole number";
        return false;
    }
    value = std::stoi(text);
    return true;
}

// "N:REST", channel N (1..32), `shape` naming the form in the error: the channel's index and
// the text after the colon, or false with `error` set.
bool SplitChannel(const std::string& text, const char* shape, int& channel, std::string& rest,
                  std::string& error)
{
    // Only the first colon splits: "3:1:2" leaves "1:2", which the parser of the rest then
    // refuses.
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        error = "\"" + text + "\" is not " + shape;
        return false;
    }
    // ParseChannel gives the 0-based index, so "6:2" yields 5 and rest "2".
    if (!ParseChannel(text.substr(0, colon), channel, error))
        return false;
    rest = text.substr(colon + 1);
    return true;
}

// A limiter byte 0..0x3F, written in decimal or as 0x and hexadecimal digits, or false with
// `error` set.
bool ParseLimiterByte(const std::string& written, uint8_t& bits, std::string& error)
{
    // OR-ing 0x20 accepts both 'x' and 'X'. The size test demands a digit after the prefix, so a
    // bare "0x" goes the decimal way and fails there.
    const bool hex = written.size() > 2 && written[0] == '0' && (written[1] | 0x20) == 'x';
    const std::string digits = hex ? written.substr(2) : written;
    const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    // Starting above the limit lets text that fails the digit check be refused by the same range
    // test below. For example, "0x3f" gives 63 and is kept, while "0x40", "-1" and "" are refused.
    long value = LIMITER_MAX + 1;
    if (!digits.empty() && digits.size() <= 8 &&
        digits.find_first_not_of(allowed) == std::string::npos)
        value = std::stol(digits, nullptr, hex ? 16 : 10);
    if (value > LIMITER_MAX) {
        error = "\"" + written +
                "\" is not a limiter byte 0..0x3F (bits 0-2 peak, 3-5 temperature)";
        return false;
    }
    bits = static_cast<uint8_t>(value);
    return true;
}

// "N:BITS[,BITS]...", channel N (1..32) and the limiter bytes it reports in turn: the
// channel's index and the bytes, or false with `error` set.
bool ParseLimiter(const std::string& text, int& channel, std::vector<uint8_t>& bits,
                  std::string& error)
{
    int n = 0;
    std::string written;
    if (!SplitChannel(text, "N:BITS (a channel and its limiter byte)", n, written, error))
        return false;
    std::vector<uint8_t> found;
    size_t start = 0;
    for (;;) {
        const size_t comma = written.find(',', start);
        uint8_t byte = 0;
        // With no comma left, comma - start covers the rest of the text. An empty item, as in "1:"
        // or "1:5,", is refused.
        if (!ParseLimiterByte(written.substr(start, comma - start), byte, error))
            return false;
        found.push_back(byte);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // The outputs are written only on success, so a failing value leaves channel and bits as they
    // were.
    channel = n;
    bits = std::move(found);
    return true;
}

} // namespace

const char* UsageText()
{
    return "usage: fennick-sim [options]\n"
           "  --help               this text\n"
           "  --version            the version of the build\n"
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
           "  --drop-ack N:K       controller N swallows its K-th acknowledgement (BEF_ACK)\n"
           "  --drop-answer N:K    controller N swallows its K-th other answer\n"
           "  --garble-ack N:K     controller N's K-th acknowledgement arrives damaged\n"
           "  --garble-answer N:K  controller N's K-th other answer arrives damaged\n"
           "                       (damaged: a wrong checksum or an invalid code; K counts\n"
           "                       from 1 since the start; each may be given again)\n"
           "  --delay MS           everything the chain sends comes MS milliseconds late\n"
           "  --controller-delay MS  what the controllers answer comes MS milliseconds\n"
           "                       later again; the adapter and the loop answer at once\n"
           "  --paced              bytes to the PC at 38400 baud\n"
           "  --limiter N:BITS     channel N reports limiter byte BITS (0..0x3F, decimal\n"
           "                       or 0x hex) every 2 s and in its answer to\n"
           "                       IS_ALIVE_ADVANCED; N:BITS,BITS,... reports these in\n"
           "                       turn (IS_ALIVE_ADVANCED is answered with the first)\n"
           "  --limiter-rate R     the --limiter channel reports R times a second\n"
           "                       (1..1000) instead of every 2 s\n"
           "The channel N of a fault must hold a controller (--controllers).\n";
}

// A --help or --version returns at once, even after earlier options have already changed the
// chain. Unknown options and missing values give Usage; a bad value gives Error.
ParseResult ParseArgs(const std::vector<std::string>& args, SimChain& chain, Options& options,
                      std::string& error)
{
    using Reply = SimChain::Reply;
    // The Nth-reply faults: option, kind, drop (true) or garble.
    const struct {
        const char* option;
        Reply kind;
        bool drop;
    } nthFaults[] = {
        {"--drop-ack", Reply::Ack, true},
        {"--drop-answer", Reply::Answer, true},
        {"--garble-ack", Reply::Ack, false},
        {"--garble-answer", Reply::Answer, false},
    };
    // The channel faults that take one channel number.
    const struct {
        // A member-function pointer lets one branch set any of these four per-channel switches.
        const char* option;
        void (SimChain::*set)(int, bool);
    } channelFaults[] = {
        {"--silent", &SimChain::SetSilent},
        {"--invalid", &SimChain::SetInvalidAnswers},
        {"--double", &SimChain::SetDoubleChannel},
        {"--filter-error", &SimChain::SetFilterError},
    };
    // A generic lambda, so the same search works on both tables, since each has an `option` field.
    const auto find = [](const auto& table, const std::string& a) {
        return std::find_if(std::begin(table), std::end(table),
                            [&a](const auto& f) { return a == f.option; });
    };
    // Used only to choose the message: "needs a value" for a known option, "unknown option"
    // otherwise.
    const auto isValueOption = [&](const std::string& a) {
        const char* const others[] = {"--controllers", "--types", "--link", "--log",
                                      "--delay", "--controller-delay", "--limiter",
                                      "--limiter-rate"};
        return std::find(std::begin(others), std::end(others), a) != std::end(others) ||
               find(nthFaults, a) != std::end(nthFaults) ||
               find(channelFaults, a) != std::end(channelFaults);
    };
    // Checked after the loop, because --controllers may come after the faults that name its
    // channels.
    std::vector<std::pair<std::string, int>> faulted;  // option and channel index of each fault
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help")
            return ParseResult::Help;
        if (a == "--version")
            return ParseResult::Version;
        if (a == "--no-adapter") {
            chain.SetAdapterPresent(false);
            continue;
        }
        if (a == "--broken-loop") {
            chain.SetLoopBroken(true);
            continue;
        }
        if (a == "--no-auto-setup") {
            chain.SetAutoSetupReply(false);
            continue;
        }
        if (a == "--paced") {
            options.paced = true;
            continue;
        }
        // Every other option takes a value; what looks like the next option is none.
        if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
            error = isValueOption(a) ? a + " needs a value" : "unknown option " + a;
            return ParseResult::Usage;
        }
        const std::string& v = args[++i];
        const auto fail = [&](const std::string& why) {
            error = a + ": " + why;
            return ParseResult::Error;
        };
        std::string why;
        int channel = 0, number = 0;
        if (a == "--controllers") {
            if (!ParseChannelList(v, options.channels, why))
                return fail(why);
        } else if (a == "--types") {
            if (!ParseCount(v, number, why))
                return fail(why);
            // Too large a count is capped rather than refused: "--types 500" gives 120.
            options.types = std::min(number, SimChain::LIST_MAX);
        } else if (a == "--link" || a == "--log") {
            if (v.empty())
                return fail("the path is empty");
            (a == "--link" ? options.link : options.logFile) = v;
        } else if (a == "--delay" || a == "--controller-delay") {
            if (!ParseCount(v, number, why))
                return fail(why);
            if (a == "--delay")
                chain.SetAnswerDelayMs(number);
            else
                chain.SetControllerDelayMs(number);
        } else if (a == "--limiter") {
            // On success ParseLimiter yields at least one byte, so front() below has an element.
            if (!ParseLimiter(v, channel, options.limiterBits, why))
                return fail(why);
            options.limiterChannel = channel;
            // The first byte answers IS_ALIVE_ADVANCED; LimiterSchedule cycles through all the
            // bytes. A later --limiter replaces the channel and bytes in options, but every
            // channel given is checked below.
            chain.SetLimiterByte(channel, options.limiterBits.front());
            faulted.push_back({a, channel});
        } else if (a == "--limiter-rate") {
            if (!ParseCount(v, number, why))
                return fail(why);
            // The number is parsed first and range-checked here, so "0" and "5000" both name the
            // range in the error.
            if (number < 1 || number > LIMITER_RATE_MAX)
                return fail(v + " out of 1.." + std::to_string(LIMITER_RATE_MAX));
            options.limiterRate = number;
        } else {
            const auto nth = find(nthFaults, a);
            const auto one = find(channelFaults, a);
            if (nth != std::end(nthFaults)) {
                if (!ParseNth(v, channel, number, why))
                    return fail(why);
                if (nth->drop)
                    chain.DropNthReply(channel, nth->kind, number);
                else
                    chain.GarbleNthReply(channel, nth->kind, number);
            } else if (one != std::end(channelFaults)) {
                if (!ParseChannel(v, channel, why))
                    return fail(why);
                (chain.*(one->set))(channel, true);
            } else {
                error = "unknown option " + a;
                return ParseResult::Usage;
            }
            // Nth-reply and channel faults are both recorded for the controller check.
            faulted.push_back({a, channel});
        }
    }
    // A negative limiterChannel is taken to mean that no --limiter was given.
    if (options.limiterRate > 0 && options.limiterChannel < 0) {
        error = "--limiter-rate: no --limiter channel to report";
        return ParseResult::Error;
    }
    // A fault of a channel without controller would never show: the loop returns its messages.
    for (const auto& [option, n] : faulted) {
        if (std::find(options.channels.begin(), options.channels.end(), n) ==
            options.channels.end()) {
            // Channels are held as 0-based indexes but shown 1-based.
            error = option + ": channel " + std::to_string(n + 1) +
                    " has no controller (see --controllers)";
            return ParseResult::Error;
        }
    }
    return ParseResult::Run;
}

std::string ErrorText(ParseResult result, const std::string& error)
{
    std::string text = "fennick-sim: " + error + "\n";
    // Only usage errors add the hint to see --help.
    if (result == ParseResult::Usage)
        text += "Try 'fennick-sim --help'.\n";
    return text;
}

// Reports per 1000 s: a rate R gives R*1000. The default 500 means one report every 2 s.
LimiterSchedule::LimiterSchedule(const Options& options, int64_t startNs)
    : m_nChannel(options.limiterChannel),
      m_bits(options.limiterBits),
      m_nPerSecond1000(options.limiterRate > 0 ? options.limiterRate * 1000LL : 500),
      m_nStartNs(startNs)
{
}

// Report k (from 0) is due (k+1)/rate after the start, so the first comes one period after the
// start. The whole multiples of p and the remainder are scaled apart to keep the products within
// int64. Example: p=500, k=0 gives n=1, then 0 + 1*10^12/500 = 2*10^9 ns, that is 2 s. At rate
// 1000, p=10^6 and the first report is due after 10^6 ns.
int64_t LimiterSchedule::DueNs(int64_t k) const
{
    // From the start, not from the report before: no drift over a long run.
    constexpr int64_t NS_1000 = 1000LL * 1000000000LL;  // nanoseconds in 1000 s
    const int64_t n = k + 1, p = m_nPerSecond1000;
    return m_nStartNs + n / p * NS_1000 + n % p * NS_1000 / p;
}

int64_t LimiterSchedule::Run(SimChain& chain, int64_t nowNs, int64_t nowMs)
{
    if (m_nChannel < 0 || m_bits.empty())
        return -1;
    // Held up for more than a second (a stopped process): what fell due meanwhile is dropped
    // rather than sent at once.
    while (DueNs(m_nSent) < nowNs - 1000000000LL)
        ++m_nSent;
    for (; DueNs(m_nSent) <= nowNs; ++m_nSent)
        chain.QueueLimiterReport(m_nChannel, m_bits[size_t(m_nSent) % m_bits.size()], nowMs);
    return DueNs(m_nSent);
}

void SetUpChain(SimChain& chain, const Options& options)
{
    // Channel index 5 with three types gives "SIM 6-1", "SIM 6-2" and "SIM 6-3". A count of 0
    // passes an empty list.
    for (int n : options.channels) {
        chain.SetController(n, true);
        std::vector<std::string> names;
        for (int k = 1; k <= options.types; ++k)
            names.push_back("SIM " + std::to_string(n + 1) + "-" + std::to_string(k));
        chain.SetSpeakerTypes(n, names);
    }
}

// Takes 1-based text and gives a 0-based index. "0" and "33" are out of range; "+1" and " 1" are
// not numbers.
bool ParseChannel(const std::string& text, int& channel, std::string& error)
{
    if (!AllDigits(text)) {
        error = "\"" + text + "\" is not a channel number";
        return false;
    }
    const int number = std::stoi(text);
    if (number < 1 || number > SimChain::CHANNELS) {
        error = "channel " + text + " out of 1..32";
        return false;
    }
    channel = number - 1;
    return true;
}

// "1-4,10" gives 0,1,2,3,9. Empty text skips the loop and gives an empty list. Repeats are kept,
// so "1,1" yields index 0 twice. Empty items, as in ",1" or "1,,2", fail in ParseChannel.
bool ParseChannelList(const std::string& text, std::vector<int>& channels, std::string& error)
{
    std::vector<int> found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        const size_t dash = item.find('-');
        int first = 0, last = 0;
        if (dash == std::string::npos) {
            if (!ParseChannel(item, first, error))
                return false;
            last = first;
        } else if (!ParseChannel(item.substr(0, dash), first, error) ||
                   !ParseChannel(item.substr(dash + 1), last, error)) {
            // ParseChannel has already set the error; this only prefixes the item. A second dash,
            // as in "1-2-3", fails on "2-3".
            error = "in \"" + item + "\": " + error;
            return false;
        } else if (last < first) {
            error = "the range \"" + item + "\" runs backwards";
            return false;
        }
        for (int n = first; n <= last; ++n)
            found.push_back(n);
        if (end == text.size())
            break;
        start = end + 1;
        // A trailing comma would otherwise end the loop silently, because the next start would
        // equal the size.
        if (start == text.size()) {
            error = "\"" + text + "\" ends with a comma";
            return false;
        }
    }
    channels = std::move(found);
    return true;
}

// "2:3" gives channel 1 and nth 3. A count of 0 is refused.
bool ParseNth(const std::string& text, int& channel, int& nth, std::string& error)
{
    int n = 0;
    std::string count;
    if (!SplitChannel(text, "N:K (a channel and which of its replies)", n, count, error))
        return false;
    if (!AllDigits(count) || std::stoi(count) < 1) {
        error = "\"" + count + "\" is not a count from 1";
        return false;
    }
    channel = n;
    nth = std::stoi(count);
    return true;
}

bool MakeLink(const std::string& path, const std::string& target, std::string& error)
{
    struct stat st {};
    // lstat does not follow links, so an existing link is judged by itself, not by its target.
    if (::lstat(path.c_str(), &st) != 0) {
        // When the path is missing the link is made directly. When symlink fails, errno is its
        // error; otherwise errno is lstat's error.
        if (errno == ENOENT && ::symlink(target.c_str(), path.c_str()) == 0)
            return true;
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISLNK(st.st_mode)) {
        error = path + " is not a symbolic link; it is left as it is";
        return false;
    }
    // Only links owned by the effective user are replaced.
    if (st.st_uid != ::geteuid()) {
        error = path + " is another user's symbolic link; it is left as it is";
        return false;
    }
    // The new link is made beside the old one and takes its place in one step.
    const std::string fresh = path + ".new-" + std::to_string(::getpid());
    if (::symlink(target.c_str(), fresh.c_str()) != 0) {
        error = fresh + ": " + std::strerror(errno);
        return false;
    }
    if (::rename(fresh.c_str(), path.c_str()) != 0) {
        // The message is built before unlink, which could change errno.
        error = path + ": " + std::strerror(errno);
        ::unlink(fresh.c_str());
        return false;
    }
    return true;
}

bool RemoveOwnLink(const std::string& path, const std::string& target)
{
    // readlink neither adds a terminator nor reports truncation. With one spare byte, a longer
    // target fills the whole buffer and fails the comparison, where it would otherwise match as a
    // prefix.
    std::string points(target.size() + 1, '\0');  // one more: a longer target shows
    const ssize_t got = ::readlink(path.c_str(), points.data(), points.size());
    if (got < 0 || points.substr(0, static_cast<size_t>(got)) != target)
        return false;
    // False also when the link is missing or points elsewhere; then it is left alone.
    return ::unlink(path.c_str()) == 0;
}

} // namespace simcli
