#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "FakeClock.h"
#include "FakeUiServices.h"
#include "link/FennickApp.h"
#include "link/Serial.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"

namespace {

// A pseudo-terminal pair; the slave path stands for a serial device.
struct Pty {
    Pty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::grantpt(master);
        ::unlockpt(master);
        char name[128];
        ::ptsname_r(master, name, sizeof name);
        slave = name;
    }
    ~Pty() { CloseMaster(); }
    void CloseMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    int master = -1;
    std::string slave;
};

// Waits (bounded) for a condition that another thread brings about.
template <class Pred>
bool Eventually(Pred pred)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class SerialTest : public ::testing::Test {
protected:
    SerialTest() : app(clock, settings, ui), serial(app, ui)
    {
        app.SetSerialLink(&serial);
        app.InitDefaults();
        app.ResetContData();
    }

    FakeClock clock;
    MemorySettings settings;
    FakeUiServices ui;
    CFennickApp app;
    CSerial serial;
};

TEST_F(SerialTest, PortTableComesFromFennickPorts)
{
    struct Case {
        const char* env;
        std::vector<std::string> table;
    } cases[] = {
        {"/dev/a:/dev/b::/dev/c", {"/dev/a", "/dev/b", "/dev/c"}},
        {"", {}},
        {"1:2:3:4:5:6:7:8:9:10", {"1", "2", "3", "4", "5", "6", "7", "8"}},
    };
    for (const auto& c : cases) {
        ::setenv("FENNICK_PORTS", c.env, 1);
        EXPECT_EQ(CSerial::BuildPortTable(), c.table) << c.env;
    }
    ::unsetenv("FENNICK_PORTS");
    EXPECT_LE(CSerial::BuildPortTable().size(), 8u);
}

TEST_F(SerialTest, ScanListsOnlyPortsThatOpenAndFindDongleWithoutPortsSays61235)
{
    Pty first, held, third;
    CFennickApp otherApp(clock, settings, ui);
    CSerial other(otherApp, ui);
    other.SetPortTable({held.slave});
    other.SetPort(1);
    ASSERT_EQ(other.Open(), 1);  // another program holds COM2

    serial.SetPortTable({first.slave, held.slave, third.slave, "/dev/fennick-no-such-port"});
    serial.ScanComPorts();
    EXPECT_EQ(serial.GetPortCount(), 2);
    EXPECT_EQ(serial.GetPortName(0), "COM1");
    EXPECT_EQ(serial.GetPortName(1), "COM3");
    other.Close();

    serial.SetPortTable({});
    serial.ScanComPorts();
    EXPECT_EQ(serial.GetPortCount(), 0);
    serial.SetPort(1);
    serial.FindDongle();
    EXPECT_EQ(serial.GetPort(), 0);
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{LoadStringId(61235)});
    EXPECT_EQ(ui.Boxes()[0].type, static_cast<unsigned>(MB_OK));
}

TEST_F(SerialTest, DefaultsSelectCom1)
{
    serial.SetPort(0);
    app.InitDefaults();
    EXPECT_EQ(serial.GetPort(), 1);
}

TEST_F(SerialTest, OpenOfAMissingDeviceFailsWithoutThread)
{
    serial.SetPortTable({"/dev/fennick-no-such-port"});
    serial.SetPort(1);
    EXPECT_EQ(serial.Open(), 0);
    EXPECT_FALSE(serial.IsThreadRunning());
    EXPECT_EQ(serial.Write("x", 1), 0);  // not open: fails without a box
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(SerialTest, BytesTravelBothWaysAndCloseEndsTheThread)
{
    Pty pty;
    serial.SetPortTable({pty.slave});
    serial.SetPort(1);
    ASSERT_EQ(serial.Open(), 1);
    EXPECT_TRUE(serial.IsThreadRunning());

    const uint8_t out[3] = {0xC5, 0x14, 0x7F};
    EXPECT_EQ(serial.Write(out, 3), 1);
    uint8_t got[8] = {};
    size_t total = 0;
    ASSERT_TRUE(Eventually([&] {
        const ssize_t r = ::read(pty.master, got + total, sizeof got - total);
        total += r > 0 ? static_cast<size_t>(r) : 0;
        return total >= 3;
    }));
    EXPECT_EQ(got[0], 0xC5);
    EXPECT_EQ(got[2], 0x7F);

    // A received 0xFD reaches the decoder on the receive thread.
    app.m_bDongleFound = 1;
    const uint8_t echo = TEST_RS232;
    ASSERT_EQ(::write(pty.master, &echo, 1), 1);
    EXPECT_TRUE(Eventually([&] { return app.m_bRS232Echo != 0; }));

    EXPECT_EQ(serial.Close(), 1);
    EXPECT_FALSE(serial.IsThreadRunning());
    EXPECT_EQ(serial.IsOpen(), 0);
    EXPECT_EQ(serial.Close(), 1);  // closing again does nothing
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(SerialTest, UnpluggedDeviceIsReportedOnceAndTheThreadEnds)
{
    Pty pty;
    serial.SetPortTable({pty.slave});
    serial.SetPort(1);
    ASSERT_EQ(serial.Open(), 1);

    pty.CloseMaster();
    ASSERT_TRUE(Eventually([&] { return !serial.IsThreadRunning(); }));
    EXPECT_EQ(ui.Captions(), std::vector<std::string>{"Error receiving data !"});
    EXPECT_EQ(serial.IsGone(), 1);
    EXPECT_EQ(ui.Boxes()[0].type, MB_OK | MB_ICONHAND);
    EXPECT_EQ(ui.Boxes()[0].text.rfind("Error code: ", 0), 0u);

    app.m_bDongleFound = 1;
    EXPECT_EQ(serial.Write("x", 1), 0);  // no further box
    EXPECT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(serial.Close(), 1);
    EXPECT_EQ(serial.IsGone(), 0);
}

} // namespace
