// The program's serial port on real pseudo-terminals at real time: the port table with its
// exclusive opens, the adapter search, the receive thread's decoding, and an unplugged
// adapter's hang-up. The bounds are generous; the link's own windows (1000 ms for the probe
// answer) are many times what a busy machine needs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include <poll.h>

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

// A port that another program holds is named in a box that waits for the user, at start-up
// and by Rescan Dongle: the user learns why no adapter answered. Without another port it is
// the box that says there is none; beside a port without adapter, a box of its own after the
// edit mode's wait box.
TEST(LinkOverPty, AdapterSearchOverThePortTable)
{
    const std::string refusedTitle = "These serial ports could not be opened:";
    struct Case {
        const char* name;
        int ports;
        bool adapterOnLast;
        bool firstHeld;  // another program holds the first port
        int expectPort;
        std::string expectWaitBox;
    } cases[] = {
        {"port without adapter", 1, false, false, 0, LoadStringId(61237)},
        {"adapter on the second port", 2, true, false, 2, "Tarvon Dongle connected to port COM2."},
        {"no port at all", 0, false, false, 0, LoadStringId(61237)},
        {"the only port in use", 1, true, true, 0, LoadStringId(61237)},
        {"a port in use beside one without adapter", 2, false, true, 0, LoadStringId(61237)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig({}, c.ports);
        for (auto& chain : rig.chains)
            chain->SetAdapterPresent(false);
        if (c.adapterOnLast)
            rig.chain().SetAdapterPresent(true);
        int holder = -1;
        std::string held;
        if (c.firstHeld) {
            const std::string path = rig.sims[0]->SlavePath();
            holder = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(holder, 0);
            ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
            held = path + ": in use";
        }
        const int listed = c.ports - (c.firstHeld ? 1 : 0);
        // What the user must answer about the ports, beside the wait boxes.
        std::vector<std::string> expectBoxes;
        if (listed == 0)
            expectBoxes.push_back(LoadStringId(61235) + (held.empty() ? "" : "\n\n" + held));
        else if (!held.empty())
            expectBoxes.push_back(refusedTitle + "\n" + held);
        StartUp(rig);

        EXPECT_EQ(rig.serial.GetPort(), c.expectPort);
        EXPECT_EQ(rig.ui.WaitBoxes().at(2), c.expectWaitBox);
        EXPECT_EQ(rig.ui.BoxTexts(), expectBoxes);
        EXPECT_EQ(rig.app.IsOnline(), c.expectPort != 0);
        EXPECT_EQ(rig.app.GetNumControllers(), c.expectPort ? 0 : 32);
        if (c.firstHeld) {
            EXPECT_TRUE(rig.chains[0]->Received().empty());  // never opened
            rig.ui.Clear();
            RescanDongle(rig.app);
            EXPECT_EQ(rig.ui.WaitBoxes().back(), c.expectWaitBox);
            EXPECT_EQ(rig.ui.BoxTexts(), expectBoxes);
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

namespace {

// A folder of the test's own, removed with everything in it.
struct TempFolder {
    TempFolder()
    {
        char name[] = "/tmp/fennick-replug-XXXXXX";
        EXPECT_NE(::mkdtemp(name), nullptr);
        root = name;
    }
    ~TempFolder() { std::filesystem::remove_all(root); }
    std::string operator/(const std::string& name) const { return root + "/" + name; }
    std::string root;
};

// `path` made a symbolic link to `target` in one step, as a simulator's --link makes it.
void LinkTo(const std::string& path, const std::string& target)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string next = path + ".new";
    ASSERT_EQ(::symlink(target.c_str(), next.c_str()), 0);
    ASSERT_EQ(::rename(next.c_str(), path.c_str()), 0);
}

// The process's descriptors of the device `path`, also once its node is removed.
int DescriptorsOf(const std::string& path)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        count += !ec && (target == path || target == path + " (deleted)");
    }
    return count;
}

} // namespace

// The simulator, the port's name a link to its terminal, is killed while online and No is
// answered; the program takes it back only when a name on the way to the device is made
// again, never for a terminal whose number comes back under the link left behind.
TEST(LinkOverPty, ALostSimulatorIsTakenBackWhenANameOnItsWayIsMadeAgain)
{
    struct Case {
        const char* name;
        std::string port;  // under the folder
        std::string link;  // the link to the terminal, under the folder
        const char* loss;  // removed with the device, as udev does ("": nothing)
        bool numberBack;   // first another terminal gets the lost one's number
    };
    const Case cases[] = {
        {"its link replaced in its folder", "com1", "com1", "", false},
        {"a user's link into another folder, made again there", "home/zelvar",
         "dev/serial/by-id/sim", "dev/serial", false},
        {"the terminal's number back under the link left behind", "com1", "com1", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig({0, 5});
        TempFolder f;
        const std::string port = f / c.port;
        LinkTo(f / c.link, rig.sim().SlavePath());
        if (c.port != c.link)
            LinkTo(port, f / c.link);
        rig.serial.SetPortTable({port});
        StartUp(rig);
        ASSERT_EQ(rig.app.IsOnline(), 1);
        LinkIdleWork(rig.app);  // the scan thread, which asks the question (No)

        const std::string lost = rig.sim().SlavePath();
        rig.sim().Stop();
        if (*c.loss)
            std::filesystem::remove_all(f / c.loss);
        ASSERT_TRUE(Eventually([&] { return rig.app.PortConnection().State() == PortState::KEPT; }));
        EXPECT_EQ(CountBoxes(rig.ui, RS232_QUESTION), 1);
        EXPECT_EQ(rig.app.IsOnline(), 1);
        EXPECT_EQ(DescriptorsOf(lost), 0);  // the lost device's descriptor is closed

        if (c.numberBack) {
            // Other programs' terminals until one has the lost number, and something
            // happens beside the link: nothing is opened.
            SimChain other;
            std::vector<std::unique_ptr<PtySim>> terminals;
            for (int i = 0; i < 32; ++i) {
                terminals.push_back(std::make_unique<PtySim>(other));
                ASSERT_TRUE(terminals.back()->Start());
                if (terminals.back()->SlavePath() == lost)
                    break;
            }
            // Where another program took the number first, the case shows less.
            if (terminals.back()->SlavePath() != lost)
                std::printf("the lost terminal's number %s did not come back\n", lost.c_str());
            LinkTo(f / "com2", terminals.back()->SlavePath());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(rig.app.PortConnection().State(), PortState::KEPT);
            EXPECT_TRUE(other.Received().empty());
        }

        rig.sims.push_back(std::make_unique<PtySim>(rig.chain()));
        ASSERT_TRUE(rig.sim().Start());
        LinkTo(f / c.link, rig.sim().SlavePath());
        ASSERT_TRUE(Eventually([&] { return rig.app.PortConnection().State() == PortState::BACK; }));
        rig.app.PortConnection().TakeBack();  // the idle turn the return asked for

        EXPECT_EQ(rig.app.IsOnline(), 1);
        EXPECT_EQ(rig.app.PortConnection().State(), PortState::OPEN);
        EXPECT_EQ(rig.app.GetNumPresentControllers(), 2);
        EXPECT_EQ(CountBoxes(rig.ui, RS232_QUESTION), 1);
        rig.app.StopScanThread();
        rig.serial.Close();
    }
}

// The terminal with modem lines that the adapter is pulled from while its DTR line is low.
class PulledAtDtr : public ISerialDevice {
public:
    explicit PulledAtDtr(PtySim& sim) : m_Sim(sim) {}
    long WriteSome(int fd, const uint8_t* buf, uint32_t count) override
    {
        return static_cast<long>(::write(fd, buf, count));
    }
    void WaitWritable(int fd, int32_t ms) override
    {
        pollfd pfd{fd, POLLOUT, 0};
        ::poll(&pfd, 1, ms);
    }
    bool SetDtr(int, bool on) override
    {
        if (!on && armed && !m_bPulled) {
            m_bPulled = true;
            m_Sim.Stop();
        }
        return true;
    }
    bool armed = false;

private:
    PtySim& m_Sim;
    bool m_bPulled = false;
};

TEST(LinkOverPty, ALossDuringTheDtrPulseIsReportedAndAskedAboutAsAnyOther)
{
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDNO ? "No" : "Yes");
        LinkRig rig({0});
        PulledAtDtr device(rig.sim());
        rig.serial.SetDevice(device);
        rig.settings.SetInt(SETTINGS_SECTION, "Online", 0);
        StartUp(rig);  // the adapter found, offline as the setting says
        ASSERT_EQ(rig.app.IsDongleFound(), 1);
        ASSERT_EQ(rig.app.IsOnline(), 0);
        rig.ui.Clear();
        rig.ui.OnBox([&](const FakeUiServices::Box& box) {
            if (box.text == RS232_QUESTION)
                rig.ui.QueueAnswer(answer);
        });

        device.armed = true;
        rig.app.GoOnline();  // Options > Online: pulled while the port opens

        EXPECT_EQ(rig.ui.Captions(), std::vector<std::string>{"Error receiving data !"});
        EXPECT_EQ(CountBoxes(rig.ui, RS232_QUESTION), 1);
        EXPECT_EQ(rig.ui.BoxTexts().size(), 2u);  // the report and the question, nothing else
        EXPECT_TRUE(rig.ui.WaitBoxes().empty());  // no edit mode, no update
        if (answer == IDNO) {
            EXPECT_EQ(rig.app.IsOnline(), 1);
            EXPECT_EQ(rig.app.PortConnection().State(), PortState::KEPT);
            EXPECT_EQ(rig.app.IsDongleFound(), 1);
        } else {
            EXPECT_EQ(rig.app.IsOnline(), 0);
            EXPECT_EQ(rig.serial.IsOpen(), 0);
        }
        rig.serial.Close();
    }
}
