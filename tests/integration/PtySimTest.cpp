// The program's port reading from the simulator's pseudo-terminal at the line's pace. Real
// time: every wait ends as soon as the bytes are there.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "FakeUiServices.h"
#include "PtySim.h"
#include "SimChain.h"
#include "link/FennickApp.h"
#include "link/Serial.h"
#include "link/Startup.h"
#include "platform/Settings.h"

namespace {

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

    SystemClock clock;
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
