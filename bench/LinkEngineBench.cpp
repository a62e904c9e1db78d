// Link engine hot paths: the receive decoder on a realistic mixed stream, an acknowledged
// DAT_SETUP from the call to the last byte handed to the port, and the time from an
// acknowledgement on the receive thread to the next message at the port.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "link/FennickApp.h"
#include "platform/Clock.h"
#include "platform/Settings.h"

namespace {

// Takes every byte and notes when the last one arrived.
class TimingPort : public ISerialPort {
public:
    int Write(const void*, uint32_t) override
    {
        last = std::chrono::steady_clock::now();
        return 1;
    }
    std::chrono::steady_clock::time_point last;
};

CByteArray Sysex(int n, int command, int length, int fill)
{
    CByteArray msg(static_cast<size_t>(length), static_cast<uint8_t>(fill));
    msg[0] = 0xF0;
    msg[1] = static_cast<uint8_t>(n);
    msg[2] = static_cast<uint8_t>(command);
    msg[length - 2] = static_cast<uint8_t>(CalcChecksum(length - 2, msg));
    msg[length - 1] = 0xF7;
    return msg;
}

// What a chain of 32 controllers sends back in a busy minute: mostly acknowledgements and
// limiter reports, polls answered with ALIVE_ADVANCED, some speaker type list entries and
// read-back data sets.
CByteArray MixedStream()
{
    CByteArray stream;
    auto add = [&](const CByteArray& m) { stream.insert(stream.end(), m.begin(), m.end()); };
    for (int round = 0; stream.size() < 256 * 1024; ++round) {
        for (int n = 0; n < CONT_MAX; ++n) {
            add({static_cast<uint8_t>(0xC0 + n), 0x19});
            add({static_cast<uint8_t>(0x80 + n), 0x17, static_cast<uint8_t>((round + n) & 0x3F)});
            CByteArray alive = Sysex(n, ALIVE_ADVANCED, LEN_ALIVE_ADVANCED, 0);
            alive[4] = static_cast<uint8_t>(n & 0x07);
            alive[5] = static_cast<uint8_t>(CalcChecksum(5, alive));
            add(alive);
            if ((round + n) % 8 == 0) {
                CByteArray txt = Sysex(n, TXT_FILT, LEN_TXT_FILT, 'A');
                txt[3] = static_cast<uint8_t>(1 + round % 119);
                txt[22] = static_cast<uint8_t>(CalcChecksum(22, txt));
                add(txt);
            }
            if ((round + n) % 16 == 0)
                add(Sysex(n, DAT_RELOAD, 54, 0x40));
        }
    }
    return stream;
}

// Defaults and reset done, the adapter found, online, writing to `port`.
void SetOnline(CFennickApp& app, ISerialPort& port)
{
    app.InitDefaults();
    app.ResetContData();
    app.m_bDongleFound = 1;
    app.m_bOnline = 1;
    app.SetSerialPort(&port);
}

void BM_DecodeMixedStream(benchmark::State& state)
{
    SystemClock clock;
    MemorySettings settings;
    QuietUiServices ui;
    CFennickApp app(clock, settings, ui);
    app.InitDefaults();
    app.ResetContData();
    app.m_bDongleFound = 1;
    const CByteArray stream = MixedStream();
    const int chunk = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (size_t pos = 0; pos < stream.size(); pos += static_cast<size_t>(chunk)) {
            const int len = static_cast<int>(std::min(stream.size() - pos, static_cast<size_t>(chunk)));
            app.DatenEmpfangen(stream.data() + pos, len);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_DecodeMixedStream)->Arg(16384)->Arg(1000)->Arg(64);

void BM_ContDatenSendenDatSetup(benchmark::State& state)
{
    SystemClock clock;
    MemorySettings settings;
    QuietUiServices ui;
    TimingPort port;
    CFennickApp app(clock, settings, ui);
    SetOnline(app, port);
    const CByteArray setup = Sysex(3, DAT_SETUP, LEN_DAT_SETUP, 0x40);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(app.ContDatenSenden(3, setup));
        state.SetIterationTime(std::chrono::duration<double>(port.last - start).count());
        app.ClearContCommand(3);  // the acknowledgement
    }
}
BENCHMARK(BM_ContDatenSendenDatSetup)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Notes when the first byte of each two-byte message arrived and wakes the responder.
class PollPort : public ISerialPort {
public:
    int Write(const void*, uint32_t count) override
    {
        std::lock_guard<std::mutex> guard(lock);
        if (bytes % 2 == 0)
            firstByte = std::chrono::steady_clock::now();
        bytes += count;
        written.notify_all();
        return 1;
    }
    std::mutex lock;  // guards bytes and firstByte
    std::condition_variable written;
    uint64_t bytes = 0;
    std::chrono::steady_clock::time_point firstByte;
};

// A poll to channel 3 after the previous one's acknowledgement: a responder thread (the
// receive thread) acknowledges each poll 0.3 ms after it was written, so the sender already
// waits; the time from that acknowledgement to the next poll's first byte is measured.
void BM_AckToNextSend(benchmark::State& state)
{
    SystemClock clock;
    MemorySettings settings;
    QuietUiServices ui;
    PollPort port;
    CFennickApp app(clock, settings, ui);
    SetOnline(app, port);
    const CByteArray poll = MakeCommand2(3, BEF_IS_ALIVE);
    const uint8_t ack[2] = {0xC3, BEF_ACK};

    std::mutex ackLock;  // guards ackTime
    std::chrono::steady_clock::time_point ackTime;
    bool stop = false;  // under port.lock
    std::thread responder([&] {
        for (uint64_t acked = 0;; acked += 2) {
            {
                std::unique_lock<std::mutex> guard(port.lock);
                port.written.wait(guard, [&] { return stop || port.bytes >= acked + 2; });
                if (stop)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            {
                std::lock_guard<std::mutex> guard(ackLock);
                ackTime = std::chrono::steady_clock::now();
            }
            app.DatenEmpfangen(ack, 2);
        }
    });

    app.ContDatenSenden(3, poll);
    for (auto _ : state) {
        app.ContDatenSenden(3, poll);
        std::chrono::steady_clock::time_point sent;
        {
            std::lock_guard<std::mutex> guard(port.lock);
            sent = port.firstByte;
        }
        std::lock_guard<std::mutex> guard(ackLock);
        state.SetIterationTime(std::chrono::duration<double>(sent - ackTime).count());
    }
    {
        std::lock_guard<std::mutex> guard(port.lock);
        stop = true;
    }
    port.written.notify_all();
    responder.join();
    app.ClearContCommand(3);
}
BENCHMARK(BM_AckToNextSend)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
