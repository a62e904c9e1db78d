#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "RigClock.h"
#include "SimChain.h"
#include "link/SerialLink.h"
#include "platform/Wait.h"

class CFennickApp;
class StepClock;
class VirtualClock;

// The serial port of the chain rig, in process: a table of ports COM1, COM2, ... with the
// adapter and controllers of a SimChain behind each. It lists, opens and closes its ports as
// the program's serial port does (the program's adapter search runs over it); bytes written
// go to the open port's chain at the clock's time, and the chain's answers reach the receive
// decoder when they fall due: on the sleeping thread with a StepClock, or on a receive thread
// of the open port with a VirtualClock.
class SimLink : public ISerialLink, public ILine {
public:
    using Bytes = SimChain::Bytes;
    struct Message {
        int32_t at;  // the program's clock when its last byte was written
        Bytes bytes;
    };

    // Answers delivered by the clock's sleeps (one thread at a time).
    SimLink(CFennickApp& app, StepClock& clock);
    // Answers delivered by a receive thread while a port is open.
    SimLink(CFennickApp& app, VirtualClock& clock);
    ~SimLink() override;
    SimLink(const SimLink&) = delete;
    SimLink& operator=(const SimLink&) = delete;

    // ---- the port table ----
    // Adds the next COM port with `chain` behind it; returns its number.
    int AddPort(SimChain& chain);
    // Another program holds COM<com>: it is neither listed nor opened.
    void SetHeld(int com, bool held);
    // The adapter of COM<com> is pulled out: the device disappears, and while it is the open
    // port every write fails and the port counts as gone until it is closed, and the receive
    // thread reports the loss to the application (CPortConnection::Vanished, error EIO) and
    // ends, as the program's does at a hang-up; with a StepClock the calling thread reports it.
    // Plug puts it back; a watch for its return (WatchReturn) then tells it on the calling
    // thread.
    void Unplug(int com);
    void Plug(int com);
    // From now on no watch for a return can start: WatchReturn tells `why` at once.
    void SetWatchRefused(const std::string& why);
    // The running watch stops watching: it tells `why` (on the calling thread).
    void FailWatch(const std::string& why);
    // Opening fails for every port.
    void SetRefuseOpen(bool refuse);
    int PortsInTable() const;

    // ---- the serial port ----
    int Write(const void* buf, uint32_t count) override;
    // The open port's device was pulled out.
    int IsGone() const;
    void WatchReturn(IPortReturn& to) override;
    // A watch for the return of the pulled port is armed.
    bool IsWatching() const;
    // Opens COM<GetPort()>: the line is reset and the chain expects an adapter probe first.
    int Open() override;
    // Opens COM<GetPort()> as going online does after an adapter search that found it: no
    // probe expected, and the application's port counts as open.
    int OpenFound();
    int Close() override;
    int IsOpen() const override;
    void SetPort(int n) override;
    int GetPort() const override;
    void ScanComPorts() override;
    int GetPortCount() const override;
    int GetListedPort(int i) const override;

    // ---- the line, for the clock ----
    int64_t NextDue() override;
    void DeliverDue(int64_t time) override;

    // ---- faults and hooks (set them before the threads run) ----
    // A write whose bytes include one for which `fails` holds fails and sends nothing.
    // `fails` is asked on the writing thread outside the link's lock (it may use the program),
    // only while the port is open and not gone.
    void SetWriteFails(std::function<bool(uint8_t)> fails);
    // Called on the writing thread with each byte written, after the chain took it.
    void OnByte(std::function<void(uint8_t)> hook);
    // Called on the writing thread with each whole message written (the probe as one).
    void OnMessage(std::function<void(const Bytes&)> hook);
    // Changes an answer on its way to the PC (line noise, a wrong probe answer).
    void OnAnswer(std::function<void(Bytes&)> hook);
    // Hands the answers to the decoder in pieces of 1..maxLen bytes (random, from `seed`).
    void SetChunking(unsigned seed, int maxLen);

    // ---- what was written ----
    // Whole messages since Clear (probe, line-test bytes and tokens as messages of their own).
    std::vector<Bytes> Messages() const;
    std::vector<Message> TimedMessages() const;
    // The bytes of each Write call since Clear.
    std::vector<Bytes> Writes() const;
    // Every byte since Clear / since the last TakeBytes.
    Bytes AllBytes() const;
    Bytes TakeBytes();
    // Bytes that broke a message: a status byte inside one, a data byte outside any.
    int FramingErrors() const;
    void Clear();
    // True while the receive thread of the open port runs.
    bool IsReceiving() const { return m_bReceiving.load(); }
    // Open and OpenFound calls, and Close calls (also on a closed port), the adapter search's
    // included.
    int Opens() const;
    int CloseCalls() const;
    int Closes() const;  // ports closed, by whoever

private:
    struct Port {
        SimChain* chain;
        bool present = true;
        bool held = false;
    };
    int OpenPort(bool probe);
    void CloseOpen();
    void StopReceive();
    void ReceiveLoop();
    // Splits the written bytes into messages; completed ones go to `done`.
    void Frame(uint8_t b, std::vector<Bytes>& done);

    CFennickApp& m_App;
    RigClock& m_Clock;
    const bool m_bThreaded;

    mutable std::mutex m_lock;  // guards every member below
    std::vector<Port> m_ports;
    std::vector<int> m_listed;  // COM numbers found by the last scan
    int m_nPort = 1;
    int m_nOpen = 0;            // the open COM number, 0 when closed
    bool m_bGone = false;
    int m_nWatch = 0;           // the COM number whose return is watched, 0: none
    IPortReturn* m_pWatcher = nullptr;  // told of it
    std::string m_strWatchRefused;      // why no watch starts; "": they start
    bool m_bRefuseOpen = false;
    int m_nProbeLeft = 0;
    Bytes m_partial;
    int m_nFramingErrors = 0;
    std::vector<Message> m_messages;
    std::vector<Bytes> m_writes;
    Bytes m_bytes;
    int m_nOpens = 0;
    int m_nCloses = 0;
    int m_nCloseCalls = 0;
    std::function<bool(uint8_t)> m_writeFails;
    std::function<void(uint8_t)> m_onByte;
    std::function<void(const Bytes&)> m_onMessage;
    std::function<void(Bytes&)> m_onAnswer;
    std::mt19937 m_rng;
    int m_nChunkMax = 0;

    WakeSignal m_rxWake;          // a write or the close wakes the receive thread
    std::atomic<bool> m_bRun{false};
    std::atomic<bool> m_bReceiving{false};  // cleared by the receive thread as its last act
    std::thread m_rxThread;
};

// Online with the adapter found on `link` (the application's port from now on): `chain`
// behind COM1 (added when the link has no port), the port open without a probe pending, and
// `present` in the loop and known as present.
void GoOnlineOnChain(CFennickApp& app, SimLink& link, SimChain& chain,
                     std::initializer_list<int> present);
