// The link over a real pseudo-terminal with the simulated adapter and controllers: start-up,
// the adapter search, polling, line failures, a controller that leaves and an unplugged port.
#include <gtest/gtest.h>

#include <algorithm>

#include "LinkRig.h"
#include "link/Startup.h"
#include "platform/StringTable.h"

namespace {

using Bytes = SimChain::Bytes;

// "probe", "FD", "FB", "A<n>" IS_ALIVE_ADVANCED, "P<n>" INIT_PEQ, "L<n>:<k>" list request,
// "poll<n>" BEF_IS_ALIVE, "?" anything else.
std::string Kind(const Bytes& m)
{
    if (m.size() == 4)
        return "probe";
    if (m.size() == 1)
        return m[0] == 0xFD ? "FD" : m[0] == 0xFB ? "FB" : "?";
    if (m[0] == 0xF0 && m.size() > 2) {
        if (m[2] == 0x0B)
            return "A" + std::to_string(m[1]);
        if (m[2] == 0x0E)
            return "P" + std::to_string(m[1]);
    }
    if (m.size() == 3 && m[0] >= 0x80 && m[0] < 0xA0 && m[1] == 0x15)
        return "L" + std::to_string(m[0] - 0x80) + ":" + std::to_string(m[2]);
    if (m.size() == 2 && m[0] >= 0xC0 && m[0] < 0xE0 && m[1] == 0x14)
        return "poll" + std::to_string(m[0] - 0xC0);
    return "?";
}

std::vector<std::string> KindsFromLastProbe(const SimChain& chain)
{
    const auto received = chain.Received();
    size_t from = 0;
    for (size_t i = 0; i < received.size(); ++i) {
        if (received[i].size() == 4)
            from = i;
    }
    std::vector<std::string> kinds;
    for (size_t i = from; i < received.size(); ++i)
        kinds.push_back(Kind(received[i]));
    return kinds;
}

std::vector<std::string> Repeat(const std::string& kind, int count)
{
    return std::vector<std::string>(static_cast<size_t>(count), kind);
}

int CountBoxes(const FakeUiServices& ui, const std::string& text)
{
    const auto texts = ui.BoxTexts();
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

// The start-up's port scan and adapter search; online with the default "Online" setting.
void StartUp(LinkRig& rig)
{
    StartupScanPorts(rig.app);
    StartupConnect(rig.app);
}

const std::string LOOP_QUESTION =
    "MIDI-Loop open !\nNo data transfer possible.\n\nChange to offline mode ?";
const std::string RS232_QUESTION =
    "Please check connections to dongle !\nNo data transfer possible.\n\nChange to offline mode ?";

TEST(LinkIntegration, StartUpFindsThePresentControllersAndPollsOnlyThem)
{
    LinkRig rig({0, 5, 31});
    rig.chain().SetSpeakerTypes(5, {"ALPHA", "BETA"});
    StartupScanPorts(rig.app);
    StartupConnect(rig.app);
    ASSERT_EQ(rig.app.IsOnline(), 1);
    EXPECT_EQ(rig.app.m_bShowPresentOnly, 1);
    EXPECT_EQ(rig.app.GetNumPresentControllers(), 3);
    EXPECT_EQ(rig.ui.WaitBoxes()[2], "Tarvon Dongle connected to port COM1.");

    // Probe, line check, presence one channel at a time, equalizer set-up from the top.
    std::vector<std::string> expected{"probe"};
    for (const auto& part : {Repeat("FD", 10), Repeat("FB", 10)})
        expected.insert(expected.end(), part.begin(), part.end());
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

    // Polling: only present channels, each slot at least 500 ms on the program's clock.
    rig.chain().ClearLog();
    LinkIdleWork(rig.app);
    ASSERT_TRUE(Eventually([&] {
        const auto k = KindsFromLastProbe(rig.chain());
        return std::find(k.begin(), k.end(), "poll31") != k.end();
    }));
    std::vector<std::pair<int64_t, int>> polls;
    for (const auto& entry : rig.chain().WireLog()) {
        if (entry.fromPc && Kind(entry.bytes).rfind("poll", 0) == 0)
            polls.emplace_back(entry.timeMs, entry.bytes[0] - 0xC0);
    }
    ASSERT_GE(polls.size(), 3u);
    EXPECT_EQ(polls[0].second, 0);
    EXPECT_EQ(polls[1].second, 5);
    EXPECT_EQ(polls[2].second, 31);
    const int64_t slotRealMs = 500 / ScaledClock::SCALE;
    EXPECT_GE(polls[1].first - polls[0].first, 5 * slotRealMs - 2);
    EXPECT_GE(polls[2].first - polls[1].first, 26 * slotRealMs - 2);
    EXPECT_TRUE(rig.ui.Boxes().empty());
}

TEST(LinkIntegration, AdapterSearchOverThePortTable)
{
    struct Case {
        const char* name;
        int ports;
        bool adapterOnLast;
        int expectPort;
        std::string expectWaitBox;
    } cases[] = {
        {"port without adapter", 1, false, 0, LoadStringId(61237)},
        {"adapter on the second port", 2, true, 2, "Tarvon Dongle connected to port COM2."},
        {"no port at all", 0, false, 0, LoadStringId(61237)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig({}, c.ports);
        for (auto& chain : rig.chains)
            chain->SetAdapterPresent(false);
        if (c.adapterOnLast)
            rig.chain().SetAdapterPresent(true);
        StartupScanPorts(rig.app);
        StartupConnect(rig.app);

        EXPECT_EQ(rig.serial.GetPort(), c.expectPort);
        EXPECT_EQ(rig.ui.WaitBoxes().at(2), c.expectWaitBox);
        EXPECT_EQ(rig.app.IsOnline(), c.expectPort != 0);
        EXPECT_EQ(rig.app.GetNumControllers(), c.expectPort ? 0 : 32);
        EXPECT_EQ(CountBoxes(rig.ui, LoadStringId(61235)), c.ports == 0 ? 1 : 0);
        if (c.ports > 0) {
            // A port without adapter gets the four probe bytes and nothing else.
            const auto first = rig.chains[0]->Received();
            if (!c.adapterOnLast || c.ports > 1) {
                ASSERT_EQ(first.size(), 1u);
                EXPECT_EQ(first[0].size(), 4u);
            }
        }
    }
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
        LinkRig rig({0});
        StartUp(rig);
        ASSERT_EQ(rig.app.IsOnline(), 1);
        std::atomic<bool> asked{false};
        rig.ui.OnBox([&](const FakeUiServices::Box& box) {
            if (box.text != LOOP_QUESTION && box.text != RS232_QUESTION)
                return;
            rig.ui.QueueAnswer(IDYES);
            asked = true;
            if (c.uiGoesOfflineToo)  // the UI thread is inside its own going offline now
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
        });
        if (c.adapterGone)
            rig.chain().SetAdapterPresent(false);
        else
            rig.chain().SetLoopBroken(true);
        LinkIdleWork(rig.app);

        ASSERT_TRUE(Eventually([&] { return asked.load(); }));
        if (c.uiGoesOfflineToo)
            rig.app.GoOffline();
        ASSERT_TRUE(Eventually([&] { return rig.app.IsOnline() == 0; }));
        rig.app.StopScanThread();

        const auto boxes = rig.ui.Boxes();
        const std::string question = c.adapterGone ? RS232_QUESTION : LOOP_QUESTION;
        EXPECT_EQ(CountBoxes(rig.ui, question), 1);
        for (const auto& box : boxes) {
            if (box.text == question) {
                EXPECT_NE(box.thread, std::this_thread::get_id());
            }
        }
        EXPECT_EQ(rig.link.m_nCloses, 1);
        EXPECT_EQ(rig.serial.IsOpen(), 0);
        EXPECT_FALSE(rig.serial.IsThreadRunning());
        EXPECT_EQ(rig.app.GetNumPresentControllers(), 0);
    }
}

TEST(LinkIntegration, ControllerThatLeavesTheLoopIsReportedRemovedAtItsNextPoll)
{
    LinkRig rig({0, 5});
    StartUp(rig);
    ASSERT_EQ(rig.app.GetNumPresentControllers(), 2);
    rig.chain().SetController(5, false);
    LinkIdleWork(rig.app);
    const std::string removed = "Controller 6 has probably been\nremoved from the configuration !";
    ASSERT_TRUE(Eventually([&] { return CountBoxes(rig.ui, removed) == 1; }));
    EXPECT_EQ(rig.app.IsContPresent(5), 0);
    EXPECT_EQ(rig.app.IsContPresent(0), 1);
    EXPECT_EQ(rig.app.IsOnline(), 1);
}

TEST(LinkIntegration, UnpluggedAdapterIsReportedOnceThenTheLineQuestionTakesItOffline)
{
    LinkRig rig({0});
    StartUp(rig);
    ASSERT_EQ(rig.app.IsOnline(), 1);
    rig.ui.OnBox([&](const FakeUiServices::Box& box) {
        if (box.text == RS232_QUESTION)
            rig.ui.QueueAnswer(IDYES);
    });
    LinkIdleWork(rig.app);

    rig.sim().Stop();
    ASSERT_TRUE(Eventually([&] { return !rig.serial.IsThreadRunning(); }));
    ASSERT_TRUE(Eventually([&] { return rig.app.IsOnline() == 0; }));
    rig.app.StopScanThread();

    EXPECT_EQ(rig.ui.Captions(), std::vector<std::string>{"Error receiving data !"});
    EXPECT_EQ(CountBoxes(rig.ui, RS232_QUESTION), 1);
    EXPECT_EQ(rig.link.m_nCloses, 1);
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
        LinkRig rig({2, 7});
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
        // A failure runs the line check (one round of ten FD, more when a loaded machine
        // delays the echo past the scaled time-out): the broken loop is flagged for the
        // next report.
        const auto fd = std::count(kinds.begin(), kinds.end(), "FD");
        if (c.success)
            EXPECT_EQ(fd, 0);
        else
            EXPECT_TRUE(fd >= 10 && fd % 10 == 0) << fd;
        EXPECT_EQ(rig.app.m_bLoopError, c.loopBroken ? 1 : 0);
        EXPECT_EQ(rig.app.m_bPolling, 1);
        EXPECT_EQ(rig.app.m_bAckCheck, 1);
        EXPECT_EQ(rig.app.GetNumPresentControllers(), 2);
    }
}

TEST(LinkIntegration, OnlineAgainWithoutRescanSendsNothingAndShowsNoController)
{
    LinkRig rig({0, 5});
    StartUp(rig);
    ASSERT_EQ(rig.app.GetNumPresentControllers(), 2);
    rig.app.GoOnline();  // offline
    ASSERT_EQ(rig.app.IsOnline(), 0);
    rig.chain().ClearLog();

    rig.app.GoOnline();  // online again: probe and line check, no configuration update

    EXPECT_EQ(rig.app.IsOnline(), 1);
    EXPECT_EQ(rig.app.GetNumPresentControllers(), 0);
    std::vector<std::string> expected{"probe"};
    for (const auto& part : {Repeat("FD", 10), Repeat("FB", 10)})
        expected.insert(expected.end(), part.begin(), part.end());
    // The last test bytes may still be on their way to the simulator when GoOnline returns.
    Eventually([&] { return KindsFromLastProbe(rig.chain()).size() >= expected.size(); }, 5);
    EXPECT_EQ(KindsFromLastProbe(rig.chain()), expected);
    EXPECT_EQ(rig.app.GetNumControllers(), 0);
}

TEST(LinkIntegration, AdapterQuietAtGoingOnlineIsFoundAgainOnItsOwnPort)
{
    LinkRig rig({0, 5}, 2);  // the adapter on COM2, nothing on COM1
    rig.chains[0]->SetAdapterPresent(false);
    StartUp(rig);
    ASSERT_EQ(rig.app.IsOnline(), 1);
    rig.app.GoOnline();  // offline
    rig.chain().SetAdapterPresent(false);

    rig.app.GoOnline();  // the probe gets no answer
    EXPECT_EQ(rig.app.IsOnline(), 0);
    EXPECT_EQ(rig.serial.IsOpen(), 0);
    EXPECT_FALSE(OnlineCommandState(rig.app).enabled);

    rig.chain().SetAdapterPresent(true);
    rig.ui.Clear();
    RescanDongle(rig.app);
    EXPECT_EQ(rig.serial.GetPortCount(), 2);
    EXPECT_EQ(rig.serial.GetPort(), 2);
    EXPECT_EQ(rig.ui.WaitBoxes().back(), "Tarvon Dongle connected to port COM2.");
    ASSERT_TRUE(OnlineCommandState(rig.app).enabled);

    rig.app.GoOnline();  // the configuration is not current after the search: it is updated
    EXPECT_EQ(rig.app.IsOnline(), 1);
    EXPECT_EQ(rig.app.GetNumPresentControllers(), 2);
}

TEST(LinkIntegration, ConfigurationUpdateTakesTheLimiterStateFromAliveAdvanced)
{
    LinkRig rig({0, 5});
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

} // namespace
