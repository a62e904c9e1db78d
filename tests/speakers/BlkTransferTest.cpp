#include <cerrno>

#include "SpeakerFixture.h"
#include "speakers/BlkFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Controller N on the simulated chain, online; the polling switches at each speaker type
// file written are recorded.
struct TransferFixture : SpeakerFixture {
    static constexpr int N = 4;
    std::vector<int> pollingAtBlk;

    void SetUp() override
    {
        SpeakerFixture::SetUp();
        Online({N});
        link.OnMessage([this](const Bytes& m) {
            if (m[0] == SYSEX_START && m.size() > 2 && m[2] == BLK_FILT)
                pollingAtBlk.push_back(app.m_bPolling * 10 + app.m_bAckCheck);
        });
    }
    // The controller holds these speaker types, and the PC has its list of them.
    void Held(const std::vector<std::string>& names)
    {
        chain.SetSpeakerTypes(N, names);
        for (size_t k = 0; k < names.size(); ++k)
            app.m_strContFilter[N][k + 1] = Pad16(names[k]) + "  " + std::string(1, '\0');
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
        for (const Bytes& m : link.Messages())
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
    Held({"A", "B"});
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

    // The controller took both; the list was refreshed from it: requests 1..5 (5 answered
    // with the end, which arrives while request 6 waits to go out), the rest blanked.
    const auto types = chain.GetSpeakerTypes(N);
    ASSERT_EQ(types.size(), 4u);
    EXPECT_EQ(types[2].image, app.m_aBlkData[1]);
    EXPECT_EQ(types[3].image, app.m_aBlkData[4]);
    const auto requests = Messages(0x80 + N, BEF_LD_TXT_FILT);
    ASSERT_EQ(requests.size(), 6u);
    for (size_t k = 0; k < requests.size(); ++k)
        EXPECT_EQ(requests[k][2], k + 1);
    EXPECT_EQ(app.GetContFilterName(N, 3).substr(0, 16), Pad16("C"));
    EXPECT_EQ(app.GetContFilterName(N, 4).substr(0, 16), Pad16("D"));
    EXPECT_EQ(app.GetContFilterName(N, 7), std::string(16, ' '));
    EXPECT_EQ(app.GetContFilterName(N, 120), std::string(18, ' '));
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(TransferFixture, SendContBlkExtendsTheAcknowledgementWindow)
{
    Load(0, "A");
    chain.SetSilent(N, true);  // nothing acknowledges
    app.SendContBlk(N, 0);
    std::lock_guard<std::mutex> guard(app.m_ChannelLock[N]);
    EXPECT_EQ(app.m_nAckDeadline[N] - app.m_nSendTime[N], 2000 + 15000);
}

TEST_F(TransferFixture, AbsentControllerGetsNothing)
{
    Load(0, "A");
    app.m_bPresent[N] = 0;
    EXPECT_EQ(app.UpdateContBlk(N), 0);
    EXPECT_TRUE(link.Messages().empty());
}

TEST_F(TransferFixture, ReloadWaitsForTheAnswer)
{
    app.m_bPolling = 0;
    app.m_bAckCheck = 1;
    // The answer comes 250 s after the request: only the extended window waits that long.
    Held({"S1", "S2", "S3", "S4", "S5", "S6", "S7"});
    chain.SetAnswerDelayMs(250000);
    int32_t requestTime = 0;
    link.OnMessage([&](const Bytes& m) {
        if (m == Bytes{uint8_t(0x80 + N), BEF_LD_BLK_FILT, 7}) {
            requestTime = clock.Now();
            EXPECT_EQ(app.m_bPolling, 0);
            EXPECT_EQ(app.m_bAckCheck, 0);
            EXPECT_TRUE(ui.WaitBoxShown());
        }
    });

    TraceCapture traces;
    app.ReloadBlk(N, 7);

    const auto messages = link.Messages();
    ASSERT_EQ(messages.size(), 2u) << "no repetition of the request";
    EXPECT_EQ(messages[1], Bytes({uint8_t(0xC0 + N), BEF_IS_ALIVE}));
    EXPECT_EQ(clock.Now() - requestTime, 250000);
    EXPECT_EQ(ReadBytes(speakers / "S7.BLK"), chain.GetSpeakerTypes(N)[6].image);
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
    // The receive thread's report of the lost device, then the question.
    const std::vector<std::string> boxes = {"Error code: " + std::to_string(EIO), question};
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
    chain.SetController(N + 1, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Plugged in again: the program goes offline and online, and the port opens anew.
        app.Disconnect();
        app.m_bOnline = 1;
        app.m_bPresent[N] = app.m_bPresent[N + 1] = 1;
        ui.Clear();
        link.Plug(1);
        link.OpenFound();
        link.Clear();
        if (c.sent == 0)
            link.Unplug(1);
        for (int slot = 0; slot < 5; ++slot)
            Load(slot, "T" + std::to_string(slot));
        // Pulled out right after the adapter passed on the answer to the last message sent.
        size_t written = 0;
        link.OnMessage([&](const Bytes&) {
            if (++written == c.sent)
                clock.At(clock.Now(), [&] { link.Unplug(1); });
        });
        const int32_t start = clock.Now();
        c.run();
        link.OnMessage(nullptr);

        EXPECT_EQ(link.Messages().size(), c.sent);
        EXPECT_EQ(ui.BoxTexts(), boxes);
        EXPECT_LT(ClockDiff(clock.Now(), start), c.maxMs);
        EXPECT_EQ(app.m_bProcedureStopped, 0);
    }
}

TEST_F(TransferFixture, EveryWaitEndsOnceThePortIsKnownGone)
{
    // The controller never acknowledges a speaker type file or a reload request; the adapter
    // is pulled out during one of the waits for them. The question answered Yes closes the
    // port: the waits after it end all the same.
    const std::string question = "Please check connections to dongle !\nNo data transfer "
                                 "possible.\n\nChange to offline mode ?";
    const std::vector<std::string> boxes = {"Error code: " + std::to_string(EIO), question};
    struct Case {
        const char* name;
        std::function<void()> run;
        int32_t pullAfterMs;  // after the start
        int answer;           // to the question
    };
    const Case cases[] = {
        {"reload, in its 15 s pause", [&] { app.ReloadBlk(N, 7); }, 500, IDNO},
        {"reload, waiting for the speaker type file", [&] { app.ReloadBlk(N, 7); }, 20000,
         IDNO},
        {"transfer, in the pause after a file", [&] { app.UpdateContBlk(N); }, 300, IDNO},
        {"transfer, waiting for the file's acknowledgement", [&] { app.UpdateContBlk(N); },
         5000, IDNO},
        {"reload, in its 15 s pause, Yes", [&] { app.ReloadBlk(N, 7); }, 500, IDYES},
        {"transfer, in the pause after a file, Yes", [&] { app.UpdateContBlk(N); }, 300,
         IDYES},
        {"transfer, waiting for the file's acknowledgement, Yes",
         [&] { app.UpdateContBlk(N); }, 5000, IDYES},
    };
    for (int slot = 0; slot < 3; ++slot)
        Load(slot, "T" + std::to_string(slot));
    // Silent: up to the pull, the file or the reload request is all that goes to it.
    chain.SetSilent(N, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.Disconnect();  // plugged in again: offline, then online with the port opened anew
        app.m_bOnline = 1;
        app.m_bPresent[N] = 1;
        link.Plug(1);
        link.OpenFound();
        link.Clear();
        ui.Clear();
        ui.QueueAnswer(IDOK);  // the report of the lost device
        ui.QueueAnswer(c.answer);
        const int32_t start = clock.Now();
        int32_t pulled = 0;
        size_t written = 0;
        clock.At(ClockAdd(start, c.pullAfterMs), [&] {
            link.Unplug(1);  // as the receive thread marks it at the hang-up
            pulled = clock.Now();
            written = link.Messages().size();
        });
        c.run();

        ASSERT_NE(pulled, 0);
        EXPECT_LT(ClockDiff(clock.Now(), pulled), 100);
        EXPECT_EQ(link.Messages().size(), written);
        EXPECT_EQ(ui.BoxTexts(), boxes);
        EXPECT_FALSE(ui.WaitBoxShown());
        EXPECT_EQ(app.m_bProcedureStopped, 0);
        EXPECT_EQ(app.IsOnline(), c.answer == IDNO ? 1 : 0);
    }
}
