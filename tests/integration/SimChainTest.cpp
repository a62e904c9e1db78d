// The simulated chain on its own: what the adapter and the controllers answer.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>

#include "ChainRig.h"
#include "SimChain.h"
#include "SimCommandLine.h"
#include "speakers/BlkFile.h"

namespace {

namespace fs = std::filesystem;
using Bytes = SimChain::Bytes;
using Reply = SimChain::Reply;

// Overwrites the last two bytes of `sysex`, so callers pass two placeholder bytes at its end, and
// it needs at least two bytes. The checksum is the low seven bits of the sum of every byte before
// those two, followed by 0xF7. For example, {0xF0, 5, 0x0C, 0, 0, 0, 0} sums to 0xF0+5+0x0C =
// 0x101, so byte 5 becomes 0x01 and the last byte becomes 0xF7.
Bytes Sealed(Bytes sysex)
{
    unsigned sum = 0;
    for (size_t i = 0; i + 2 < sysex.size(); ++i)
        sum += sysex[i];
    sysex[sysex.size() - 2] = static_cast<uint8_t>(sum & 0x7F);
    sysex.back() = 0xF7;
    return sysex;
}

// Everything the chain sends back for `in`, sent after a probe.
Bytes Exchange(SimChain& chain, const Bytes& in)
{
    // Draws off whatever was already due, so the result holds only what `in` brings. Everything is
    // received at 0 and taken at 1000000 ms, so any answer or controller delay shorter than that
    // still shows.
    chain.TakeDue(1000000);
    chain.Receive(in.data(), in.size(), 0);
    Bytes out;
    for (const auto& o : chain.TakeDue(1000000))
        out.insert(out.end(), o.bytes.begin(), o.bytes.end());
    return out;
}

// Each test starts with controller 5 present, holding one speaker type, with its session begun.
// The adapter answers its four-byte probe with the low seven bits of their sum:
// 0x81+0x42+0x07+0xF0 = 0x1BA, which gives 0x3A.
class SimChainTest : public ::testing::Test {
protected:
    SimChainTest()
    {
        chain.SetController(5, true);
        chain.SetSpeakerTypes(5, {"ALPHA"});
        chain.BeginSession();
        const Bytes probe{0x81, 0x42, 0x07, 0xF0};
        EXPECT_EQ(Exchange(chain, probe), Bytes{(0x81 + 0x42 + 0x07 + 0xF0) & 0x7F});
    }
    SimChain chain;
};

// The cases run in order on one chain, so earlier messages (the stored parameter, the listed type)
// are still in effect for later ones. The alive message to channel 6 comes back unchanged because
// no controller sits there.
TEST_F(SimChainTest, AdapterControllersAndReturnedMessages)
{
    const Bytes alive5 = Sealed({0xF0, 5, 0x0B, 3, 3, 0x40, 0, 0});
    const Bytes alive6 = Sealed({0xF0, 6, 0x0B, 3, 3, 0x40, 0, 0});
    struct Case {
        const char* name;
        Bytes in;
        Bytes out;
    } cases[] = {
        {"RS-232 echo", {0xFD}, {0xFD}},
        {"loop test", {0xFB}, {0xFB}},
        {"setup token", {0xFC}, {0xFC}},
        {"present", alive5, Sealed({0xF0, 5, 0x0C, 0, 0, 0, 0})},
        {"absent: returned", alive6, alive6},
        {"poll", {0xC5, 0x14}, {0x85, 0x1A, 0}},
        {"parameter", {0x85, 0x00, 0x70}, {0xC5, 0x19}},
        {"list entry", {0x85, 0x15, 1},
         Sealed({0xF0, 5, 0x06, 1, 'A', 'L', 'P', 'H', 'A', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                 ' ', ' ', ' ', ' ', ' ', 0, 0})},
        {"list end", {0x85, 0x15, 2}, {0xC5, 0x1C}},
        {"auto setup", {0x80, 0x1E, 0x00}, {0x80, 0x1E, 0x00}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Exchange(chain, c.in), c.out) << c.name;
    // The parameter message {0x85, 0x00, 0x70} left its value in byte 3 of controller 5's data
    // set.
    EXPECT_EQ(chain.GetDataSet(5)[3], 0x70);  // the parameter was kept
}

TEST_F(SimChainTest, SpeakerTypeFileIsStoredAndSentBack)
{
    // Each image byte is sent as two bytes, b >> 7 and then b & 0x7F, so that neither has its top
    // bit set. The header carries the image length in one byte, which 30 fits.
    const Bytes image = SimChain::MakeSpeakerImage("BRAVO", 30);
    Bytes blk{0xF0, 5, 0x04, 0, static_cast<uint8_t>(image.size())};
    for (uint8_t b : image) {
        blk.push_back(static_cast<uint8_t>(b >> 7));
        blk.push_back(static_cast<uint8_t>(b & 0x7F));
    }
    blk.push_back(0);
    blk.push_back(0);
    blk = Sealed(blk);
    EXPECT_EQ(Exchange(chain, blk), (Bytes{0xC5, 0x19}));
    ASSERT_EQ(chain.GetSpeakerTypes(5).size(), 2u);
    EXPECT_EQ(chain.GetSpeakerTypes(5)[1].name, "BRAVO           ");

    // The answer to a reload request for list entry 2 is the stored message again, with command
    // byte 0x05 in place of 0x04 and its checksum recomputed.
    Bytes reload = blk;
    reload[2] = 0x05;
    EXPECT_EQ(Exchange(chain, {0x85, 0x14, 2}), Sealed(reload));
}

// Each fault is switched off before the next is set, so each expectation shows one fault alone.
// DropAnswers(5, 1) silences a single answer, and the next poll is answered again. With the loop
// broken, the adapter still echoes 0xFD, but 0xFB never returns. The limiter byte shows in byte 4
// of the alive answer.
TEST_F(SimChainTest, FaultsOnDemand)
{
    const Bytes poll{0xC5, 0x14};
    chain.DropAnswers(5, 1);
    EXPECT_TRUE(Exchange(chain, poll).empty());
    EXPECT_EQ(Exchange(chain, poll), (Bytes{0x85, 0x1A, 0}));
    chain.SetInvalidAnswers(5, true);
    EXPECT_EQ(Exchange(chain, poll), (Bytes{0xC5, 0x17}));
    chain.SetInvalidAnswers(5, false);
    chain.SetDoubleChannel(5, true);
    EXPECT_EQ(Exchange(chain, poll), (Bytes{0xC5, 0x1A}));
    chain.SetDoubleChannel(5, false);
    chain.SetSilent(5, true);
    EXPECT_TRUE(Exchange(chain, poll).empty());
    chain.SetSilent(5, false);
    chain.SetLoopBroken(true);
    EXPECT_EQ(Exchange(chain, {0xFD}), Bytes{0xFD});
    EXPECT_TRUE(Exchange(chain, {0xFB}).empty());
    chain.SetLoopBroken(false);
    chain.SetLimiterByte(5, 0x24);
    EXPECT_EQ(Exchange(chain, Sealed({0xF0, 5, 0x0B, 3, 3, 0x40, 0, 0})),
              Sealed({0xF0, 5, 0x0C, 0, 0x24, 0, 0}));
    chain.SetAdapterPresent(false);
    EXPECT_TRUE(Exchange(chain, {0xFD}).empty());
}

TEST(SimChainFaults, NthReplyOfAKindIsDroppedOrGarbled)
{
    const Bytes param{0x85, 0x00, 0x70}, ack{0xC5, 0x19};
    const Bytes poll{0xC5, 0x14}, alive{0x85, 0x1A, 0};
    const Bytes isAlive = Sealed({0xF0, 5, 0x0B, 3, 3, 0x40, 0, 0});
    const Bytes aliveAdv = Sealed({0xF0, 5, 0x0C, 0, 0, 0, 0});
    Bytes badAliveAdv = aliveAdv;
    // In a seven-byte sealed message the checksum sits at index size-2 = 5. Adding one to it, kept
    // to seven bits, gives an answer whose checksum no longer matches.
    badAliveAdv[5] = static_cast<uint8_t>((badAliveAdv[5] + 1) & 0x7F);  // checksum off by one
    struct Step {
        Bytes in, out;
    };
    const struct {
        const char* name;
        std::function<void(SimChain&)> fault;
        std::vector<Step> road;
    } cases[] = {
        {"2nd ack dropped; answers do not count",
         [](SimChain& c) { c.DropNthReply(5, Reply::Ack, 2); },
         {{param, ack}, {poll, alive}, {poll, alive}, {param, {}}, {param, ack}}},
        {"1st and 3rd answer dropped; acks do not count",
         [](SimChain& c) {
             c.DropNthReply(5, Reply::Answer, 1);
             c.DropNthReply(5, Reply::Answer, 3);
         },
         {{param, ack}, {poll, {}}, {poll, alive}, {param, ack}, {isAlive, {}}, {poll, alive}}},
        {"2nd ack garbled: an invalid two-byte code",
         [](SimChain& c) { c.GarbleNthReply(5, Reply::Ack, 2); },
         {{param, ack}, {param, {0xC5, 0x7F}}, {param, ack}}},
        {"answers garbled: an invalid three-byte code, a SysEx checksum off",
         [](SimChain& c) {
             c.GarbleNthReply(5, Reply::Answer, 1);
             c.GarbleNthReply(5, Reply::Answer, 2);
         },
         {{poll, {0x85, 0x7F, 0}}, {isAlive, badAliveAdv}, {isAlive, aliveAdv}}},
        {"the list end is an answer",
         [](SimChain& c) {
             c.DropNthReply(5, Reply::Answer, 1);
             c.GarbleNthReply(5, Reply::Answer, 2);
         },
         {{{0x85, 0x15, 2}, {}}, {{0x85, 0x15, 2}, {0xC5, 0x7F}}, {{0x85, 0x15, 2}, {0xC5, 0x1C}}}},
        {"a reply dropped is not garbled as well",
         [](SimChain& c) {
             c.DropNthReply(5, Reply::Ack, 1);
             c.GarbleNthReply(5, Reply::Ack, 1);
         },
         {{param, {}}, {param, ack}}},
    };
    // Every case gets a fresh chain, so the reply counters that the Nth-reply faults count against
    // start from zero each time.
    for (const auto& c : cases) {
        SimChain chain;
        chain.SetController(5, true);
        chain.SetSpeakerTypes(5, {"ALPHA"});
        chain.BeginSession();
        Exchange(chain, {0x81, 0x42, 0x07, 0xF0});
        c.fault(chain);
        for (size_t i = 0; i < c.road.size(); ++i)
            EXPECT_EQ(Exchange(chain, c.road[i].in), c.road[i].out) << c.name << ", step " << i;
    }
}

// The answer delay of 100 ms holds back everything the chain sends. The 3000 ms controller delay
// is added only to controller answers. So the poll received at 0 is due at 3100, while the
// returned message and the adapter's bytes are due at 100, 110 and 120.
TEST_F(SimChainTest, ControllerDelayHoldsOnlyWhatTheControllersAnswer)
{
    chain.SetAnswerDelayMs(100);
    chain.SetControllerDelayMs(3000);
    // Due times of everything taken so far, with its bytes.
    std::vector<std::pair<int64_t, Bytes>> out;
    const auto take = [&](int64_t now) {
        for (auto& o : chain.TakeDue(now))
            out.emplace_back(now, o.bytes);
    };
    const auto send = [&](const Bytes& in, int64_t now) {
        chain.Receive(in.data(), in.size(), now);
    };
    send({0xC5, 0x14}, 0);                                 // the poll: answered late
    send({0xC6, 0x14}, 0);                                 // no controller 6: returned
    send({0xFD}, 10);                                      // the adapter's echo
    send({0xFB}, 20);                                      // once round the loop
    EXPECT_EQ(chain.NextDue(), 100);
    // Taking at 99 yields nothing. Each later take collects exactly what has fallen due by then,
    // and 3099 is still one short of the held answer.
    for (int64_t t : {99, 100, 110, 120, 3099})
        take(t);
    EXPECT_EQ(chain.NextDue(), 3100);
    take(3100);
    // What was made after the held answer did not wait behind it.
    const std::vector<std::pair<int64_t, Bytes>> expected{
        {100, {0xC6, 0x14}}, {110, {0xFD}}, {120, {0xFB}}, {3100, {0x85, 0x1A, 0}}};
    EXPECT_EQ(out, expected);
    EXPECT_EQ(chain.NextDue(), -1);

    // A new session's probe is the adapter's: it is answered without the controller delay.
    chain.BeginSession();
    send({1, 2, 3, 4}, 5000);
    EXPECT_EQ(chain.NextDue(), 5100);
}

TEST(SimChainImages, AreValidSpeakerTypeFiles)
{
    // The sizes run from small ones up to IMAGE_MAX. In each image the name fills bytes 7 to 22,
    // padded with spaces to 16 characters.
    for (int size : {28, 29, 30, 64, 1000, SimChain::IMAGE_MAX}) {
        const Bytes image = SimChain::MakeSpeakerImage("SIM 6-1", size);
        ASSERT_EQ(image.size(), static_cast<size_t>(size));
        EXPECT_EQ(CheckBlkImage(image.data(), image.size()), nullptr) << size;
        EXPECT_EQ(std::string(image.begin() + 7, image.begin() + 23), "SIM 6-1         ");
    }
}

// What the simulator's controllers hold, reloaded by the program into its Speakers folder,
// is a speaker type file that the program loads again.
struct SimReload : ::testing::Test, ChainRig {
    fs::path home;
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, giving each run a folder of its own. FENNICK_HOME is
        // set with a trailing slash.
        char pattern[] = "/tmp/fennick-simreload-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        home = pattern;
        fs::create_directories(home / "Speakers");
        ::setenv("FENNICK_HOME", (home.string() + "/").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("FENNICK_HOME");
        std::error_code ec;
        // Uses the error_code overload, so a folder that cannot be removed does not throw from
        // TearDown.
        fs::remove_all(home, ec);
    }
};

// With two types per controller the simulator names them "SIM 6-1" and "SIM 6-2". Reloading entry
// 2 from channel 5 must write "SIM 6-2.BLK" into the Speakers folder. Loading that file back must
// succeed, keep the padded 16-character name, and raise no message box.
TEST_F(SimReload, ReloadedTypeLoadsAsASpeakerTypeFile)
{
    simcli::Options options;
    options.channels = {5};
    options.types = 2;
    simcli::SetUpChain(chain, options);
    Online({5});
    app.ReloadBlk(5, 2);
    const fs::path stored = home / "Speakers" / "SIM 6-2.BLK";
    ASSERT_TRUE(fs::exists(stored));
    EXPECT_EQ(app.AppendBlk(stored.string()), 1);
    EXPECT_EQ(app.GetBlkName(0), "SIM 6-2         ");
    EXPECT_EQ(app.m_bBlkLoaded[0], 1);
    EXPECT_TRUE(ui.Boxes().empty());
}

} // namespace
