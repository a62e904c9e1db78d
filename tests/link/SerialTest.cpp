/*
 * Exercises CSerial against pseudo-terminals that stand in for serial devices, and against
 * FakeDevice where CTS, DTR and I/O errors must follow the fake clock. The fixture builds the
 * clock, settings and UI first, then a CFennickApp and a CSerial that refer to each other through
 * SetSerialLink. It then applies the defaults before each test. The tests cover building the port
 * table from FENNICK_PORTS, scanning which ports open, opening and closing with the receive
 * thread, reporting an unplugged device, the DTR pulse on open and close, and writes bounded while
 * CTS is held.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "Eventually.h"
#include "FakeClock.h"
#include "FakeUiServices.h"
#include "link/FennickApp.h"
#include "link/Serial.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "platform/Trace.h"

namespace {

// A pseudo-terminal pair; the slave path stands for a serial device.
struct Pty {
    Pty()
    {
        // O_NONBLOCK makes reads on the master return -1 when no byte waits, which the Eventually
        // loops and the check that COM1 got nothing rely on; O_NOCTTY keeps the terminal from
        // becoming the process's controlling terminal.
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::grantpt(master);
        ::unlockpt(master);
        char name[128];
        ::ptsname_r(master, name, sizeof name);
        slave = name;
    }
    ~Pty() { CloseMaster(); }
    // Closing the master hangs up the slave, which the unplug test uses as a pulled device;
    // resetting to -1 turns a second call and the destructor into no-ops.
    void CloseMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    int master = -1;
    std::string slave;
};


// The device between the port and a pseudo-terminal, with CTS and DTR as the test sets them:
// waits for CTS pass on the test's clock.
class FakeDevice : public ISerialDevice {
public:
    explicit FakeDevice(FakeClock& clock) : m_clock(clock) {}

    // Before ctsBackAt only the bytes left of freeBytes go through. For example, freeBytes 1 and
    // count 3 passes one byte, and the next call passes none and fails with `error`, or EAGAIN
    // when none is set. Once the clock reaches ctsBackAt every byte passes.
    long WriteSome(int, const uint8_t* buf, uint32_t count) override
    {
        uint32_t n = count;
        if (!ClockReached(m_clock.Now(), ctsBackAt))
            n = std::min(count, freeBytes - std::min(freeBytes, taken));
        if (n == 0) {
            errno = error ? error : EAGAIN;
            return -1;
        }
        wire.insert(wire.end(), buf, buf + n);
        taken += n;
        return static_cast<long>(n);
    }
    // Advances the fake clock by the whole wait, or only up to ctsBackAt when that comes first, so
    // a waiting writer resumes exactly as CTS returns: with CTS back in 50 ms and a 100 ms wait,
    // the clock moves 50.
    void WaitWritable(int, int32_t ms) override
    {
        const int32_t untilBack = ctsBackAt - m_clock.Now();
        m_clock.Advance(untilBack > 0 && untilBack < ms ? untilBack : ms);
    }
    // Every request is recorded, even refused ones; without modem lines the call fails with
    // EINVAL, as a pseudo-terminal would.
    bool SetDtr(int, bool on) override
    {
        dtr.emplace_back(m_clock.Now(), on);
        if (!modemLines)
            errno = EINVAL;
        return modemLines;
    }
    // CTS low from the start until ctsBackAt, after freeBytes bytes went through; an I/O
    // error instead of the stall when `error` is set.
    void Reset(uint32_t free, int32_t backAt, int err)
    {
        freeBytes = free;
        ctsBackAt = backAt;
        error = err;
        taken = 0;
        wire.clear();
    }

    // With these defaults a write passes whole until Reset sets a stall.
    uint32_t freeBytes = UINT32_MAX;
    int32_t ctsBackAt = 0;
    int error = 0;
    bool modemLines = true;
    uint32_t taken = 0;
    std::vector<uint8_t> wire;
    std::vector<std::pair<int32_t, bool>> dtr;  // (time, raised) of every DTR change asked

private:
    FakeClock& m_clock;
};

class SerialTest : public ::testing::Test {
protected:
    // The members are declared in the order these constructors need, because app and serial hold
    // references to clock, settings and ui.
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
    // Empty entries between colons are skipped and the table stops at eight entries, as the second
    // and third cases show.
    for (const auto& c : cases) {
        ::setenv("FENNICK_PORTS", c.env, 1);
        EXPECT_EQ(CSerial::BuildPortTable(), c.table) << c.env;
    }
    ::unsetenv("FENNICK_PORTS");
    // With the variable unset only the bound of eight is checked, since the table then comes from
    // the system.
    EXPECT_LE(CSerial::BuildPortTable().size(), 8u);
}

// Runs `scan` with the file access of an unprivileged user: as it is where the test is not
// root; as root on a thread of its own whose file-system identity is nobody's (65534), which
// the kernel checks as that user's (root's capabilities for files go with the change). The
// raw system calls change that thread's credentials only.
void AsUnprivilegedUser(const std::function<void()>& scan)
{
    if (::geteuid() != 0) {
        scan();
        return;
    }
    // The identity change runs on a thread of its own that is joined at once, so the test thread
    // keeps root for the cleanup that follows.
    std::thread([&scan] {
        ::syscall(SYS_setgroups, 0, nullptr);
        ::syscall(SYS_setfsgid, 65534);
        ::syscall(SYS_setfsuid, 65534);
        scan();
    }).join();
}

// A group the test may give a device: dialout as root, else the user's own.
gid_t DeviceGroup()
{
    // A group that the test may chown the device to; a non-root user can only give its own group.
    const group* dialout = ::geteuid() == 0 ? ::getgrnam("dialout") : nullptr;
    return dialout ? dialout->gr_gid : ::getegid();
}

std::string GroupName(gid_t gid)
{
    const group* g = ::getgrgid(gid);
    // Falls back to the numeric id when the group has no entry, so the expected text still
    // matches.
    return g ? g->gr_name : std::to_string(gid);
}

TEST_F(SerialTest, ScanListsOnlyPortsThatOpenAndFindDongleWithoutPortsSays61235)
{
    enum Kind { Opens, Held, Denied, DeniedByLink, Absent };
    struct Row {
        const char* name;
        Kind kind;
    } rows[] = {
        {"opens", Opens},
        {"held by another program: in use", Held},
        {"opens too", Opens},
        {"permission denied, its group may open it", Denied},
        {"absent: not named", Absent},
        {"permission denied through a link: named by its device", DeniedByLink},
    };
    // mkdtemp fills in the six X's in place.
    char folder[] = "/tmp/fennick-scan-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    ASSERT_EQ(::chmod(folder, 0755), 0);  // as /dev/serial/by-id: open to every user
    const std::string link = std::string(folder) + "/usb-Tarvon-if00";
    std::vector<std::unique_ptr<Pty>> ptys;
    std::vector<std::string> table, refused;
    // A second app and port hold the Held row open, so the scan must find that device in use.
    CFennickApp otherApp(clock, settings, ui);
    CSerial other(otherApp, ui);
    for (const Row& r : rows) {
        if (r.kind == Absent) {
            table.push_back("/dev/fennick-no-such-port");
            continue;
        }
        ptys.push_back(std::make_unique<Pty>());
        const std::string& path = ptys.back()->slave;
        table.push_back(path);
        if (r.kind == DeniedByLink) {
            ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
            // The table names the link, but the refused line names the device it points to.
            table.back() = link;
        }
        if (r.kind == Denied || r.kind == DeniedByLink) {
            // Neither owner nor others may open it; its group may.
            ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), DeviceGroup()), 0) << r.name;
            // The kernel checks only the owner bits when the caller owns the file, so the owner is
            // refused even if it is in the group. Nobody, with supplementary groups cleared, falls
            // to the other bits and is refused too.
            ASSERT_EQ(::chmod(path.c_str(), 0060), 0) << r.name;
            refused.push_back(path + ": permission denied (group " + GroupName(DeviceGroup()) + ")");
            continue;
        }
        // As root the slave is opened up for the unprivileged identity the scan runs under;
        // otherwise it already belongs to the user.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chmod(path.c_str(), 0666), 0) << r.name;
        }
        if (r.kind == Held) {
            other.SetPortTable({path});
            other.SetPort(1);
            ASSERT_EQ(other.Open(), 1);  // another program holds it
            refused.push_back(path + ": in use");
        }
    }

    serial.SetPortTable(table);
    TraceCapture trace;
    AsUnprivilegedUser([this] { serial.ScanComPorts(); });
    // Only rows 1 and 3 open, and the names keep their 1-based table positions, so COM1 and COM3
    // are listed and COM2 is skipped.
    EXPECT_EQ(serial.GetPortCount(), 2);
    EXPECT_EQ(serial.GetPortName(0), "COM1");
    EXPECT_EQ(serial.GetPortName(1), "COM3");
    EXPECT_EQ(serial.RefusedPorts(), refused);
    for (const std::string& line : refused)
        EXPECT_TRUE(trace.Contains(line + "\n")) << line;
    other.Close();
    ::unlink(link.c_str());
    ::rmdir(folder);

    serial.SetPortTable({});
    // Scans as the test user, since an empty table needs no file access.
    serial.ScanComPorts();
    EXPECT_EQ(serial.GetPortCount(), 0);
    EXPECT_TRUE(serial.RefusedPorts().empty());  // each scan tells of its own devices
    serial.SetPort(1);
    // With no ports found, FindDongle drops the selection to 0 and shows the single string 61235
    // in an OK box.
    app.FindDongle();
    EXPECT_EQ(serial.GetPort(), 0);
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{LoadStringId(61235)});
    EXPECT_EQ(ui.Boxes()[0].type, static_cast<unsigned>(MB_OK));
}

TEST_F(SerialTest, DefaultsSelectCom1)
{
    // From no selection, the defaults pick the first port.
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
    // Without an open port, Write fails quietly; only an open port reports errors in boxes.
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
    // The master may hand over the three bytes in pieces or return -1 while empty, so reads
    // accumulate until all have arrived.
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
    // Also while the thread sleeps through the rest of a long message it has begun to read
    // (the echo byte before it shows that the chunk was taken).
    const uint8_t begun[6] = {TEST_RS232, 0xF0, 0x03, BLK_FILT_RELOAD, 8000 / 128, 8000 % 128};
    // Two rounds: with nothing sent, and with the echo byte followed by a message that is begun
    // but not finished, so the receive thread is inside that message when the line dies.
    for (const size_t sent : {size_t{0}, sizeof begun}) {
        SCOPED_TRACE(sent);
        // Fresh objects per round shadow the fixture's, so each round counts its own boxes and
        // starts with a closed port.
        FakeUiServices ui;
        CFennickApp app(clock, settings, ui);
        CSerial serial(app, ui);
        app.SetSerialLink(&serial);
        Pty pty;
        serial.SetPortTable({pty.slave});
        serial.SetPort(1);
        ASSERT_EQ(serial.Open(), 1);
        app.m_bDongleFound = 1;
        ASSERT_EQ(::write(pty.master, begun, sent), static_cast<ssize_t>(sent));
        // Waits for the echo to be decoded before the hang-up; with nothing sent there is nothing
        // to wait for.
        ASSERT_TRUE(Eventually([&] { return sent == 0 || app.m_bRS232Echo != 0; }));

        pty.CloseMaster();
        ASSERT_TRUE(Eventually([&] { return !serial.IsThreadRunning(); }));
        EXPECT_EQ(ui.Captions(), std::vector<std::string>{"Error receiving data !"});
        // IsGone stays 1 after the report and only Close resets it, as the end of the round
        // checks.
        EXPECT_EQ(serial.IsGone(), 1);
        EXPECT_EQ(ui.Boxes()[0].type, MB_OK | MB_ICONHAND);
        EXPECT_EQ(ui.Boxes()[0].text.rfind("Error code: ", 0), 0u);

        EXPECT_EQ(serial.Write("x", 1), 0);  // no further box
        EXPECT_EQ(ui.Boxes().size(), 1u);
        EXPECT_EQ(serial.Close(), 1);
        EXPECT_EQ(serial.IsGone(), 0);
    }
}

TEST_F(SerialTest, OpenOfAnotherPortClosesTheOpenOneFirst)
{
    Pty first, second;
    serial.SetPortTable({first.slave, second.slave});
    serial.SetPort(1);
    ASSERT_EQ(serial.Open(), 1);
    serial.SetPort(2);
    // Opening COM2 must release COM1 first, which the second CSerial's open of COM1 proves.
    ASSERT_EQ(serial.Open(), 1);

    // COM1 is free again, and the bytes go to COM2.
    CSerial other(app, ui);
    other.SetPortTable({first.slave});
    other.SetPort(1);
    EXPECT_EQ(other.Open(), 1);
    other.Close();
    const uint8_t byte = 0xFD;
    ASSERT_EQ(serial.Write(&byte, 1), 1);
    uint8_t got = 0;
    EXPECT_TRUE(Eventually([&] { return ::read(second.master, &got, 1) == 1; }));
    EXPECT_EQ(got, 0xFD);
    // The nonblocking COM1 master has nothing to read, so -1.
    EXPECT_EQ(::read(first.master, &got, 1), -1);
    serial.Close();
}

TEST_F(SerialTest, DtrPulseWaitsOnlyWhenTheDeviceHasModemLines)
{
    struct Case {
        const char* name;
        bool modemLines;
        std::vector<std::pair<int32_t, bool>> openDtr;  // times relative to the open
        int32_t openMs;
    } cases[] = {
        {"serial device", true, {{0, false}, {100, true}}, 350},
        {"no modem lines", false, {{0, false}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        FakeDevice device(clock);
        device.modemLines = c.modemLines;
        // The fake device must be set before Open so the DTR pulse and its waits go through it.
        serial.SetDevice(device);
        serial.SetPortTable({pty.slave});
        serial.SetPort(1);
        TraceCapture trace;
        const int32_t start = clock.Now();

        ASSERT_EQ(serial.Open(), 1);

        EXPECT_EQ(clock.Now() - start, c.openMs);
        std::vector<std::pair<int32_t, bool>> relative;
        for (const auto& [time, raised] : device.dtr)
            relative.emplace_back(time - start, raised);
        EXPECT_EQ(relative, c.openDtr);
        EXPECT_EQ(trace.Contains("CSerial::DTR refused by the device"), !c.modemLines);
        // Cleared so only the change Close asks for is compared: a single lowering at the time of
        // the close.
        device.dtr.clear();
        serial.Close();
        EXPECT_EQ(device.dtr, (std::vector<std::pair<int32_t, bool>>{{clock.Now(), false}}));
    }
}

TEST_F(SerialTest, WriteHeldByCtsEndsAtItsBoundAndReportsAShortWrite)
{
    const std::string wrongCount =
        "Wrong count of bytes !\nCheck if you have chosen the\ncorrect port in menu \"Options\".";
    const std::string errorCode = "Error code: " + std::to_string(EIO);
    // Far past any bound, so CTS never returns during a write.
    constexpr int32_t NEVER = 1000000;
    struct Case {
        const char* name;
        uint32_t freeBytes;      // taken before CTS drops
        int32_t ctsBackAfterMs;  // from the write
        int error;               // instead of the stall
        uint32_t count;
        int dongle;
        int expectResult;
        int32_t expectMs;        // clock time the write took
        uint32_t expectWritten;
        std::vector<std::string> expectBoxes;
    } cases[] = {
        {"CTS back within the bound", 0, 50, 0, 1, 1, 1, 50, 1, {}},
        {"CTS held past the bound", 0, NEVER, 0, 1, 1, 1, 102, 0, {wrongCount}},
        {"CTS held, no adapter found", 0, NEVER, 0, 1, 0, 1, 102, 0, {}},
        {"CTS dropped after a byte of three", 1, NEVER, 0, 3, 1, 1, 106, 1, {wrongCount}},
        {"device error after a byte", 1, NEVER, EIO, 3, 1, 1, 0, 1, {errorCode, wrongCount}},
        {"device error at once", 0, NEVER, EIO, 1, 1, 0, 0, 0, {}},
    };
    Pty pty;
    FakeDevice device(clock);
    // No modem lines, so Open spends no clock time on the DTR pulse before the cases measure time.
    device.modemLines = false;
    serial.SetDevice(device);
    serial.SetPortTable({pty.slave});
    serial.SetPort(1);
    ASSERT_EQ(serial.Open(), 1);
    const uint8_t message[3] = {0x85, 0x00, 0x6E};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ctsBackAt is absolute, so it is computed from the current clock for each case.
        device.Reset(c.freeBytes, clock.Now() + c.ctsBackAfterMs, c.error);
        app.m_bDongleFound = c.dongle;
        // Boxes are cleared per case so each case's expected list stands alone.
        ui.Clear();
        TraceCapture trace;
        const int32_t start = clock.Now();

        EXPECT_EQ(serial.Write(message, c.count), c.expectResult);

        EXPECT_EQ(clock.Now() - start, c.expectMs);
        EXPECT_EQ(device.taken, c.expectWritten);
        EXPECT_EQ(ui.BoxTexts(), c.expectBoxes);
        for (const auto& box : ui.Boxes())
            EXPECT_EQ(box.type, MB_OK | MB_ICONHAND);
        for (const auto& caption : ui.Captions())
            EXPECT_EQ(caption, "Error sending data !");
        const std::string shortWrite = "Fehler beim Schreiben auf COM-Port. Es wurden " +
                                       std::to_string(c.expectWritten) + " von " +
                                       std::to_string(c.count) + " Bytes gesendet\n";
        // The short-write trace line is expected only when Write reported success yet fewer bytes
        // went out than were asked.
        EXPECT_EQ(trace.Contains(shortWrite), c.expectResult == 1 && c.expectWritten < c.count);
    }
    serial.Close();
}

} // namespace
