#include "SpeakerFixture.h"
#include "link/SerialPort.h"
#include "speakers/BlkFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Collects the bytes the link writes into whole messages and hands each to a handler,
// as a controller on the loop would see them.
class MessagePort : public ISerialPort {
public:
    int Write(const void* buf, uint32_t count) override
    {
        if (gone)
            return 0;
        const auto* p = static_cast<const uint8_t*>(buf);
        for (uint32_t i = 0; i < count; ++i)
            Take(p[i]);
        return 1;
    }
    int IsGone() const override { return gone; }
    std::function<void(const Bytes&)> m_handler;
    std::vector<Bytes> m_messages;
    bool gone = false;  // pulled out: every write fails

private:
    void Take(uint8_t b)
    {
        if (b >= 0x80 && b != SYSEX_END)
            m_current.clear();
        m_current.push_back(b);
        const uint8_t status = m_current[0];
        const bool done = status == SYSEX_START ? b == SYSEX_END
                          : status >= CMD2_BASE ? m_current.size() == 2
                          : status >= CMD3_BASE ? m_current.size() == 3
                                                : true;
        if (!done)
            return;
        m_messages.push_back(m_current);
        if (m_handler)
            m_handler(m_current);
        m_current.clear();
    }
    Bytes m_current;
};

struct TransferFixture : SpeakerFixture {
    MessagePort port;
    static constexpr int N = 4;
    std::vector<std::string> held;  // names the controller holds, numbers 1..
    std::vector<int> pollingAtBlk;

    void SetUp() override
    {
        SpeakerFixture::SetUp();
        app.SetSerialPort(&port);
        app.m_bDongleFound = 1;
        app.m_bOnline = 1;
        app.m_bPresent[N] = 1;
        // The controller as the receive decoder would report it.
        port.m_handler = [this](const Bytes& m) {
            const int n = m[0] == SYSEX_START ? m[1] : m[0] & 0x1F;
            if (m[0] == SYSEX_START && m[2] == BLK_FILT) {
                pollingAtBlk.push_back(app.m_bPolling * 10 + app.m_bAckCheck);
            } else if ((m[0] & 0xE0) == CMD3_BASE && m[1] == BEF_LD_TXT_FILT) {
                const size_t k = m[2];
                if (k <= held.size()) {
                    std::lock_guard<std::mutex> guard(app.m_FilterLock);
                    app.m_strContFilter[n][k] = Pad16(held[k - 1]) + "  " + std::string(1, '\0');
                } else {
                    app.m_bFiltListPending[n] = 0;
                }
            }
            app.ClearContCommand(n);
        };
    }
    void Load(int slot, const std::string& name, size_t size = 64)
    {
        app.m_strBlkName[slot] = Pad16(name);
        app.m_aBlkData[slot] = MakeBlkImage(name, size, 30);
        app.m_bBlkLoaded[slot] = 1;
    }
    std::vector<Bytes> Messages(uint8_t status, uint8_t code)
    {
        std::vector<Bytes> found;
        for (const Bytes& m : port.m_messages)
            if (m[0] == status && m.size() > 2 && m[status == SYSEX_START ? 2 : 1] == code)
                found.push_back(m);
        return found;
    }
};

} // namespace

TEST(BlkFilt, MessageLayout)
{
    Bytes image(8000, 0);
    image[0] = 0xFF;
    image[1] = 0x85;
    image[2] = 0x7F;
    image[7999] = 0x80;
    const Bytes msg = MakeBlkFilt(5, image);
    ASSERT_EQ(msg.size(), 16007u);
    EXPECT_EQ(Bytes(msg.begin(), msg.begin() + 11),
              Bytes({0xF0, 0x05, 0x04, 0x3E, 0x40, 0x01, 0x7F, 0x01, 0x05, 0x00, 0x7F}));
    EXPECT_EQ(msg[5 + 2 * 7999], 0x01);
    EXPECT_EQ(msg[6 + 2 * 7999], 0x00);
    unsigned sum = 0;
    for (size_t i = 0; i < msg.size() - 2; ++i)
        sum += msg[i];
    EXPECT_EQ(msg[msg.size() - 2], sum & 0x7F);
    EXPECT_EQ(msg.back(), 0xF7);
}

TEST_F(TransferFixture, SendsOnlyWhatTheControllerLacks)
{
    held = {"A", "B"};
    for (size_t k = 0; k < held.size(); ++k)
        app.m_strContFilter[N][k + 1] = Pad16(held[k]) + "  " + std::string(1, '\0');
    Load(0, "A");
    Load(1, "C");
    Load(2, "No Speaker");
    Load(3, "B");
    Load(4, "D", 8000);
    app.m_strBlkName[5] = Pad16("E");  // named only: never sent
    app.m_bPolling = 1;
    app.m_bAckCheck = 0;

    TraceCapture traces;
    const int32_t start = clock.Now();
    EXPECT_EQ(app.UpdateContBlk(N), 1);

    const auto blk = Messages(SYSEX_START, BLK_FILT);
    ASSERT_EQ(blk.size(), 2u);
    EXPECT_EQ(blk[0], MakeBlkFilt(N, app.m_aBlkData[1]));
    EXPECT_EQ(blk[1], MakeBlkFilt(N, app.m_aBlkData[4]));
    EXPECT_EQ(blk[1].size(), 16007u);
    EXPECT_EQ(pollingAtBlk, (std::vector<int>{0, 0}));
    EXPECT_EQ(app.m_bPolling, 1);
    EXPECT_EQ(app.m_bAckCheck, 0);
    EXPECT_GE(clock.Now() - start, 2000) << "1 s after each file";
    EXPECT_TRUE(traces.Contains("CApp::SendContBlk konnte Filter 'E               ' nicht an "
                                "Controller 5 senden, da es noch nicht geladen wurde!!!!!!!!!!\n"));

    // The list was refreshed: requests 1..3 (3 answered with the end), the rest blanked.
    const auto requests = Messages(0x80 + N, BEF_LD_TXT_FILT);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests.back()[2], 3);
    EXPECT_EQ(app.GetContFilterName(N, 4), std::string(16, ' '));
    EXPECT_EQ(app.GetContFilterName(N, 120), std::string(18, ' '));
}

TEST_F(TransferFixture, SendContBlkExtendsTheAcknowledgementWindow)
{
    Load(0, "A");
    port.m_handler = nullptr;  // nothing acknowledges
    app.SendContBlk(N, 0);
    std::lock_guard<std::mutex> guard(app.m_ChannelLock[N]);
    EXPECT_EQ(app.m_nAckDeadline[N] - app.m_nSendTime[N], 2000 + 15000);
}

TEST_F(TransferFixture, AbsentControllerGetsNothing)
{
    Load(0, "A");
    app.m_bPresent[N] = 0;
    EXPECT_EQ(app.UpdateContBlk(N), 0);
    EXPECT_TRUE(port.m_messages.empty());
}

TEST_F(TransferFixture, ReloadWaitsForTheAnswer)
{
    app.m_bPolling = 0;
    app.m_bAckCheck = 1;
    // The answer comes 250 s after the request: only the extended window waits that long.
    int32_t requestTime = 0;
    auto acknowledge = port.m_handler;
    port.m_handler = [&](const Bytes& m) {
        if (m == Bytes{uint8_t(0x80 + N), BEF_LD_BLK_FILT, 7}) {
            requestTime = clock.Now();
            EXPECT_EQ(app.m_bPolling, 0);
            EXPECT_EQ(app.m_bAckCheck, 0);
            EXPECT_TRUE(ui.WaitBoxShown());
            return;
        }
        acknowledge(m);
    };
    clock.m_hook = [&](int32_t now) {
        if (requestTime && now - requestTime >= 250000 && app.IsContWaiting(N))
            app.ClearContCommand(N);
    };

    TraceCapture traces;
    app.ReloadBlk(N, 7);

    ASSERT_EQ(port.m_messages.size(), 2u) << "no repetition of the request";
    EXPECT_EQ(port.m_messages[1], Bytes({uint8_t(0xC0 + N), BEF_IS_ALIVE}));
    EXPECT_GE(clock.Now() - requestTime, 250000);
    EXPECT_EQ(ui.StatusTexts(), (std::vector<std::string>{
                                    "Please wait - Reloading speaker type file from controller.",
                                    "Ready."}));
    EXPECT_EQ(ui.WaitBoxes(), std::vector<std::string>{
                                  "Reloading speaker type file from controller.\n\nThis can take a few minutes."});
    EXPECT_FALSE(ui.WaitBoxShown());
    EXPECT_EQ(ui.Redraws(), 2);
    EXPECT_EQ(app.m_bPolling, 0);
    EXPECT_EQ(app.m_bAckCheck, 1);
    EXPECT_TRUE(traces.Contains("CApp::ReloadBlk liest Filter 7 aus Controller 5 zurück\n"));
}

TEST_F(TransferFixture, PulledOutAdapterEndsTransfersWithOneQuestion)
{
    const std::string question = "Please check connections to dongle !\nNo data transfer "
                                 "possible.\n\nChange to offline mode ?";
    struct Case {
        const char* name;
        std::function<void()> run;
        size_t sent;    // messages written before the port went
        int32_t maxMs;  // the waits of what was sent before
    };
    const Case cases[] = {
        {"transfer of five types", [&] { app.UpdateContBlk(N); }, 1, 2100},
        {"transfers to two controllers as one procedure",
         [&] {
             LinkProcedure procedure(app);
             app.UpdateContBlk(N);
             app.UpdateContBlk(N + 1);
         },
         1, 2100},
        {"reload", [&] { app.ReloadBlk(N, 7); }, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Plugged in again: the program goes offline and online, and the port opens anew.
        app.Disconnect();
        app.m_bOnline = 1;
        app.m_bPresent[N] = app.m_bPresent[N + 1] = 1;
        ui.Clear();
        port.m_messages.clear();
        port.gone = c.sent == 0;
        for (int slot = 0; slot < 5; ++slot)
            Load(slot, "T" + std::to_string(slot));
        auto acknowledge = port.m_handler;
        port.m_handler = [&](const Bytes& m) {
            acknowledge(m);
            port.gone = port.m_messages.size() >= c.sent;
        };
        const int32_t start = clock.Now();
        c.run();
        port.m_handler = acknowledge;

        EXPECT_EQ(port.m_messages.size(), c.sent);
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{question});
        EXPECT_LT(ClockDiff(clock.Now(), start), c.maxMs);
        EXPECT_EQ(app.m_bProcedureStopped, 0);
    }
}

TEST_F(TransferFixture, EveryWaitEndsOnceThePortIsKnownGone)
{
    // The controller never acknowledges a speaker type file or a reload request; the adapter
    // is pulled out during one of the waits for them.
    const std::string question = "Please check connections to dongle !\nNo data transfer "
                                 "possible.\n\nChange to offline mode ?";
    struct Case {
        const char* name;
        std::function<void()> run;
        int32_t pullAfterMs;  // after the start
    };
    const Case cases[] = {
        {"reload, in its 15 s pause", [&] { app.ReloadBlk(N, 7); }, 500},
        {"reload, waiting for the speaker type file", [&] { app.ReloadBlk(N, 7); }, 20000},
        {"transfer, in the pause after a file", [&] { app.UpdateContBlk(N); }, 300},
        {"transfer, waiting for the file's acknowledgement", [&] { app.UpdateContBlk(N); },
         5000},
    };
    for (int slot = 0; slot < 3; ++slot)
        Load(slot, "T" + std::to_string(slot));
    auto acknowledge = port.m_handler;
    port.m_handler = [&](const Bytes& m) {
        const bool file = m[0] == SYSEX_START && m[2] == BLK_FILT;
        const bool reload = (m[0] & 0xE0) == CMD3_BASE && m[1] == BEF_LD_BLK_FILT;
        if (!file && !reload)
            acknowledge(m);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.Disconnect();  // plugged in again: offline, then online with the port opened anew
        app.m_bOnline = 1;
        app.m_bPresent[N] = 1;
        port.gone = false;
        port.m_messages.clear();
        ui.Clear();
        const int32_t start = clock.Now();
        int32_t pulled = 0;
        size_t written = 0;
        clock.m_hook = [&](int32_t now) {
            if (!pulled && ClockDiff(now, start) >= c.pullAfterMs) {
                port.gone = true;  // as the receive thread marks it at the hang-up
                pulled = now;
                written = port.m_messages.size();
            }
        };
        c.run();
        clock.m_hook = nullptr;

        ASSERT_NE(pulled, 0);
        EXPECT_LT(ClockDiff(clock.Now(), pulled), 100);
        EXPECT_EQ(port.m_messages.size(), written);
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{question});
        EXPECT_FALSE(ui.WaitBoxShown());
        EXPECT_EQ(app.m_bProcedureStopped, 0);
    }
}
