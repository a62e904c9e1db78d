/*
 * Simulates the program's serial port over a table of SimChains. OpenPort checks the chosen COM
 * port, flushes its chain's pending answers and, with a VirtualClock, starts ReceiveLoop. Write
 * records and frames the bytes and hands them to the open chain. Answers come back through NextDue
 * and DeliverDue, called from a StepClock's sleeps or from the receive thread. m_lock guards the
 * state, while the application, the watchers and the write hooks are called outside it.
 */
#include "SimLink.h"

#include <algorithm>
#include <cerrno>

#include "VirtualClock.h"
#include "link/FennickApp.h"
#include "platform/Trace.h"
#include "platform/UiServices.h"

// Registers as the StepClock's line so that its sleeps deliver answers; the threaded constructor
// leaves delivery to the receive thread.
SimLink::SimLink(CFennickApp& app, StepClock& clock)
    : m_App(app), m_Clock(clock), m_bThreaded(false)
{
    clock.SetLine(this);
}

SimLink::SimLink(CFennickApp& app, VirtualClock& clock)
    : m_App(app), m_Clock(clock), m_bThreaded(true)
{
}

SimLink::~SimLink()
{
    // Close joins the receive thread first, so nothing is delivering while the line is
    // unregistered and the report hooks, which capture this, are cleared.
    Close();
    if (!m_bThreaded)
        static_cast<StepClock&>(m_Clock).SetLine(nullptr);
    for (const Port& port : m_ports)
        if (m_bThreaded)
            port.chain->SetReportHook({});
}

int SimLink::AddPort(SimChain& chain)
{
    // An unasked report wakes the receive thread, which sleeps until the next answer due.
    if (m_bThreaded)
        chain.SetReportHook([this] { m_rxWake.Notify(); });
    std::lock_guard<std::mutex> guard(m_lock);
    m_ports.push_back({&chain});
    // COM numbers start at 1: the first port added is COM1 at index 0, hence com - 1 in the other
    // methods.
    return static_cast<int>(m_ports.size());
}

void SimLink::SetHeld(int com, bool held)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_ports.at(static_cast<size_t>(com - 1)).held = held;
}

void SimLink::Unplug(int com)
{
    bool lost;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ports.at(static_cast<size_t>(com - 1)).present = false;
        // Only the open port, and only when not yet gone, counts as lost, so the loss is reported
        // once.
        lost = m_nOpen == com && !m_bGone;
        if (lost)
            m_bGone = true;
    }
    if (m_bThreaded)
        m_rxWake.Notify();  // the receive thread reports it
    else if (lost)
        m_App.PortConnection().Vanished(EIO);
}

void SimLink::Plug(int com)
{
    IPortReturn* watcher = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ports.at(static_cast<size_t>(com - 1)).present = true;
        if (m_nWatch == com) {
            watcher = m_pWatcher;
            m_nWatch = 0;
            m_pWatcher = nullptr;
        }
    }
    // The watcher is told outside the lock, so Returned may reopen the port; plugging a different
    // port leaves the watch armed.
    if (watcher)
        watcher->Returned();
}

void SimLink::SetWatchRefused(const std::string& why)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_strWatchRefused = why;
}

void SimLink::FailWatch(const std::string& why)
{
    IPortReturn* watcher = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        watcher = m_pWatcher;
        m_nWatch = 0;
        m_pWatcher = nullptr;
    }
    if (watcher)
        watcher->WatchFailed(why);
}

void SimLink::WatchReturn(IPortReturn& to)
{
    std::string refused;
    bool back = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Only a gone open port can be watched; once past this check, any earlier watch is
        // dropped.
        if (m_nOpen == 0 || !m_bGone)
            return;
        refused = m_strWatchRefused;
        m_nWatch = 0;
        m_pWatcher = nullptr;
        if (refused.empty()) {
            // A port plugged back before the watch starts is reported at once.
            back = m_ports[static_cast<size_t>(m_nOpen - 1)].present;
            if (!back) {  // watched until Plug tells
                m_nWatch = m_nOpen;
                m_pWatcher = &to;
            }
        }
    }
    if (!refused.empty())
        to.WatchFailed(refused);
    else if (back)
        to.Returned();
}

bool SimLink::IsWatching() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nWatch != 0;
}

void SimLink::SetRefuseOpen(bool refuse)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bRefuseOpen = refuse;
}

int SimLink::Write(const void* buf, uint32_t count)
{
    const auto* p = static_cast<const uint8_t*>(buf);
    std::vector<Bytes> done;
    std::function<void(uint8_t)> onByte;
    std::function<void(const Bytes&)> onMessage;
    std::function<bool(uint8_t)> fails;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_nOpen == 0 || m_bGone)
            return 0;
        fails = m_writeFails;
    }
    // One failing byte refuses the whole write: nothing is recorded or sent.
    if (fails && std::any_of(p, p + count, fails))
        return 0;
    {
        // `fails` ran outside the lock, so the port may have closed or gone meanwhile; its state
        // is checked again.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_nOpen == 0 || m_bGone)
            return 0;
        m_writes.emplace_back(p, p + count);
        m_bytes.insert(m_bytes.end(), p, p + count);
        for (uint32_t i = 0; i < count; ++i)
            Frame(p[i], done);
        m_ports[static_cast<size_t>(m_nOpen - 1)].chain->Receive(p, count, m_Clock.Time());
        onByte = m_onByte;
        onMessage = m_onMessage;
    }
    // The receive thread wakes to recompute its next due answer, which this write may have added.
    if (m_bThreaded)
        m_rxWake.Notify();
    if (onByte) {
        for (uint32_t i = 0; i < count; ++i)
            onByte(p[i]);
    }
    if (onMessage) {
        for (const Bytes& m : done)
            onMessage(m);
    }
    return 1;
}

// After a probe-open, the next four bytes form one message whatever their values. Otherwise a
// message starts at a status byte, and the line-test bytes and the setup token are one-byte
// messages.
void SimLink::Frame(uint8_t b, std::vector<Bytes>& done)
{
    auto complete = [&] {
        m_messages.push_back({m_Clock.Now(), m_partial});
        done.push_back(std::move(m_partial));
        m_partial.clear();
    };
    if (m_nProbeLeft > 0) {
        m_partial.push_back(b);
        if (--m_nProbeLeft == 0)
            complete();
        return;
    }
    const bool status = b >= 0x80 && b != SYSEX_END;
    // A status byte inside an unfinished message counts one error, drops the partial bytes and
    // starts a new message.
    if (!m_partial.empty() && status) {
        ++m_nFramingErrors;  // a message cut short by another one
        m_partial.clear();
    }
    if (m_partial.empty()) {
        // A data byte outside any message is counted and dropped.
        if (!status) {
            ++m_nFramingErrors;
            return;
        }
        m_partial.push_back(b);
        if (b == TEST_RS232 || b == TEST_MIDI_LOOP || b == SETUP_TOKEN)
            complete();
        return;
    }
    m_partial.push_back(b);
    const uint8_t head = m_partial[0];
    // Sysex ends at SYSEX_END. A head at or above CMD2_BASE takes one data byte and a lower head
    // takes two, so the latter is whole at the third byte.
    const bool whole = head == SYSEX_START ? b == SYSEX_END
                       : head >= CMD2_BASE ? m_partial.size() == 2
                                           : m_partial.size() == 3;
    if (whole)
        complete();
}

int SimLink::IsGone() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nOpen != 0 && m_bGone ? 1 : 0;
}

int SimLink::Open()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_nOpens;
    }
    return OpenPort(true);
}

int SimLink::OpenFound()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_nOpens;
    }
    // As going online opens it: the application's port is open from now on.
    m_App.PortConnection().Apply(PortEvent::OPENING);
    const int opened = OpenPort(false);
    m_App.PortConnection().Apply(opened ? PortEvent::OPENED : PortEvent::CLOSE);
    return opened;
}

int SimLink::OpenPort(bool probe)
{
    int open;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        open = m_nOpen;
        // If the chosen port is already open it stays as it is: no close, probe or flush.
        if (open != 0 && open == m_nPort)
            return 1;
    }
    // CloseOpen joins the receive thread, so it runs without the lock, which that thread takes.
    if (open != 0)
        CloseOpen();  // another port: what is written from now on goes to the one set
    std::lock_guard<std::mutex> guard(m_lock);
    const int com = m_nPort;
    // Returns 0 when opening is refused, or the port is outside the table, pulled out or held.
    if (m_bRefuseOpen || com < 1 || com > static_cast<int>(m_ports.size()))
        return 0;
    Port& port = m_ports[static_cast<size_t>(com - 1)];
    if (!port.present || port.held)
        return 0;
    if (probe)
        port.chain->BeginSession();
    port.chain->TakeDue(INT64_MAX);  // the open flushes whatever was on its way
    m_nOpen = com;
    m_bGone = false;
    // With a probe, Frame takes the next four bytes written as one message.
    m_nProbeLeft = probe ? 4 : 0;
    m_partial.clear();
    if (m_bThreaded) {
        m_bRun = true;
        m_bReceiving = true;
        m_rxThread = std::thread([this] { ReceiveLoop(); });
    }
    return 1;
}

void SimLink::StopReceive()
{
    if (!m_rxThread.joinable())
        return;
    // m_bRun is cleared before the wake, so a thread asleep without a deadline wakes and sees it;
    // the caller must not hold m_lock, which the thread takes.
    m_bRun = false;
    m_rxWake.Notify();
    m_rxThread.join();
}

int SimLink::Close()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_nCloseCalls;
    }
    CloseOpen();
    return 1;
}

void SimLink::CloseOpen()
{
    StopReceive();
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_nOpen != 0)
        ++m_nCloses;
    m_nOpen = 0;
    m_bGone = false;
    m_nWatch = 0;  // closing ends the watch
    m_pWatcher = nullptr;
}

int SimLink::PortsInTable() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_ports.size());
}

int SimLink::IsOpen() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nOpen != 0 ? 1 : 0;
}

void SimLink::SetPort(int n)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_nPort = n;
}

int SimLink::GetPort() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nPort;
}

void SimLink::ScanComPorts()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_listed.clear();
    for (size_t i = 0; i < m_ports.size(); ++i) {
        const int com = static_cast<int>(i) + 1;
        // The open port is not listed: COM1 free, COM2 held and COM3 open give {1}.
        if (m_ports[i].present && !m_ports[i].held && com != m_nOpen)
            m_listed.push_back(com);
    }
}

int SimLink::GetPortCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_listed.size());
}

int SimLink::GetListedPort(int i) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Returns 0 for an index outside the last scan; no COM number is 0.
    if (i < 0 || i >= static_cast<int>(m_listed.size()))
        return 0;
    return m_listed[static_cast<size_t>(i)];
}

int64_t SimLink::NextDue()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Returns -1 while closed or gone, so the clocks stop waiting for answers.
    if (m_nOpen == 0 || m_bGone)
        return -1;
    return m_ports[static_cast<size_t>(m_nOpen - 1)].chain->NextDue();
}

void SimLink::DeliverDue(int64_t time)
{
    Bytes chunk;
    std::vector<size_t> cuts;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_nOpen == 0 || m_bGone)
            return;
        SimChain& chain = *m_ports[static_cast<size_t>(m_nOpen - 1)].chain;
        for (auto& out : chain.TakeDue(time)) {
            // The hook may change the answer before it is logged, so the log shows what the PC
            // got.
            if (m_onAnswer)
                m_onAnswer(out.bytes);
            chain.LogSent(out.bytes, time);
            chunk.insert(chunk.end(), out.bytes.begin(), out.bytes.end());
        }
        if (chunk.empty())
            return;
        // Cuts are 1..m_nChunkMax bytes apart: with 10 bytes, a limit of 4 and positions 3, 5, 9,
        // 12, the cuts are 3, 5, 9; with the size appended, the pieces are 3, 2, 4 and 1 bytes.
        for (size_t pos = 0; m_nChunkMax > 0 && pos < chunk.size();) {
            pos += 1 + m_rng() % static_cast<unsigned>(m_nChunkMax);
            if (pos < chunk.size())
                cuts.push_back(pos);
        }
    }
    // The decoder runs outside the lock, as it may write back.
    size_t from = 0;
    cuts.push_back(chunk.size());
    for (size_t to : cuts) {
        m_App.DatenEmpfangen(chunk.data() + from, static_cast<int>(to - from));
        from = to;
    }
}

void SimLink::ReceiveLoop()
{
    while (m_bRun) {
        // The count is read before the checks, so a Notify arriving in between changes it and the
        // sleep returns at once.
        const uint64_t seen = m_rxWake.Count();
        if (IsGone()) {
            // As the program's receive thread at a hang-up: it reports the loss and ends.
            m_App.PortConnection().Vanished(EIO);
            break;
        }
        DeliverDue(m_Clock.Time());
        const int64_t due = NextDue();
        // A stop asked for during delivery skips the sleep.
        if (!m_bRun)
            break;
        // With nothing due, the thread sleeps until a write, Unplug, report or stop wakes it.
        if (due < 0)
            m_Clock.SleepUntilWoken(m_rxWake, seen);
        else
            m_Clock.SleepUntil(m_Clock.ClockOf(due), m_rxWake, seen);
    }
    m_bReceiving = false;
}

void SimLink::SetWriteFails(std::function<bool(uint8_t)> fails)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_writeFails = std::move(fails);
}

void SimLink::OnByte(std::function<void(uint8_t)> hook)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_onByte = std::move(hook);
}

void SimLink::OnMessage(std::function<void(const Bytes&)> hook)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_onMessage = std::move(hook);
}

void SimLink::OnAnswer(std::function<void(Bytes&)> hook)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_onAnswer = std::move(hook);
}

void SimLink::SetChunking(unsigned seed, int maxLen)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_rng.seed(seed);
    // A limit of 0 or less hands each delivery over in one piece.
    m_nChunkMax = maxLen;
}

std::vector<SimLink::Bytes> SimLink::Messages() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<Bytes> out;
    for (const auto& m : m_messages)
        out.push_back(m.bytes);
    return out;
}

std::vector<SimLink::Message> SimLink::TimedMessages() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_messages;
}

std::vector<SimLink::Bytes> SimLink::Writes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_writes;
}

SimLink::Bytes SimLink::AllBytes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bytes;
}

SimLink::Bytes SimLink::TakeBytes()
{
    std::lock_guard<std::mutex> guard(m_lock);
    Bytes taken;
    // The swap empties m_bytes, so the next call returns only the bytes written since.
    taken.swap(m_bytes);
    return taken;
}

int SimLink::FramingErrors() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nFramingErrors;
}

void SimLink::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Framing errors, a partial message and the counters are kept.
    m_messages.clear();
    m_writes.clear();
    m_bytes.clear();
}

int SimLink::Opens() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nOpens;
}

int SimLink::Closes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nCloses;
}

int SimLink::CloseCalls() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nCloseCalls;
}

void GoOnlineOnChain(CFennickApp& app, SimLink& link, SimChain& chain,
                     std::initializer_list<int> present)
{
    // A chain is added only to an empty table; otherwise COM1 is whichever chain is already there.
    if (link.PortsInTable() == 0)
        link.AddPort(chain);
    app.SetSerialLink(&link);
    link.SetPort(1);
    link.OpenFound();
    app.m_bDongleFound = 1;
    app.m_bOnline = 1;
    for (int n : present) {
        // Each present controller goes into the chain's loop and is marked present in the
        // application.
        chain.SetController(n, true);
        app.m_bPresent[n] = 1;
    }
}
