// The simulator on its pseudo-terminal, and the program's port reading from it at the line's
// pace. Real time with generous bounds: every wait below ends as soon as the bytes are there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "FakeUiServices.h"
#include "LinkRig.h"
#include "PtySim.h"
#include "SimChain.h"
#include "link/FennickApp.h"
#include "link/Serial.h"
#include "link/Startup.h"
#include "platform/Settings.h"

namespace {

using Bytes = SimChain::Bytes;

// Reads `count` bytes from fd, each within 20 s.
Bytes ReadBytes(int fd, size_t count)
{
    Bytes got;
    while (got.size() < count) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 20000) <= 0)
            break;
        uint8_t buf[64];
        const ssize_t r = ::read(fd, buf, std::min(sizeof buf, count - got.size()));
        if (r <= 0)
            break;
        got.insert(got.end(), buf, buf + r);
    }
    return got;
}

// A program opens the terminal, probes the adapter, and closes it again; then another does
// the same. While one holds it, a report queued from another thread reaches it.
TEST(PtySim, AnswersEveryOpenAndSendsQueuedReports)
{
    SimChain chain;
    chain.SetController(0, true);
    PtySim sim(chain);
    ASSERT_TRUE(sim.Start());
    const Bytes probe{0x12, 0x34, 0x56, 0x78};
    const Bytes answer{(0x12 + 0x34 + 0x56 + 0x78) & 0x7F};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int fd = ::open(sim.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, probe.data(), probe.size()), 4);
        EXPECT_EQ(ReadBytes(fd, 1), answer);
        chain.QueueLimiterReport(0, 0x24, sim.NowMs());
        EXPECT_EQ(ReadBytes(fd, 3), (Bytes{0x80, 0x17, 0x24}));
        ::close(fd);
    }
    sim.Stop();
}

class TestUi : public FakeUiServices {
public:
    bool IsUiThread() const override { return std::this_thread::get_id() == m_ui; }

private:
    const std::thread::id m_ui = std::this_thread::get_id();
};

// Going online with the answers coming one byte at a time at 38400 baud, as an adapter
// delivers them: every message arrives whole, the speaker type lists among them.
TEST(PacedLine, GoingOnlineReadsEveryAnswer)
{
    SimChain chain;
    chain.SetController(0, true);
    chain.SetController(5, true);
    chain.SetSpeakerTypes(5, {"ALPHA", "BRAVO", "CHARLIE"});
    PtySim sim(chain);
    sim.SetBytePacing(true);
    ASSERT_TRUE(sim.Start());

    PtyClock clock;
    MemorySettings settings;
    TestUi ui;
    CFennickApp app(clock, settings, ui);
    CSerial serial(app, ui);
    serial.SetPortTable({sim.SlavePath()});
    app.SetSerialLink(&serial);
    app.InitDefaults();
    app.ResetContData();
    StartupScanPorts(app);
    serial.SetPort(1);
    app.Connect(1);

    EXPECT_EQ(app.GetNumPresentControllers(), 2);
    const char* const names[] = {"ALPHA", "BRAVO", "CHARLIE"};
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(app.GetContFilterName(5, k).rfind(names[k - 1], 0), 0u) << k;
    EXPECT_TRUE(ui.BoxTexts().empty());
    app.Disconnect();
    serial.Close();
    sim.Stop();
}

} // namespace
