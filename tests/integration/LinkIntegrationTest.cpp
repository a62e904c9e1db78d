// The link with all its threads against the simulated adapter and controllers: start-up,
// polling, line failures, a controller that leaves, Auto Setup, going online again and the
// adapter search. The rig's clock moves only when every thread waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <atomic>

#include "ChainRig.h"
#include "WireKinds.h"
#include "link/Startup.h"
#include "platform/StringTable.h"

using namespace wire;

namespace {

// The start-up's port scan and adapter search; online with the default "Online" setting.
void StartUp(ThreadedRig& rig)
{
    StartupScanPorts(rig.app);
    StartupConnect(rig.app);
}

} // namespace

TEST(LinkIntegration, StartUpFindsThePresentControllersAndPollsOnlyThem)
{
    ThreadedRig rig({0, 5, 31});
    rig.chain().SetSpeakerTypes(5, {"ALPHA", "BETA"});
    StartupScanPorts(rig.app);
    StartupConnect(rig.app);
    ASSERT_EQ(rig.app.IsOnline(), 1);
    EXPECT_EQ(rig.app.m_bShowPresentOnly, 1);
    EXPECT_EQ(rig.app.GetNumPresentControllers(), 3);
    EXPECT_EQ(rig.ui.WaitBoxes()[2], "Tarvon Dongle connected to port COM1.");

    // Probe, line check, presence one channel at a time, equalizer set-up from the top.
    std::vector<std::string> expected = ProbeAndLineCheck();
    for (int n = 0; n < 32; ++n)
        expected.push_back("A" + std::to_string(n));
    for (const char* p : {"P31", "P5", "P0"})
        expected.push_back(p);
    const auto kinds = KindsFromLastProbe(rig.chain());
    ASSERT_GE(kinds.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(kinds.begin(), kinds.begin() + expected.size()), expected);

    // List requests: present channels in order, numbers from 1 until the end answer (the
    // request after it may already be out).
    std::vector<std::string> lists(kinds.begin() + expected.size(), kinds.end());
    std::vector<std::string> lists0 = {"L0:1"}, lists5 = {"L5:1", "L5:2", "L5:3"},
                             lists31 = {"L31:1"};
    size_t at = 0;
    for (const auto* group : {&lists0, &lists5, &lists31}) {
        ASSERT_LE(at + group->size(), lists.size());
        EXPECT_TRUE(std::equal(group->begin(), group->end(), lists.begin() + at));
        at += group->size();
        const std::string& last = group->back();
        const std::string next = last.substr(0, last.find(':') + 1) +
                                 std::to_string(std::stoi(last.substr(last.find(':') + 1)) + 1);
        if (at < lists.size() && lists[at] == next)
            ++at;
    }
    EXPECT_EQ(at, lists.size());
    EXPECT_EQ(rig.app.GetContFilterName(5, 2).substr(0, 16), "BETA            ");

    // Polling: only present channels, one 500 ms slot per channel on the program's clock.
    rig.chain().ClearLog();
    LinkIdleWork(rig.app);
    ASSERT_TRUE(rig.RunUntil([&] {
        const auto k = KindsFromLastProbe(rig.chain());
        return std::find(k.begin(), k.end(), "poll31") != k.end();
    }));
    std::vector<std::pair<int64_t, int>> polls;
    for (const auto& entry : rig.chain().WireLog()) {
        if (entry.fromPc && Kind(entry.bytes).rfind("poll", 0) == 0)
            polls.emplace_back(entry.timeMs, entry.bytes[0] - 0xC0);
    }
    ASSERT_EQ(polls.size(), 3u);
    EXPECT_EQ(polls[0].second, 0);
    EXPECT_EQ(polls[1].second, 5);
    EXPECT_EQ(polls[2].second, 31);
    EXPECT_EQ(polls[1].first - polls[0].first, 5 * 500);
    EXPECT_EQ(polls[2].first - polls[1].first, 26 * 500);
    EXPECT_TRUE(rig.ui.Boxes().empty());
}

TEST(LinkIntegration, LineFailureFoundByTheScanThreadAsksAndYesGoesOfflineOnce)
{
    struct Case {
        const char* name;
        bool adapterGone;  // else the loop breaks
        bool uiGoesOfflineToo;
    } cases[] = {
        {"loop broken", false, false},
        {"loop broken, UI going offline meanwhile", false, true},
        {"adapter gone", true, false},
        {"adapter gone, UI going offline meanwhile", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadedRig rig({0});
        StartUp(rig);
        ASSERT_EQ(rig.app.IsOnline(), 1);
        const int closesOfTheSearch = rig.link.CloseCalls();
        std::atomic<bool> asked{false};
        std::atomic<bool> uiWasStopping{false};
        rig.ui.OnBox([&](const FakeUiServices::Box& box) {
            if (box.text != LOOP_QUESTION && box.text != RS232_QUESTION)
                return;
            rig.ui.QueueAnswer(IDYES);
            asked = true;
            // The answer comes only once the UI thread is inside its own going offline: it
            // has asked the scan thread (which shows this box) to stop and waits for it.
            if (c.uiGoesOfflineToo)
                uiWasStopping = rig.RunUntil([&] { return rig.app.m_LimTemp.m_bRun == 0; });
        });
        if (c.adapterGone)
            rig.chain().SetAdapterPresent(false);
        else
            rig.chain().SetLoopBroken(true);
        LinkIdleWork(rig.app);

        ASSERT_TRUE(rig.RunUntil([&] { return asked.load(); }));
        if (c.uiGoesOfflineToo)
            rig.app.GoOffline();
        ASSERT_TRUE(rig.RunUntil([&] { return rig.app.IsOnline() == 0; }));
        rig.app.StopScanThread();

        EXPECT_EQ(uiWasStopping, c.uiGoesOfflineToo);
        const std::string question = c.adapterGone ? RS232_QUESTION : LOOP_QUESTION;
        EXPECT_EQ(CountBoxes(rig.ui, question), 1);
        for (const auto& box : rig.ui.Boxes()) {
            if (box.text == question) {
                EXPECT_NE(box.thread, std::this_thread::get_id());
            }
        }
        EXPECT_EQ(rig.link.CloseCalls() - closesOfTheSearch, 1);
        EXPECT_EQ(rig.link.IsOpen(), 0);
        EXPECT_FALSE(rig.link.IsReceiving());
        EXPECT_EQ(rig.app.GetNumPresentControllers(), 0);
    }
}

TEST(LinkIntegration, PulledAdapterIsReportedByTheReceiveThreadThenAskedAboutOnce)
{
    ThreadedRig rig({0});
    StartUp(rig);
    ASSERT_EQ(rig.app.IsOnline(), 1);
    rig.ui.Clear();
    int32_t askedAt = 0;
    rig.ui.OnBox([&](const FakeUiServices::Box& box) {
        if (box.text == RS232_QUESTION) {
            askedAt = rig.clock.Now();
            rig.ui.QueueAnswer(IDYES);
        }
    });
    LinkIdleWork(rig.app);
    // Right after the poll of the only controller: its next poll is a whole cycle away.
    const int32_t pullAt = ClockAdd(rig.clock.Now(), 3000);
    bool polled = false;
    int32_t pulledAt = 0;
    rig.link.OnMessage([&](const CByteArray& m) {
        if (!polled && m.size() == 2 && m[1] == BEF_IS_ALIVE &&
            ClockReached(rig.clock.Now(), pullAt)) {
            polled = true;
            pulledAt = rig.clock.Now();
            rig.link.Unplug(1);
        }
    });

    ASSERT_TRUE(rig.RunUntil([&] { return rig.app.IsOnline() == 0; }));
    rig.app.StopScanThread();

    // The report of the vanished device comes from the port's receive thread, which ends;
    // the question follows at once, not at the next write.
    ASSERT_TRUE(polled);
    EXPECT_LT(ClockDiff(askedAt, pulledAt), 500) << "asked only at the next poll";
    const auto boxes = rig.ui.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Error code: " + std::to_string(EIO));
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONHAND);
    EXPECT_NE(boxes[0].thread, std::this_thread::get_id());
    EXPECT_EQ(rig.ui.Captions(), std::vector<std::string>{"Error receiving data !"});
    EXPECT_EQ(boxes[1].text, RS232_QUESTION);
    EXPECT_FALSE(rig.link.IsReceiving());
    EXPECT_EQ(rig.link.IsOpen(), 0);
}

TEST(LinkIntegration, ControllerThatLeavesTheLoopIsReportedRemovedAtItsNextPoll)
{
    ThreadedRig rig({0, 5});
    StartUp(rig);
    ASSERT_EQ(rig.app.GetNumPresentControllers(), 2);
    rig.chain().SetController(5, false);
    LinkIdleWork(rig.app);
    const std::string removed = "Controller 6 has probably been\nremoved from the configuration !";
    ASSERT_TRUE(rig.RunUntil([&] { return CountBoxes(rig.ui, removed) == 1; }));
    EXPECT_EQ(rig.app.IsContPresent(5), 0);
    EXPECT_EQ(rig.app.IsContPresent(0), 1);
    EXPECT_EQ(rig.app.IsOnline(), 1);
}

TEST(LinkIntegration, AutoSetupSucceedsOrReportsAMissingTokenOrReply)
{
    struct Case {
        const char* name;
        bool loopBroken;  // the token does not come back
        bool reply;
        bool success;
    } cases[] = {
        {"success", false, true, true},
        {"token lost", true, true, false},
        {"no reply", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadedRig rig({2, 7});
        StartUp(rig);
        ASSERT_EQ(rig.app.IsOnline(), 1);
        rig.chain().ClearLog();
        rig.chain().SetLoopBroken(c.loopBroken);
        rig.chain().SetAutoSetupReply(c.reply);

        rig.app.OnAutoSetup();

        const auto kinds = KindsFromLastProbe(rig.chain());
        const auto alive = std::count_if(kinds.begin(), kinds.end(),
                                         [](const std::string& k) { return k[0] == 'A'; });
        EXPECT_EQ(alive, c.success ? 32 : 0);
        EXPECT_EQ(CountBoxes(rig.ui, "Auto Setup of controller channels failed !"),
                  c.success ? 0 : 1);
        // A failure runs the line check (one round of ten FD): the broken loop is flagged for
        // the next report.
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "FD"), c.success ? 0 : 10);
        EXPECT_EQ(rig.app.m_bLoopError, c.loopBroken ? 1 : 0);
        EXPECT_EQ(rig.app.m_bPolling, 1);
        EXPECT_EQ(rig.app.m_bAckCheck, 1);
        EXPECT_EQ(rig.app.GetNumPresentControllers(), 2);
    }
}

TEST(LinkIntegration, OnlineAgainWithoutRescanSendsNothingAndShowsNoController)
{
    ThreadedRig rig({0, 5});
    StartUp(rig);
    ASSERT_EQ(rig.app.GetNumPresentControllers(), 2);
    rig.app.GoOnline();  // offline
    ASSERT_EQ(rig.app.IsOnline(), 0);
    rig.chain().ClearLog();

    rig.app.GoOnline();  // online again: probe and line check, no configuration update

    EXPECT_EQ(rig.app.IsOnline(), 1);
    EXPECT_EQ(rig.app.GetNumPresentControllers(), 0);
    EXPECT_EQ(KindsFromLastProbe(rig.chain()), ProbeAndLineCheck());
    EXPECT_EQ(rig.app.GetNumControllers(), 0);
}

TEST(LinkIntegration, AdapterSearchOverThePortTable)
{
    struct Case {
        const char* name;
        int ports;
        std::vector<int> held;  // held by another program: not listed
        int adapterOn;          // 0: nowhere
        int expectPort;
        std::string expectWaitBox;
    } cases[] = {
        {"port without adapter", 1, {}, 0, 0, LoadStringId(61237)},
        {"adapter on the first port", 2, {}, 1, 1, "Tarvon Dongle connected to port COM1."},
        {"adapter on the second port", 2, {}, 2, 2, "Tarvon Dongle connected to port COM2."},
        {"adapter on a held port", 2, {2}, 2, 0, LoadStringId(61237)},
        {"first port held", 3, {1}, 3, 3, "Tarvon Dongle connected to port COM3."},
        {"no port at all", 0, {}, 0, 0, LoadStringId(61237)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadedRig rig({}, c.ports);
        for (int com = 1; com <= c.ports; ++com)
            rig.chains[static_cast<size_t>(com - 1)]->SetAdapterPresent(com == c.adapterOn);
        for (int com : c.held)
            rig.link.SetHeld(com, true);
        StartUp(rig);

        EXPECT_EQ(rig.link.GetPort(), c.expectPort);
        EXPECT_EQ(rig.ui.WaitBoxes().at(2), c.expectWaitBox);
        EXPECT_EQ(rig.app.IsOnline(), c.expectPort != 0);
        EXPECT_EQ(rig.app.GetNumControllers(), c.expectPort ? 0 : 32);
        EXPECT_EQ(CountBoxes(rig.ui, LoadStringId(61235)), static_cast<size_t>(c.ports) == c.held.size() ? 1 : 0);
        // Each listed port before the adapter's gets the four probe bytes and nothing else; a
        // held port and the ports after the adapter's get nothing.
        for (int com = 1; com <= c.ports; ++com) {
            SCOPED_TRACE(com);
            const auto received = rig.chains[static_cast<size_t>(com - 1)]->Received();
            const bool held = std::count(c.held.begin(), c.held.end(), com) != 0;
            if (held || (c.adapterOn != 0 && com > c.adapterOn)) {
                EXPECT_TRUE(received.empty());
            } else if (com != c.adapterOn) {
                ASSERT_EQ(received.size(), 1u);
                EXPECT_EQ(received[0].size(), 4u);
            }
        }
    }
}

TEST(LinkIntegration, AdapterQuietAtGoingOnlineIsFoundAgainOnItsOwnPort)
{
    ThreadedRig rig({0, 5}, 2);  // the adapter on COM2, nothing on COM1
    rig.chains[0]->SetAdapterPresent(false);
    StartUp(rig);
    ASSERT_EQ(rig.app.IsOnline(), 1);
    rig.app.GoOnline();  // offline
    rig.chain().SetAdapterPresent(false);

    rig.app.GoOnline();  // the probe gets no answer
    EXPECT_EQ(rig.app.IsOnline(), 0);
    EXPECT_EQ(rig.link.IsOpen(), 0);
    EXPECT_FALSE(OnlineCommandState(rig.app).enabled);

    rig.chain().SetAdapterPresent(true);
    rig.ui.Clear();
    RescanDongle(rig.app);
    EXPECT_EQ(rig.link.GetPortCount(), 2);
    EXPECT_EQ(rig.link.GetPort(), 2);
    EXPECT_EQ(rig.ui.WaitBoxes().back(), "Tarvon Dongle connected to port COM2.");
    ASSERT_TRUE(OnlineCommandState(rig.app).enabled);

    rig.app.GoOnline();  // the configuration is not current after the search: it is updated
    EXPECT_EQ(rig.app.IsOnline(), 1);
    EXPECT_EQ(rig.app.GetNumPresentControllers(), 2);
}

TEST(LinkIntegration, ConfigurationUpdateTakesTheLimiterStateFromAliveAdvanced)
{
    ThreadedRig rig({0, 5});
    rig.chain().SetLimiterByte(5, 0x24);  // peak band 2 and temperature band 2
    StartUp(rig);
    ASSERT_EQ(rig.app.GetNumPresentControllers(), 2);
    for (int band = 0; band < 3; ++band) {
        SCOPED_TRACE(band);
        EXPECT_EQ(rig.app.GetPeak(5, band), band == 2 ? 0x04 : 0);
        EXPECT_EQ(rig.app.GetTemp(5, band), band == 2 ? 0x20 : 0);
        EXPECT_EQ(rig.app.GetPeak(0, band), 0);
        EXPECT_EQ(rig.app.GetTemp(0, band), 0);
    }

    rig.chain().SetLimiterByte(5, 0x00);
    rig.app.ContKonfigAktual();
    for (int band = 0; band < 3; ++band) {
        EXPECT_EQ(rig.app.GetPeak(5, band), 0) << band;
        EXPECT_EQ(rig.app.GetTemp(5, band), 0) << band;
    }
}
