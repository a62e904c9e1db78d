#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The interface adapter and a MIDI loop of up to 32 Zelvar controllers, as the PC sees them
// on the serial line. Pure logic: bytes from the PC go in, bytes for the PC come out, each
// with the time at which it is due. Thread-safe: the pty runner feeds it while a test or the
// command line changes controllers and faults.
class SimChain {
public:
    using Bytes = std::vector<uint8_t>;
    static constexpr int CHANNELS = 32;
    static constexpr int LIST_MAX = 120;      // speaker types a controller holds
    static constexpr int IMAGE_MAX = 8000;    // largest speaker type image

    struct Output {
        int64_t dueMs;  // time (of the caller's clock) when the bytes may go out
        Bytes bytes;
    };
    struct WireEntry {
        int64_t timeMs;
        bool fromPc;    // true: PC to adapter (">>"), false: adapter to PC ("<<")
        Bytes bytes;
    };
    struct SpeakerType {
        std::string name;  // 16 characters, blank-padded
        Bytes image;       // the speaker type file image; the name at offsets 7..22
    };
    // The replies of a controller, as its faults count them: BEF_ACK, the plain
    // acknowledgement, or any other answer (ALIVE_ADVANCED, BEF_ALIVE, DAT_RELOAD, TXT_FILT,
    // BEF_FILT_END, BLK_FILT_RELOAD, ...).
    enum class Reply { Ack, Answer };

    SimChain();

    // ---- the chain ----
    // Puts a controller on channel n into the loop (with its data set at 0 dB) or takes it out.
    void SetController(int n, bool present);
    bool HasController(int n) const;
    // Replaces controller n's speaker types with generated images of these names.
    void SetSpeakerTypes(int n, const std::vector<std::string>& names);
    std::vector<SpeakerType> GetSpeakerTypes(int n) const;
    // The controller's data set as DAT_RELOAD would send it (54 bytes).
    Bytes GetDataSet(int n) const;
    // A valid speaker type file image of `size` bytes (at least 28) that carries `name` at
    // offset 7: block 1 (tag 0x85, number 1, the name, filter data) and block 2 (tag 0x85,
    // number 2, filter data), their lengths big-endian at their starts.
    static Bytes MakeSpeakerImage(const std::string& name, int size = 64);

    // ---- faults and behaviour ----
    void SetAdapterPresent(bool present);     // false: nothing answers at all
    void SetLoopBroken(bool broken);          // nothing that travels the loop comes back
    void SetSilent(int n, bool silent);       // controller n takes its messages, answers nothing
    void DropAnswers(int n, int count);       // controller n swallows its next `count` answers
    // Controller n's k-th reply of this kind (counted from 1 since the chain was made)
    // is swallowed, or arrives damaged: a SysEx with a wrong checksum, a two- or three-byte
    // command with the invalid code 0x7F. Each may be asked for several k.
    void DropNthReply(int n, Reply kind, int k);
    void GarbleNthReply(int n, Reply kind, int k);
    void SetInvalidAnswers(int n, bool on);   // answers with an invalid two-byte command
    void SetDoubleChannel(int n, bool on);    // answers BEF_DOUBLE
    void SetFilterError(int n, bool on);      // answers BLK_FILT with BEF_FILT_ERROR
    void SetAutoSetupReply(bool on);          // the chain answers BEF_AUTO_SETUP
    void SetAnswerDelayMs(int ms);            // every output is due this much later
    // What the controllers answer is due this much later again; the adapter's own answers
    // and what comes round the loop are not held up behind it.
    void SetControllerDelayMs(int ms);
    void SetLimiterByte(int n, uint8_t bits); // controller n's ALIVE_ADVANCED carries these
    // Unasked reports of controller n.
    void QueueLimiterReport(int n, uint8_t bits, int64_t nowMs);
    void QueueError(int n, uint8_t codeByte, int64_t nowMs);
    // Called after an unasked report was queued (from whatever thread), so that a runner
    // that sleeps until its next due output looks again; empty: none.
    void SetReportHook(std::function<void()> hook);

    // ---- the line ----
    // The PC opened or reset the line: its next four bytes are an adapter probe.
    void BeginSession();
    // Bytes from the PC at time nowMs.
    void Receive(const uint8_t* data, size_t count, int64_t nowMs);
    // Outputs that are due at nowMs, in order; removed from the queue.
    std::vector<Output> TakeDue(int64_t nowMs);
    // Time of the next queued output, or -1.
    int64_t NextDue() const;
    // Records bytes that actually went to the PC.
    void LogSent(const Bytes& bytes, int64_t nowMs);

    // ---- what happened ----
    std::vector<WireEntry> WireLog() const;
    // Messages from the PC (probe included) in order.
    std::vector<Bytes> Received() const;
    // The wire log as text lines ("  1234 >> F0 00 0B ...").
    std::vector<std::string> WireLogText() const;
    void ClearLog();

private:
    struct Controller {
        bool present = false;
        bool silent = false;
        int dropAnswers = 0;
        int replies[2] = {0, 0};       // replies made so far, by kind
        std::set<int> dropNth[2];      // which of them are swallowed, by kind
        std::set<int> garbleNth[2];    // which arrive damaged, by kind
        bool invalidAnswers = false;
        bool doubleChannel = false;
        bool filterError = false;
        uint8_t status = 0;
        uint8_t limiter = 0;  // limiter byte of its ALIVE_ADVANCED
        Bytes dataSet;  // 54-byte DAT_RELOAD image
        std::vector<SpeakerType> types;
    };

    void Message(const Bytes& msg, int64_t nowMs);
    void HandleSysex(Controller& c, int n, const Bytes& msg, int64_t nowMs);
    void Handle2Byte(Controller& c, int n, const Bytes& msg, int64_t nowMs);
    void Handle3Byte(Controller& c, int n, const Bytes& msg, int64_t nowMs);
    // An acknowledging answer of controller n, through its faults.
    void Answer(Controller& c, int n, Bytes bytes, int64_t nowMs);
    void Emit(Bytes bytes, int64_t nowMs);
    static void Garble(Bytes& reply);
    void QueueReport(int n, Bytes bytes, int64_t nowMs);
    void StoreParam(Controller& c, uint8_t p, uint8_t v);
    static Bytes DefaultDataSet(int n);
    static void Seal(Bytes& sysex);

    mutable std::mutex m_lock;  // guards every member below
    Controller m_ctrl[CHANNELS];
    bool m_bAdapter = true;
    bool m_bLoopBroken = false;
    bool m_bAutoSetupReply = true;
    int m_nDelayMs = 0;
    int m_nControllerDelayMs = 0;
    int m_nProbeLeft = 0;  // probe bytes still expected in this session
    Bytes m_probe;
    Bytes m_partial;       // the message being received
    std::vector<Output> m_out;   // in order of their making; goes out from the front
    std::vector<Output> m_late;  // controller answers held by the controller delay
    std::vector<WireEntry> m_log;
    std::function<void()> m_reportHook;
};
