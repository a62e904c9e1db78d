#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>

#include "ChainRig.h"
#include "document/FennickDoc.h"
#include "link/FennickApp.h"
#include "link/Startup.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "platform/Trace.h"

namespace {

// Channel and kind of each message: "probe" the adapter probe (the one message of four
// bytes, whatever its random pattern), "A5" IS_ALIVE_ADVANCED to 5, "P31" INIT_PEQ, "L0" list
// request, "S0" DAT_SETUP, "x" anything else.
std::vector<std::string> Kinds(const std::vector<CByteArray>& messages)
{
    std::vector<std::string> kinds;
    for (const auto& m : messages) {
        if (m.size() == 4) {
            kinds.push_back("probe");
        } else if (m[0] == SYSEX_START && m.size() > 2) {
            const char* kind = m[2] == IS_ALIVE_ADVANCED ? "A"
                               : m[2] == INIT_PEQ        ? "P"
                               : m[2] == DAT_SETUP       ? "S"
                                                         : "x";
            kinds.push_back(kind + std::to_string(m[1]));
        } else if (m.size() == 3 && m[0] >= CMD3_BASE && m[0] < CMD3_BASE + 32 &&
                   m[1] == BEF_LD_TXT_FILT) {
            kinds.push_back("L" + std::to_string(m[0] - CMD3_BASE));
        } else {
            kinds.push_back("x");
        }
    }
    return kinds;
}

std::vector<std::string> Only(const std::vector<std::string>& kinds, char kind)
{
    std::vector<std::string> out;
    for (const auto& k : kinds) {
        if (k[0] == kind)
            out.push_back(k);
    }
    return out;
}

// A time of day whose probe pattern begins like a SysEx message (0xF0).
int64_t DayOfASysexLikeProbe()
{
    for (int64_t day = 1700000000;; ++day) {
        std::srand(static_cast<unsigned>(day));
        if ((std::rand() & 0xFF) == SYSEX_START)
            return day;
    }
}

std::vector<std::string> AliveToAll()
{
    std::vector<std::string> all;
    for (int n = 0; n < 32; ++n)
        all.push_back("A" + std::to_string(n));
    return all;
}

class OnlineTest : public ChainRigTest {
protected:
    OnlineTest()
    {
        for (int n : {0, 5, 31})
            chain.SetController(n, true);
    }

    // Online with the port open, the adapter found and the presence learned.
    void BringOnline()
    {
        ASSERT_EQ(app.Connect(1), 1);
        link.Clear();
        ui.Clear();
    }
};

TEST_F(OnlineTest, ConfigurationUpdateFindsPresentControllersAndAsksTheirLists)
{
    app.m_bPolling = 1;
    app.m_bAckCheck = 0;
    ASSERT_EQ(app.Connect(1), 1);

    const auto kinds = Kinds(link.Messages());
    EXPECT_EQ(Only(kinds, 'A'), AliveToAll());
    EXPECT_EQ(Only(kinds, 'P'), (std::vector<std::string>{"P31", "P5", "P0"}));
    // The end of a list arrives while the next request waits for it: two requests each.
    EXPECT_EQ(Only(kinds, 'L'),
              (std::vector<std::string>{"L0", "L0", "L5", "L5", "L31", "L31"}));
    EXPECT_TRUE(Only(kinds, 'S').empty());  // no program open
    for (int n = 0; n < 32; ++n)
        EXPECT_EQ(app.IsContPresent(n), n == 0 || n == 5 || n == 31) << n;
    EXPECT_EQ(app.GetContFilterName(0, 3), std::string(16, ' '));
    EXPECT_EQ(app.m_bConfigCurrent, 1);
    EXPECT_EQ(app.m_bPolling, 1);
    EXPECT_EQ(app.m_bAckCheck, 0);
    EXPECT_EQ(ui.StatusTexts(),
              (std::vector<std::string>{LoadStringId(61223), LoadStringId(61222)}));
    EXPECT_EQ(ui.WaitBoxes(), std::vector<std::string>{LoadStringId(61219)});
    EXPECT_FALSE(ui.WaitBoxShown());
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(OnlineTest, ConfigurationUpdateWithAProgramSendsDataSetsToPresentControllersInOrder)
{
    CFennickDoc doc(app);
    app.m_pActiveDoc = &doc;
    BringOnline();
    app.ContKonfigAktual();
    EXPECT_EQ(Only(Kinds(link.Messages()), 'S'), (std::vector<std::string>{"S0", "S5", "S31"}));
    app.m_pActiveDoc = nullptr;
}

TEST_F(OnlineTest, PortThatDoesNotOpenIsReportedAndLeavesTheSystemOffline)
{
    link.SetRefuseOpen(true);
    TraceCapture trace;
    EXPECT_EQ(app.Connect(1), 0);
    EXPECT_EQ(app.IsOnline(), 0);
    EXPECT_TRUE(link.Messages().empty());
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text,
              "Connection to the controllers not possible.\nThe chosen port may be used by "
              "another\ndevice or application.\nPlease select another port in the\nmenu "
              "\"Options\" !");
    EXPECT_EQ(ui.Boxes()[0].type, MB_OK | MB_ICONHAND);
    EXPECT_TRUE(trace.Contains("Could not connect to COM1\n"));

    app.GoOnline();
    EXPECT_TRUE(trace.Contains("CApp::GoOnline could not connect."));
    EXPECT_EQ(limiter.shown, 0);
}

TEST_F(OnlineTest, ProbeWithoutAnswerClosesThePortAndLeavesTheSystemOffline)
{
    struct Case {
        const char* name;
        bool adapter;
        int expectOnline;
        int expectOpen;
    } cases[] = {{"adapter answers", true, 1, 1}, {"adapter quiet", false, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chain.SetAdapterPresent(c.adapter);
        const int closes = link.Closes();
        link.Clear();

        EXPECT_EQ(app.Connect(1), 1);  // the port was opened

        EXPECT_EQ(app.IsOnline(), c.expectOnline);
        EXPECT_EQ(link.IsOpen(), c.expectOpen);
        EXPECT_EQ(link.Closes() - closes, 1 - c.expectOpen);
        if (!c.adapter) {
            EXPECT_EQ(link.Messages().size(), 1u);  // the probe only
        }
        app.Disconnect();
    }
}

TEST_F(OnlineTest, OnlineAgainWithoutRescanSendsNothingAndFindsNoController)
{
    CFennickDoc doc(app);
    app.m_pActiveDoc = &doc;
    app.m_bLimiterWindow = 1;
    BringOnline();

    app.GoOnline();  // online: goes offline
    EXPECT_EQ(app.IsOnline(), 0);
    EXPECT_EQ(link.IsOpen(), 0);
    EXPECT_EQ(link.Closes(), 1);
    EXPECT_EQ(limiter.hidden, 1);
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{LoadStringId(61239)});
    EXPECT_EQ(ui.Boxes()[0].type, static_cast<unsigned>(MB_OK));

    link.Clear();
    clock.SetTimeOfDay(DayOfASysexLikeProbe());
    app.GoOnline();  // offline: online again, configuration still current
    EXPECT_EQ(app.IsOnline(), 1);
    EXPECT_EQ(app.GetNumPresentControllers(), 0);
    std::vector<std::string> probeAndLineCheck(21, "x");
    probeAndLineCheck[0] = "probe";
    EXPECT_EQ(Kinds(link.Messages()), probeAndLineCheck);
    ASSERT_FALSE(link.Messages().empty());
    EXPECT_EQ(link.Messages()[0][0], SYSEX_START);
    EXPECT_EQ(limiter.shown, 1);
    EXPECT_EQ(ui.StatusTexts().back(), LoadStringId(61222));
    app.m_pActiveDoc = nullptr;
}

TEST_F(OnlineTest, GoingOfflineWithoutAProgramShowsNoWarningAndClosesOnce)
{
    BringOnline();
    app.GoOffline();
    app.Disconnect();
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(link.Closes(), 1);
    EXPECT_EQ(app.GetNumPresentControllers(), 0);
}

struct AutoSetupCase {
    const char* name;
    bool loopBroken;  // the token does not come back
    bool reply;
    bool success;
};

TEST_F(OnlineTest, AutoSetupSuccessAndBothFailures)
{
    const AutoSetupCase cases[] = {
        {"success", false, true, true},
        {"token lost", true, true, false},
        {"no reply", false, false, false},
    };
    BringOnline();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chain.SetLoopBroken(c.loopBroken);
        chain.SetAutoSetupReply(c.reply);
        link.Clear();
        ui.Clear();
        app.m_bPolling = 1;
        app.m_bAckCheck = 1;
        app.m_bLoopError = 0;

        app.OnAutoSetup();
        Deliver();  // the answer to the last list request

        const auto kinds = Kinds(link.Messages());
        EXPECT_EQ(Only(kinds, 'A').size(), c.success ? 32u : 0u);
        if (c.success) {
            EXPECT_TRUE(ui.Boxes().empty());
        } else {
            EXPECT_EQ(ui.BoxTexts(),
                      std::vector<std::string>{"Auto Setup of controller channels failed !"});
        }
        for (int n = 0; n < 32; ++n)
            EXPECT_EQ(app.IsContWaiting(n), 0) << n;
        EXPECT_EQ(app.m_bAutoSetupToken, 0);
        EXPECT_EQ(app.m_bAutoSetupReply, 0);
        EXPECT_EQ(app.m_bPolling, 1);
        EXPECT_EQ(app.m_bAckCheck, 1);
        // The line check after a lost token finds the loop broken.
        EXPECT_EQ(app.m_bLoopError, c.loopBroken ? 1 : 0);
    }
}

TEST_F(OnlineTest, AutoSetupTokenIsAcceptedUntilTwoSecondsAfterItsWrite)
{
    BringOnline();
    for (int lateMs : {1900, 2100}) {
        SCOPED_TRACE(lateMs);
        for (int n = 0; n < 32; ++n)
            app.WaitContReady(n);
        ui.Clear();
        // The chain answers late from the token on; once the token is back (or given up) it
        // answers at once again.
        bool tokenOut = false;
        int32_t tokenBack = 0;
        link.OnMessage([&](const CByteArray& m) { tokenOut |= m == CByteArray{SETUP_TOKEN}; });
        clock.onSleep = [&](int32_t now) {
            if (tokenOut && !app.m_bAutoSetupToken && tokenBack == 0) {
                tokenBack = now;
                chain.SetAnswerDelayMs(0);
            }
        };
        chain.SetAnswerDelayMs(lateMs);
        const int32_t start = clock.Now();
        app.OnAutoSetup();
        clock.onSleep = nullptr;
        link.OnMessage(nullptr);
        EXPECT_EQ(ui.Boxes().empty(), lateMs < 2000);
        if (lateMs < 2000) {
            EXPECT_EQ(ClockDiff(tokenBack, start), lateMs);
        }
    }
}

TEST_F(OnlineTest, ListRequestOfAnAbsentControllerBlanksItsEntries)
{
    BringOnline();
    app.UpdateContFilters(3);
    EXPECT_TRUE(link.Messages().empty());
    for (int k = 1; k <= 119; ++k)
        EXPECT_EQ(app.GetContFilterName(3, k), std::string(16, ' ')) << k;
    EXPECT_EQ(app.GetContFilterName(3, 120), std::string(18, ' '));
    EXPECT_EQ(app.GetContFilterName(3, 0), "No Speaker        ");
}

TEST_F(OnlineTest, InitPeqCarriesTheBandCentresAndChecksum)
{
    chain.SetController(5, false);
    chain.SetController(31, false);
    BringOnline();
    app.InitGrafEQ();
    const auto sent = link.Messages();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 129u);
    EXPECT_EQ(sent[0][93], 0x02);  // 40000 = 02 38 40
    EXPECT_EQ(sent[0][94], 0x38);
    EXPECT_EQ(sent[0][95], 0x40);
    EXPECT_EQ(sent[0][96], 0x60);
    EXPECT_EQ(sent[0][127], 0x05);
}

TEST_F(OnlineTest, StartUpWithAdapterAndOnlineSettingGoesOnlineShowingPresentOnly)
{
    struct Case {
        const char* name;
        int onlineSetting;
        int expectOnline;
        int expectPresentOnly;
    } cases[] = {{"online", 1, 1, 1}, {"offline setting", 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.SetInt("Settings", "Online", c.onlineSetting);
        app.m_bLimiterWindow = 1;
        limiter.shown = 0;
        app.m_bConfigCurrent = 1;
        StartupScanPorts(app);  // the adapter search of this port table finds COM1
        ui.Clear();
        StartupConnect(app);
        EXPECT_EQ(app.IsOnline(), c.expectOnline);
        EXPECT_EQ(app.m_bShowPresentOnly, c.expectPresentOnly);
        EXPECT_EQ(limiter.shown, c.expectOnline);
        EXPECT_EQ(app.m_bConfigCurrent, c.expectOnline);
        EXPECT_EQ(ui.WaitBoxes()[1], "Tarvon Dongle connected to port COM1.");
        EXPECT_EQ(ui.StatusTexts().back(), LoadStringId(61222));  // the search is over
        app.Disconnect();
        ui.Clear();
    }
}

TEST_F(OnlineTest, StartUpWithoutAdapterRunsInEditMode)
{
    chain.SetAdapterPresent(false);  // the search finds nothing
    StartupScanPorts(app);
    TraceCapture trace;
    StartupConnect(app);
    EXPECT_EQ(app.IsOnline(), 0);
    EXPECT_EQ(app.m_bShowPresentOnly, 0);
    EXPECT_EQ(ui.WaitBoxes().back(), LoadStringId(61237));
    // Nothing is looked for any more: the status bar says what it says when idle.
    EXPECT_EQ(ui.StatusTexts().back(), LoadStringId(61222));
    EXPECT_EQ(link.Opens(), 1);  // the search's probe of COM1; no connection is tried
    EXPECT_FALSE(trace.Contains("CApp::Try to connect"));
    EXPECT_EQ(link.IsOpen(), 0);
}

TEST_F(OnlineTest, ShutDownWritesSettingsBeforeDisconnectingLast)
{
    BringOnline();
    std::vector<std::string> order;
    ShutdownLink(app, [&] {
        order.push_back(app.IsOnline() ? "restore while online" : "restore offline");
        order.push_back(settings.GetInt("Settings", "Online", -1) == 1 ? "online saved" : "?");
    });
    EXPECT_EQ(order, (std::vector<std::string>{"restore while online", "online saved"}));
    EXPECT_EQ(app.IsOnline(), 0);
    EXPECT_EQ(link.Closes(), 1);
}

TEST_F(OnlineTest, MenuStatesFollowTheLink)
{
    app.m_bOnline = 0;
    EXPECT_FALSE(OnlineCommandState(app).enabled);
    EXPECT_TRUE(RescanDongleCommandState(app).enabled);
    BringOnline();
    EXPECT_TRUE(OnlineCommandState(app).enabled);
    EXPECT_TRUE(OnlineCommandState(app).checked);
    EXPECT_FALSE(RescanDongleCommandState(app).enabled);
    EXPECT_TRUE(AutoSetupCommandState(app).enabled);
    EXPECT_TRUE(UpdateConfigCommandState(app).enabled);
}

TEST_F(OnlineTest, RescanDongleAnnouncesTheResultAndMarksTheConfigurationNotCurrent)
{
    struct Case {
        int port;  // where the adapter answers
        std::string result;
    } cases[] = {{2, "Tarvon Dongle connected to port COM2."}, {0, LoadStringId(61237)}};
    SimChain second;
    link.AddPort(second);
    chain.SetAdapterPresent(false);
    app.m_bOnline = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        second.SetAdapterPresent(c.port == 2);
        ui.Clear();
        app.m_bConfigCurrent = 1;
        const int32_t start = clock.Now();
        RescanDongle(app);
        EXPECT_EQ(ui.WaitBoxes(), (std::vector<std::string>{LoadStringId(61232),
                                                             LoadStringId(61234), c.result}));
        EXPECT_FALSE(ui.WaitBoxShown());
        EXPECT_GE(clock.Now() - start, 1500);
        // The search is over: the status bar says what it says when idle.
        EXPECT_EQ(ui.StatusTexts(),
                  (std::vector<std::string>{LoadStringId(61233), LoadStringId(61222)}));
        EXPECT_EQ(app.m_bConfigCurrent, 0);
        EXPECT_EQ(app.IsOnline(), 0);
        EXPECT_EQ(link.GetPort(), c.port);
    }
}

} // namespace

TEST_F(OnlineTest, AdapterPulledOutDuringTheConfigurationUpdateIsAskedAboutOnce)
{
    const std::string question = "Please check connections to dongle !\nNo data transfer "
                                 "possible.\n\nChange to offline mode ?";
    // The receive thread's report of the lost device comes first.
    const std::vector<std::string> boxes = {"Error code: " + std::to_string(EIO), question};
    for (int n = 0; n < 32; ++n)
        chain.SetController(n, true);
    BringOnline();
    int32_t pulled = 0;
    // Pulled out right after the adapter passed on the answer to A10.
    link.OnMessage([&](const CByteArray& m) {
        if (Kinds({m})[0] == "A10") {
            pulled = clock.Now();
            clock.At(pulled, [&] { link.Unplug(1); });
        }
    });
    TraceCapture trace;
    app.ContKonfigAktual();
    link.OnMessage(nullptr);

    // One question (answered No); the rest of the update writes nothing and tests no line.
    EXPECT_EQ(ui.BoxTexts(), boxes);
    EXPECT_EQ(ui.Captions(), std::vector<std::string>{"Error receiving data !"});
    EXPECT_LT(ClockDiff(clock.Now(), pulled), 100);
    EXPECT_FALSE(trace.Contains("CApp::CheckMidi"));
    EXPECT_EQ(Only(Kinds(link.Messages()), 'A').back(), "A10");
    EXPECT_EQ(app.m_bProcedureStopped, 0);
    EXPECT_EQ(app.m_bOnline, 1);

    // One loss, one question: the polls that follow ask nothing.
    app.m_bPolling = 1;
    clock.Advance(500);
    app.CheckContState();
    EXPECT_EQ(ui.BoxTexts(), boxes);

    // Plugged in again: Online twice (off, on), then Update current Configuration.
    link.Plug(1);
    app.GoOnline();
    app.GoOnline();
    ASSERT_EQ(app.m_bOnline, 1);
    link.Clear();
    app.ContKonfigAktual();
    EXPECT_EQ(Only(Kinds(link.Messages()), 'A'), AliveToAll());
    EXPECT_EQ(app.GetNumPresentControllers(), 32);
    EXPECT_EQ(ui.BoxTexts().size(), boxes.size());
}

TEST_F(OnlineTest, GoingOnlineAfterALongTimeOfflinePollsAtOnce)
{
    // Offline from just before the clock's wrap for 25 and for 49 days: gaps past 2^31 ms,
    // after which a schedule kept from before would lie in the future, then online again.
    const int64_t day = 24LL * 3600 * 1000;
    for (int64_t gap : {25 * day, 49 * day + 12345}) {
        SCOPED_TRACE(gap / day);
        clock.Set(INT32_MAX - 3000);
        BringOnline();
        for (int step = 0; step < 10; ++step) {  // polling while online
            clock.SleepMs(100);
            app.CheckContState();
        }
        app.GoOnline();  // offline
        for (int64_t left = gap; left > 0; left -= INT32_MAX)
            clock.Advance(static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX)));
        app.GoOnline();
        ASSERT_EQ(app.IsOnline(), 1);
        app.m_bPresent[0] = app.m_bPresent[5] = 1;  // as the next update finds them
        app.m_nPollIndex = 0;
        link.Clear();

        app.CheckContState();  // the first step polls
        EXPECT_EQ(link.Messages(), std::vector<CByteArray>{MakeCommand2(0, BEF_IS_ALIVE)});
        // And within one round every present controller was polled once more.
        for (int step = 0; step < 32 * 5; ++step) {
            clock.SleepMs(100);  // the answers arrive meanwhile
            app.CheckContState();
        }
        EXPECT_EQ(link.Messages(),
                  (std::vector<CByteArray>{MakeCommand2(0, BEF_IS_ALIVE),
                                           MakeCommand2(5, BEF_IS_ALIVE),
                                           MakeCommand2(0, BEF_IS_ALIVE)}));
        app.Disconnect();
    }
}

TEST_F(OnlineTest, LimiterWindowOnlyWhenTheProbeOfGoingOnlineWasAnswered)
{
    struct Case {
        const char* name;
        bool adapter;  // answers the probe of going online
        bool startUp;  // the start-up's going online, else the Online command
        int shown;
    } cases[] = {
        {"Online command, adapter answers", true, false, 1},
        {"Online command, adapter quiet", false, false, 0},
        {"start-up, adapter answers", true, true, 1},
        {"start-up, adapter quiet", false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.m_bOnline = 0;
        app.m_bLimiterWindow = 1;
        limiter.shown = 0;
        settings.SetInt("Settings", "Online", 1);
        if (c.startUp) {
            // The search finds the adapter on COM1; while the start-up shows where, the
            // adapter falls quiet or not.
            chain.SetAdapterPresent(true);
            clock.onSleep = [&](int32_t) {
                if (ui.WaitBoxShown() &&
                    ui.WaitBoxes().back() == "Tarvon Dongle connected to port COM1.")
                    chain.SetAdapterPresent(c.adapter);
            };
            StartupScanPorts(app);
            StartupConnect(app);
            clock.onSleep = nullptr;
        } else {
            chain.SetAdapterPresent(c.adapter);
            app.GoOnline();
        }
        EXPECT_EQ(app.IsOnline(), c.adapter ? 1 : 0);
        EXPECT_EQ(limiter.shown, c.shown);
        app.Disconnect();
    }
}
