// Feeds arbitrary received chunks to the receive parser.
// Input: byte 0 selects the state (bit 0: adapter found, else a probe runs and byte 1 is the
// expected answer; bit 1: every channel waits for an acknowledgement), then chunks, each a
// length byte followed by up to that many bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "link/FennickApp.h"
#include "platform/Settings.h"

namespace {

class StepClock : public IClock {
public:
    int32_t Now() override { return m_nNow; }
    void SleepMs(int32_t ms) override { m_nNow += ms > 0 ? ms : 1; }

private:
    int32_t m_nNow = 1000;
};

class NullPort : public ISerialPort {
public:
    int Write(const void*, uint32_t) override { return 1; }
};

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static char home[] = "/tmp/fennick-fuzz-XXXXXX";  // no Speakers folder: nothing is stored
    if (mkdtemp(home)) {
        setenv("FENNICK_HOME", home, 1);
        std::atexit([] { rmdir(home); });
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static StepClock clock;
    static MemorySettings settings;
    static QuietUiServices ui;
    static NullPort port;
    static CFennickApp app(clock, settings, ui);
    app.InitDefaults();
    app.ResetContData();  // every input starts from the state of the start-up
    app.SetSerialPort(&port);

    const uint8_t mode = data[0];
    if (mode & 1) {
        app.m_bDongleFound = 1;
    } else {
        app.m_bDongleProbe = 1;
        app.m_nDongleAnswer = data[1] & 0x7F;
    }
    if (mode & 2) {
        for (int n = 0; n < CONT_MAX; ++n) {
            app.m_aLastCommand[n] = {static_cast<uint8_t>(0xC0 + n), 0x14};
            app.m_bWaitAck[n] = 1;
        }
    }

    size_t pos = 2;
    while (pos < size) {
        const size_t want = data[pos++];
        const size_t len = want < size - pos ? want : size - pos;
        app.DatenEmpfangen(data + pos, static_cast<int>(len));
        pos += len;
        Check(app.m_aRecvRest.size() <= static_cast<size_t>(CFennickApp::RECV_REST_MAX));
    }

    for (int n = 0; n < CONT_MAX; ++n) {
        Check(app.m_bWaitAck[n] == (app.m_aLastCommand[n].empty() ? 0 : 1));
        Check(!app.m_bRepeatPending[n] || app.m_bWaitAck[n]);
    }
    return 0;
}
