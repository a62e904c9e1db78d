// The program's serial port on real pseudo-terminals at real time: the port table with its
// exclusive opens, the adapter search, the receive thread's decoding, and an unplugged
// adapter's hang-up. The bounds are generous; the link's own windows (1000 ms for the probe
// answer) are many times what a busy machine needs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "LinkRig.h"
#include "WireKinds.h"
#include "link/Startup.h"
#include "platform/StringTable.h"

using namespace wire;

namespace {

// The start-up's port scan and adapter search; online with the default "Online" setting.
void StartUp(LinkRig& rig)
{
    StartupScanPorts(rig.app);
    StartupConnect(rig.app);
}

} // namespace

TEST(LinkOverPty, StartUpFindsThePresentControllers)
{
    LinkRig rig({0, 5});
    rig.chain().SetSpeakerTypes(5, {"ALPHA", "BETA"});
    StartUp(rig);
    ASSERT_EQ(rig.app.IsOnline(), 1);
    EXPECT_EQ(rig.app.GetNumPresentControllers(), 2);
    EXPECT_EQ(rig.app.IsContPresent(5), 1);
    EXPECT_EQ(rig.app.GetContFilterName(5, 2).substr(0, 16), "BETA            ");
    EXPECT_TRUE(rig.ui.Boxes().empty());
}

// A port that another program holds is named after the edit mode's text, at start-up and
// by Rescan Dongle: the user learns why no adapter answered.
TEST(LinkOverPty, AdapterSearchOverThePortTable)
{
    struct Case {
        const char* name;
        int ports;
        bool adapterOnLast;
        bool firstHeld;  // another program holds the first port
        int expectPort;
        std::string expectWaitBox;  // with a held port, its line follows
    } cases[] = {
        {"port without adapter", 1, false, false, 0, LoadStringId(61237)},
        {"adapter on the second port", 2, true, false, 2, "Tarvon Dongle connected to port COM2."},
        {"no port at all", 0, false, false, 0, LoadStringId(61237)},
        {"the only port in use", 1, true, true, 0, LoadStringId(61237)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig({}, c.ports);
        for (auto& chain : rig.chains)
            chain->SetAdapterPresent(false);
        if (c.adapterOnLast)
            rig.chain().SetAdapterPresent(true);
        std::string expectWaitBox = c.expectWaitBox;
        int holder = -1;
        if (c.firstHeld) {
            const std::string path = rig.sims[0]->SlavePath();
            holder = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(holder, 0);
            ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
            expectWaitBox += "\n" + path + ": in use";
        }
        StartUp(rig);

        EXPECT_EQ(rig.serial.GetPort(), c.expectPort);
        EXPECT_EQ(rig.ui.WaitBoxes().at(2), expectWaitBox);
        EXPECT_EQ(rig.app.IsOnline(), c.expectPort != 0);
        EXPECT_EQ(rig.app.GetNumControllers(), c.expectPort ? 0 : 32);
        const int listed = c.ports - (c.firstHeld ? 1 : 0);
        EXPECT_EQ(CountBoxes(rig.ui, LoadStringId(61235)), listed == 0 ? 1 : 0);
        if (c.firstHeld) {
            EXPECT_TRUE(rig.chains[0]->Received().empty());  // never opened
            rig.ui.Clear();
            RescanDongle(rig.app);
            EXPECT_EQ(rig.ui.WaitBoxes().back(), expectWaitBox);
            ::close(holder);
        } else if (c.ports > 0) {
            // A port without adapter gets the four probe bytes and nothing else.
            const auto first = rig.chains[0]->Received();
            if (!c.adapterOnLast || c.ports > 1) {
                ASSERT_EQ(first.size(), 1u);
                EXPECT_EQ(first[0].size(), 4u);
            }
        }
    }
}

TEST(LinkOverPty, UnpluggedAdapterIsReportedOnceThenTheLineQuestionTakesItOffline)
{
    LinkRig rig({0});
    StartUp(rig);
    ASSERT_EQ(rig.app.IsOnline(), 1);
    const int closesOfTheSearch = rig.link.m_nCloses;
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
    EXPECT_EQ(rig.link.m_nCloses - closesOfTheSearch, 1);
}

TEST(LinkOverPty, SimulatorStartedAgainUnderItsNameIsTakenBackAfterNo)
{
    // The port's name is a symbolic link to the simulator's terminal, as --link makes it.
    LinkRig rig({0, 5});
    char folder[] = "/tmp/fennick-replug-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string name = std::string(folder) + "/com1";
    auto link = [&](PtySim& sim) {
        const std::string next = name + ".new";
        ASSERT_EQ(::symlink(sim.SlavePath().c_str(), next.c_str()), 0);
        ASSERT_EQ(::rename(next.c_str(), name.c_str()), 0);
    };
    link(rig.sim());
    rig.serial.SetPortTable({name});
    StartUp(rig);
    ASSERT_EQ(rig.app.IsOnline(), 1);
    LinkIdleWork(rig.app);  // the scan thread, which asks the question (No)

    rig.sim().Stop();
    ASSERT_TRUE(Eventually([&] { return rig.app.m_PortLife.State() == PortState::KEPT; }));
    EXPECT_EQ(CountBoxes(rig.ui, RS232_QUESTION), 1);
    EXPECT_EQ(rig.app.IsOnline(), 1);

    rig.sims.push_back(std::make_unique<PtySim>(rig.chain()));
    ASSERT_TRUE(rig.sim().Start());
    link(rig.sim());
    ASSERT_TRUE(Eventually([&] { return rig.app.m_PortLife.State() == PortState::BACK; }));
    rig.app.TakePortBack();  // the idle turn the return asked for

    EXPECT_EQ(rig.app.IsOnline(), 1);
    EXPECT_EQ(rig.app.m_PortLife.State(), PortState::OPEN);
    EXPECT_EQ(rig.app.GetNumPresentControllers(), 2);
    EXPECT_EQ(CountBoxes(rig.ui, RS232_QUESTION), 1);
    rig.app.StopScanThread();
    rig.serial.Close();
    ::unlink(name.c_str());
    ::rmdir(folder);
}
