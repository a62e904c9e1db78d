// The simulated chain on its own: what the adapter and the controllers answer.
#include <gtest/gtest.h>

#include "SimChain.h"

namespace {

using Bytes = SimChain::Bytes;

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
    chain.TakeDue(1000000);
    chain.Receive(in.data(), in.size(), 0);
    Bytes out;
    for (const auto& o : chain.TakeDue(1000000))
        out.insert(out.end(), o.bytes.begin(), o.bytes.end());
    return out;
}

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
    EXPECT_EQ(chain.GetDataSet(5)[3], 0x70);  // the parameter was kept
}

TEST_F(SimChainTest, SpeakerTypeFileIsStoredAndSentBack)
{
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

    Bytes reload = blk;
    reload[2] = 0x05;
    EXPECT_EQ(Exchange(chain, {0x85, 0x14, 2}), Sealed(reload));
}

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

} // namespace
