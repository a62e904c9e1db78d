// Time to send one 8000-byte speaker type (16,007 bytes) through the serial port to the
// simulated chain on a pseudo-terminal whose far end takes and gives bytes at 38,400 baud
// (10 bits a byte), against the line time of those bytes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "SimChain.h"
#include "link/FennickApp.h"
#include "link/Serial.h"
#include "speakers/BlkFile.h"

namespace {

using Steady = std::chrono::steady_clock;
constexpr std::chrono::nanoseconds BYTE_TIME{260417};  // 10 bits at 38,400 baud
constexpr int N = 3;

class QuietUi : public IUiServices {
public:
    int MessageBox(const std::string& text, unsigned) override
    {
        std::fprintf(stderr, "message box: %s\n", text.c_str());
        return IDOK;
    }
    void SetStatusText(const std::string&) override {}
    void ShowWaitBox(const std::string&) override {}
    void HideWaitBox() override {}
};

// The master side of a pseudo-terminal: every byte from the PC is taken one byte time after
// the previous one (as a UART drains its line), every answer goes out at the same pace.
class PacedLine {
public:
    explicit PacedLine(SimChain& chain) : m_Chain(chain) {}
    ~PacedLine() { Stop(); }

    bool Start()
    {
        m_nMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (m_nMaster < 0 || ::grantpt(m_nMaster) != 0 || ::unlockpt(m_nMaster) != 0 ||
            ::ptsname_r(m_nMaster, name, sizeof name) != 0)
            return false;
        m_strSlave = name;
        ::fcntl(m_nMaster, F_SETFL, ::fcntl(m_nMaster, F_GETFL) | O_NONBLOCK);
        m_Start = Steady::now();
        m_bRun = true;
        m_Thread = std::thread(&PacedLine::Run, this);
        return true;
    }
    void Stop()
    {
        m_bRun = false;
        if (m_Thread.joinable())
            m_Thread.join();
        if (m_nMaster >= 0)
            ::close(m_nMaster);
        m_nMaster = -1;
    }
    const std::string& SlavePath() const { return m_strSlave; }

private:
    int64_t NowMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - m_Start).count();
    }
    // The line is busy until m_Next; a byte starts when the line is free. A late wake-up
    // does not count as idle time, so sleeping late never slows the line down.
    void Pace()
    {
        const auto now = Steady::now();
        if (now - m_Next > BYTE_TIME)
            m_Next = now;
        m_Next += BYTE_TIME;
        std::this_thread::sleep_until(m_Next);
    }
    void Run()
    {
        while (m_bRun) {
            for (const auto& out : m_Chain.TakeDue(NowMs())) {
                for (uint8_t b : out.bytes) {
                    Pace();
                    while (::write(m_nMaster, &b, 1) != 1 && m_bRun)
                        std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
                m_Chain.LogSent(out.bytes, NowMs());
            }
            pollfd pfd{m_nMaster, POLLIN, 0};
            ::poll(&pfd, 1, 1);
            uint8_t b;
            if ((pfd.revents & POLLIN) && ::read(m_nMaster, &b, 1) == 1) {
                Pace();
                m_Chain.Receive(&b, 1, NowMs());
            }
        }
    }

    SimChain& m_Chain;
    int m_nMaster = -1;
    std::string m_strSlave;
    std::atomic<bool> m_bRun{false};
    std::thread m_Thread;
    Steady::time_point m_Start;
    Steady::time_point m_Next;
};

double Seconds(Steady::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// sendWholeBlk: SendContBlk (with its 1 s wait); else only the acknowledged send of BLK_FILT.
void SendOneSpeakerType(benchmark::State& state, bool sendWholeBlk)
{
    SystemClock clock;
    MemorySettings settings;
    QuietUi ui;
    CFennickApp app(clock, settings, ui);
    app.InitDefaults();
    app.ResetContData();
    SimChain chain;
    chain.SetController(N, true);
    PacedLine line(chain);
    if (!line.Start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    CSerial serial(app, ui);
    serial.SetPortTable({line.SlavePath()});
    serial.ScanComPorts();
    serial.SetPort(1);
    if (!serial.Open()) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    app.SetSerialPort(&serial);
    app.m_bDongleFound = 1;
    app.m_bOnline = 1;
    app.m_bPresent[N] = 1;

    CByteArray image = SimChain::MakeSpeakerImage("Bench 8000", BLK_FILE_MAX);
    app.m_strBlkName[0] = "Bench 8000      ";
    app.m_aBlkData[0] = image;
    app.m_bBlkLoaded[0] = 1;
    const CByteArray msg = MakeBlkFilt(N, image);
    const double lineTime = msg.size() * 10.0 / 38400.0;

    double call = 0, acked = 0;
    for (auto _ : state) {
        const auto t0 = Steady::now();
        if (sendWholeBlk)
            app.SendContBlk(N, 0);
        else
            app.ContDatenSenden(N, msg);
        const auto t1 = Steady::now();
        while (app.IsContWaiting(N) && Steady::now() - t0 < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto t2 = Steady::now();
        call = Seconds(t1 - t0);
        acked = Seconds(t2 - t0);
        state.SetIterationTime(acked);
    }
    serial.Close();
    line.Stop();

    const auto types = chain.GetSpeakerTypes(N);
    const bool stored = !types.empty() && types.back().image == image;
    state.counters["wire_bytes"] = static_cast<double>(msg.size());
    state.counters["line_s"] = lineTime;
    state.counters["call_s"] = call;
    state.counters["acked_s"] = acked;
    state.counters["acked_per_line"] = acked / lineTime;
    state.counters["stored"] = stored ? 1 : 0;
    std::printf("%s: %zu bytes on the wire, line time %.3f s, call returned after %.3f s, "
                "acknowledged after %.3f s (%.3f x line time)%s\n",
                sendWholeBlk ? "SendContBlk" : "ContDatenSenden(BLK_FILT)", msg.size(), lineTime,
                call, acked, acked / lineTime, stored ? "" : ", IMAGE NOT STORED");
}

} // namespace

BENCHMARK_CAPTURE(SendOneSpeakerType, engine, false)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SendOneSpeakerType, send_cont_blk, true)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
