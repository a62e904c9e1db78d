/*
 * Simulates a serial adapter and a chain of controllers as a byte-level state machine, guarded by
 * m_lock. After BeginSession, Receive treats the first four bytes from the PC as a probe and
 * answers it with their 7-bit sum. It then frames the following bytes into 3-byte, 2-byte or SysEx
 * messages for Message, which echoes, loops back or routes each one to a controller handler.
 * Handlers build replies through Answer, which applies the configured drops, garbles and
 * substitutions before queueing them with a due time. TakeDue and NextDue let the driving thread
 * send replies when due, and every frame in either direction goes into a capped wire log.
 */
#include "SimChain.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint8_t F0 = 0xF0, F7 = 0xF7;
constexpr size_t LOG_MAX = 200000;  // wire log entries kept

uint8_t Sum7(const SimChain::Bytes& b, size_t count)
{
    unsigned sum = 0;
    // Stops at count or at the end of b, whichever comes first. For {10, 20, 30, 40} hex the sum
    // is A0, and the low 7 bits give 20.
    for (size_t i = 0; i < count && i < b.size(); ++i)
        sum += b[i];
    return static_cast<uint8_t>(sum & 0x7F);
}

// Expected length of a SysEx message from its head, or 0 when it needs more bytes; -1 for
// a command the controllers do not take with a fixed length (read up to 0xF7).
int SysexLength(const SimChain::Bytes& b)
{
    // The command byte sits at index 2, so shorter heads cannot be sized yet.
    if (b.size() < 3)
        return 0;
    switch (b[2]) {
    case 0x00: return 54;
    case 0x02: return 22;
    case 0x09: return 12;
    case 0x0A: return 37;
    case 0x0B: return 8;
    case 0x0E: return 129;
    case 0x04:
        if (b.size() < 5)
            return 0;
        // The length is held in two 7-bit bytes, with two wire bytes per image byte plus 7 framing
        // bytes. For 01, 0A the length is 138, giving 283 bytes.
        return 2 * (b[3] * 128 + b[4]) + 7;
    default: return -1;
    }
}

std::string Padded(const std::string& name, size_t size)
{
    // Cuts or pads the name with blanks to exactly size characters.
    std::string s = name.substr(0, size);
    s.resize(size, ' ');
    return s;
}

} // namespace

SimChain::SimChain()
{
    for (int n = 0; n < CHANNELS; ++n)
        m_ctrl[n].dataSet = DefaultDataSet(n);
}

SimChain::Bytes SimChain::DefaultDataSet(int n)
{
    // Seal later writes the checksum into index 52 and F7 into index 53.
    Bytes d(54, 0);
    d[0] = F0;
    d[1] = static_cast<uint8_t>(n);
    d[2] = 0x03;
    for (int i = 3; i <= 6; ++i)
        d[i] = 110;  // 0 dB
    d[16] = 8;       // hi cut
    d[17] = 0x14;
    for (int i = 20; i <= 51; ++i)
        d[i] = 60;   // equalizer 0 dB
    Seal(d);
    return d;
}

void SimChain::Seal(Bytes& sysex)
{
    // Sums every byte before the last two into the next-to-last byte, then closes with F7. Buffers
    // shorter than 4 bytes are left unchanged.
    const size_t len = sysex.size();
    if (len < 4)
        return;
    sysex[len - 2] = Sum7(sysex, len - 2);
    sysex[len - 1] = F7;
}

SimChain::Bytes SimChain::MakeSpeakerImage(const std::string& name, int size)
{
    // block1 is at least 23 bytes, so the name at bytes 7..22 always lies in it. Size 300 gives
    // blocks of 200 and 100; size 28 gives 23 and 5.
    const size_t total = static_cast<size_t>(std::max(size, 28));
    const size_t block1 = std::max<size_t>(23, total - total / 3);
    const size_t block2 = total - block1;
    Bytes image(total);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 37);  // filter data, all 8 bits used
    // Writes a 16-bit big-endian block length and the block number. Byte at+3 keeps its filler
    // value.
    const auto head = [&image](size_t at, size_t length, uint8_t number) {
        image[at] = static_cast<uint8_t>(length >> 8);
        image[at + 1] = static_cast<uint8_t>(length & 0xFF);
        image[at + 2] = 0x85;
        image[at + 4] = number;
    };
    head(0, block1, 1);
    head(block1, block2, 2);
    const std::string padded = Padded(name, 16);
    for (int i = 0; i < 16; ++i)
        image[7 + i] = static_cast<uint8_t>(padded[i]);
    return image;
}

void SimChain::SetController(int n, bool present)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_ctrl[n].present = present;
}

bool SimChain::HasController(int n) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_ctrl[n].present;
}

void SimChain::SetSpeakerTypes(int n, const std::vector<std::string>& names)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_ctrl[n].types.clear();
    for (const auto& name : names) {
        // Names are stored padded to 16 so they compare equal with names taken from uploaded
        // images in HandleSysex. The list is capped at LIST_MAX.
        if (m_ctrl[n].types.size() >= static_cast<size_t>(LIST_MAX))
            break;
        m_ctrl[n].types.push_back({Padded(name, 16), MakeSpeakerImage(name)});
    }
}

std::vector<SimChain::SpeakerType> SimChain::GetSpeakerTypes(int n) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_ctrl[n].types;
}

SimChain::Bytes SimChain::GetDataSet(int n) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_ctrl[n].dataSet;
}

void SimChain::SetAdapterPresent(bool present)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bAdapter = present;
}

void SimChain::SetLoopBroken(bool broken)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bLoopBroken = broken;
}

void SimChain::SetSilent(int n, bool silent)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_ctrl[n].silent = silent;
}

void SimChain::DropAnswers(int n, int count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Replaces any earlier count; Answer uses it up one reply at a time.
    m_ctrl[n].dropAnswers = count;
}

void SimChain::DropNthReply(int n, Reply kind, int k)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // k counts from 1 among replies of that kind in c.replies, which nothing here resets.
    m_ctrl[n].dropNth[static_cast<int>(kind)].insert(k);
}

void SimChain::GarbleNthReply(int n, Reply kind, int k)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_ctrl[n].garbleNth[static_cast<int>(kind)].insert(k);
}

void SimChain::SetInvalidAnswers(int n, bool on)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_ctrl[n].invalidAnswers = on;
}

void SimChain::SetDoubleChannel(int n, bool on)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_ctrl[n].doubleChannel = on;
}

void SimChain::SetFilterError(int n, bool on)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_ctrl[n].filterError = on;
}

void SimChain::SetAutoSetupReply(bool on)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bAutoSetupReply = on;
}

void SimChain::SetAnswerDelayMs(int ms)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Negative delays are clamped to zero.
    m_nDelayMs = std::max(ms, 0);
}

void SimChain::SetControllerDelayMs(int ms)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_nControllerDelayMs = std::max(ms, 0);
}

void SimChain::SetLimiterByte(int n, uint8_t bits)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_ctrl[n].limiter = static_cast<uint8_t>(bits & 0x3F);
}

void SimChain::QueueLimiterReport(int n, uint8_t bits, int64_t nowMs)
{
    QueueReport(n, {static_cast<uint8_t>(0x80 + n), 0x17, static_cast<uint8_t>(bits & 0x3F)},
                nowMs);
}

void SimChain::QueueError(int n, uint8_t codeByte, int64_t nowMs)
{
    QueueReport(n, {static_cast<uint8_t>(0x80 + n), 0x18, static_cast<uint8_t>(codeByte & 0x7F)},
                nowMs);
}

void SimChain::QueueReport(int n, Bytes bytes, int64_t nowMs)
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Reports are dropped silently when the controller, the adapter or the loop is missing.
        if (!m_ctrl[n].present || !m_bAdapter || m_bLoopBroken)
            return;
        Emit(std::move(bytes), nowMs);
        hook = m_reportHook;
    }
    // The hook is copied under the lock but called after it is released, so a hook that calls back
    // into this object does not block on m_lock.
    if (hook)
        hook();
}

void SimChain::SetReportHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_reportHook = std::move(hook);
}

void SimChain::BeginSession()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The next four bytes are a probe again, and any half-framed message is dropped.
    m_nProbeLeft = 4;
    m_probe.clear();
    m_partial.clear();
}

void SimChain::Emit(Bytes bytes, int64_t nowMs)
{
    // The caller holds m_lock. TakeDue takes entries from the front up to the first one not yet
    // due.
    m_out.push_back({nowMs + m_nDelayMs, std::move(bytes)});
}

void SimChain::Receive(const uint8_t* data, size_t count, int64_t nowMs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = data[i];
        if (m_nProbeLeft > 0) {
            m_probe.push_back(b);
            if (--m_nProbeLeft == 0) {
                if (m_log.size() < LOG_MAX)
                    m_log.push_back({nowMs, true, m_probe});
                // Without an adapter the probe is logged but gets no answer.
                if (m_bAdapter)
                    Emit({Sum7(m_probe, 4)}, nowMs);
            }
            continue;
        }
        if (m_partial.empty()) {
            if (b == 0xFD || b == 0xFB || b == 0xFC) {
                Message({b}, nowMs);
                continue;
            }
            // Only these heads start a message. Any other byte is logged alone as a stray.
            if (b == F0 || (b >= 0x80 && b <= 0x9F) || (b >= 0xC0 && b <= 0xDF))
                m_partial.push_back(b);
            else if (m_log.size() < LOG_MAX)
                m_log.push_back({nowMs, true, {b}});  // stray byte
            continue;
        }
        m_partial.push_back(b);
        const uint8_t head = m_partial[0];
        bool complete = false;
        if (head >= 0x80 && head <= 0x9F)
            complete = m_partial.size() == 3;
        else if (head >= 0xC0 && head <= 0xDF)
            complete = m_partial.size() == 2;
        else {
            const int len = SysexLength(m_partial);
            // A SysEx message ends at its known length, at F7 when the length is unknown, or past
            // 2 * IMAGE_MAX + 7 bytes, so a message that never ends cannot grow without bound.
            complete = (len > 0 && m_partial.size() >= static_cast<size_t>(len)) ||
                       (len < 0 && b == F7) || m_partial.size() > 2 * IMAGE_MAX + 7;
        }
        if (complete) {
            Bytes msg;
            // The swap empties m_partial before the message is handled.
            msg.swap(m_partial);
            Message(msg, nowMs);
        }
    }
}

void SimChain::Message(const Bytes& msg, int64_t nowMs)
{
    if (m_log.size() < LOG_MAX)
        m_log.push_back({nowMs, true, msg});
    if (!m_bAdapter)
        return;
    // The echo is returned even when the loop is broken, because it comes from the adapter itself.
    if (msg[0] == 0xFD) {
        Emit(msg, nowMs);  // the adapter's echo
        return;
    }
    if (m_bLoopBroken)
        return;
    if (msg[0] == 0xFB || msg[0] == 0xFC) {
        Emit(msg, nowMs);  // one round of the loop
        return;
    }
    // Auto Setup: the chain renumbers itself and answers once.
    if (msg.size() == 3 && msg[0] >= 0x80 && msg[0] <= 0x9F && msg[1] == 0x1E) {
        const bool any = std::any_of(std::begin(m_ctrl), std::end(m_ctrl),
                                     [](const Controller& c) { return c.present; });
        // With no controller present, the message comes back unchanged; otherwise one reply is
        // sent only when m_bAutoSetupReply is set.
        if (!any)
            Emit(msg, nowMs);  // nobody takes it: it comes back
        else if (m_bAutoSetupReply)
            Emit({0x80, 0x1E, 0x00}, nowMs);
        return;
    }
    // The channel is byte 1 of a SysEx message or the low 5 bits of the head: 83 gives 3 and C5
    // gives 5.
    const int n = msg[0] == F0 ? msg[1] : (msg[0] & 0x1F);
    if (n >= CHANNELS || !m_ctrl[n].present) {
        Emit(msg, nowMs);  // returned: no controller takes it
        return;
    }
    Controller& c = m_ctrl[n];
    if (c.silent)
        return;
    if (msg[0] == F0)
        HandleSysex(c, n, msg, nowMs);
    else if (msg[0] >= 0xC0)
        Handle2Byte(c, n, msg, nowMs);
    else
        Handle3Byte(c, n, msg, nowMs);
}

void SimChain::Answer(Controller& c, int n, Bytes bytes, int64_t nowMs)
{
    // Only the exact two bytes C0+n, 19 count as an acknowledgement; acks and answers have
    // separate counters.
    const bool ack = bytes.size() == 2 && bytes[0] == 0xC0 + n && bytes[1] == 0x19;
    const int kind = static_cast<int>(ack ? Reply::Ack : Reply::Answer);
    const int count = ++c.replies[kind];
    // The nth-reply drop is checked first, so it does not use up the dropAnswers count.
    if (c.dropNth[kind].count(count))
        return;
    if (c.dropAnswers > 0) {
        --c.dropAnswers;
        return;
    }
    // invalidAnswers wins over doubleChannel, and garbling applies to the substituted bytes.
    if (c.invalidAnswers)
        bytes = {static_cast<uint8_t>(0xC0 + n), 0x17};
    else if (c.doubleChannel)
        bytes = {static_cast<uint8_t>(0xC0 + n), 0x1A};
    if (c.garbleNth[kind].count(count))
        Garble(bytes);
    // A held reply carries both delays and waits in m_late, outside the ordered m_out.
    if (m_nControllerDelayMs > 0)
        m_late.push_back({nowMs + m_nDelayMs + m_nControllerDelayMs, std::move(bytes)});
    else
        Emit(std::move(bytes), nowMs);
}

void SimChain::Garble(Bytes& reply)
{
    // Adding one to a SysEx message's checksum byte makes it disagree with Seal's sum; shorter
    // replies get 7F as their second byte.
    if (reply[0] == F0 && reply.size() >= 4)
        reply[reply.size() - 2] = static_cast<uint8_t>((reply[reply.size() - 2] + 1) & 0x7F);
    else if (reply.size() >= 2)
        reply[1] = 0x7F;
}

void SimChain::HandleSysex(Controller& c, int n, const Bytes& msg, int64_t nowMs)
{
    const Bytes ack{static_cast<uint8_t>(0xC0 + n), 0x19};
    // A message shorter than 3 bytes falls to the default case and is only acknowledged.
    switch (msg.size() >= 3 ? msg[2] : 0xFF) {
    case 0x0B: {  // IS_ALIVE_ADVANCED
        // Seal overwrites index 5 with the checksum and index 6 with F7.
        Bytes alive{F0, static_cast<uint8_t>(n), 0x0C, c.status, c.limiter, 0, F7};
        Seal(alive);
        Answer(c, n, alive, nowMs);
        return;
    }
    case 0x00:  // DAT_SETUP
        // Only messages of exactly the right length overwrite the stored bytes, but the data set
        // is re-sealed either way.
        if (msg.size() == 54)
            std::copy(msg.begin() + 3, msg.begin() + 52, c.dataSet.begin() + 3);
        Seal(c.dataSet);
        break;
    case 0x02:  // DAT_GRUND
        if (msg.size() == 22)
            std::copy(msg.begin() + 3, msg.begin() + 20, c.dataSet.begin() + 3);
        Seal(c.dataSet);
        break;
    case 0x0A:  // LEV_PEQ
        if (msg.size() == 37)
            std::copy(msg.begin() + 3, msg.begin() + 35, c.dataSet.begin() + 20);
        Seal(c.dataSet);
        break;
    case 0x04: {  // BLK_FILT: store the image under the name it carries
        const size_t len = msg.size() >= 5 ? static_cast<size_t>(msg[3] * 128 + msg[4]) : 0;
        // A length that does not match the message size, or one above IMAGE_MAX, gets the 0x17
        // reply instead of an ack.
        if (msg.size() != 2 * len + 7 || len > static_cast<size_t>(IMAGE_MAX)) {
            Answer(c, n, {static_cast<uint8_t>(0xC0 + n), 0x17}, nowMs);
            return;
        }
        Bytes image(len);
        for (size_t i = 0; i < len; ++i)
            image[i] = static_cast<uint8_t>(msg[5 + 2 * i] * 128 + msg[6 + 2 * i]);
        // Bytes 7..22 hold the name, matching the MakeSpeakerImage layout. A shorter image is
        // filed under 16 blanks.
        std::string name = len >= 23 ? std::string(image.begin() + 7, image.begin() + 23)
                                     : Padded("", 16);
        auto same = std::find_if(c.types.begin(), c.types.end(),
                                 [&](const SpeakerType& t) { return t.name == name; });
        if (c.filterError) {
            // k is the 1-based slot of the same name, or the next free slot. Nothing is stored in
            // this case.
            const int k = same == c.types.end() ? static_cast<int>(c.types.size()) + 1
                                                : static_cast<int>(same - c.types.begin()) + 1;
            Answer(c, n, {static_cast<uint8_t>(0x80 + n), 0x19, static_cast<uint8_t>(k & 0x7F)},
                   nowMs);
            return;
        }
        // An existing name gets the new image. A new name is kept only below LIST_MAX, but it is
        // acknowledged either way.
        if (same != c.types.end())
            same->image = std::move(image);
        else if (c.types.size() < static_cast<size_t>(LIST_MAX))
            c.types.push_back({name, std::move(image)});
        break;
    }
    default:  // DAT_PEQ, INIT_PEQ and anything else: taken and acknowledged
        break;
    }
    Answer(c, n, ack, nowMs);
}

void SimChain::Handle2Byte(Controller& c, int n, const Bytes& msg, int64_t nowMs)
{
    if (msg[1] == 0x14) {  // BEF_IS_ALIVE
        Answer(c, n, {static_cast<uint8_t>(0x80 + n), 0x1A, c.status}, nowMs);
        return;
    }
    if (msg[1] == 0x15) {  // BEF_LD_SETUP
        Bytes reload = c.dataSet;
        // The copy is re-stamped with the channel and command byte, then re-sealed.
        reload[1] = static_cast<uint8_t>(n);
        reload[2] = 0x03;
        Seal(reload);
        Answer(c, n, reload, nowMs);
        return;
    }
    Answer(c, n, {static_cast<uint8_t>(0xC0 + n), 0x19}, nowMs);
}

void SimChain::Handle3Byte(Controller& c, int n, const Bytes& msg, int64_t nowMs)
{
    const uint8_t p = msg[1], v = msg[2];
    if (p == 0x15) {  // BEF_LD_TXT_FILT
        // v is a 1-based index into types. 0 or a value past the end gets the end reply.
        if (v >= 1 && v <= c.types.size()) {
            Bytes txt(24, 0);
            txt[0] = F0;
            txt[1] = static_cast<uint8_t>(n);
            txt[2] = 0x06;
            txt[3] = v;
            // The 16-character stored name is padded to 18 and masked to 7 bits. Head 4 bytes,
            // name 18, checksum and F7 make the 24.
            const std::string name = Padded(c.types[v - 1].name, 18);
            for (int i = 0; i < 18; ++i)
                txt[4 + i] = static_cast<uint8_t>(name[i] & 0x7F);
            Seal(txt);
            Answer(c, n, txt, nowMs);
        } else {
            Answer(c, n, {static_cast<uint8_t>(0xC0 + n), 0x1C}, nowMs);  // BEF_FILT_END
        }
        return;
    }
    if (p == 0x14) {  // BEF_LD_BLK_FILT
        if (v < 1 || v > c.types.size()) {
            Answer(c, n, {static_cast<uint8_t>(0x80 + n), 0x19, v}, nowMs);  // BEF_FILT_ERROR
            return;
        }
        const Bytes& image = c.types[v - 1].image;
        Bytes reload(2 * image.size() + 7, 0);
        reload[0] = F0;
        reload[1] = static_cast<uint8_t>(n);
        reload[2] = 0x05;
        // The image length is split into 7-bit halves: 133 gives 1 and 5.
        reload[3] = static_cast<uint8_t>(image.size() / 128);
        reload[4] = static_cast<uint8_t>(image.size() % 128);
        for (size_t i = 0; i < image.size(); ++i) {
            reload[5 + 2 * i] = static_cast<uint8_t>(image[i] >> 7);
            reload[6 + 2 * i] = static_cast<uint8_t>(image[i] & 0x7F);
        }
        Seal(reload);
        Answer(c, n, reload, nowMs);
        return;
    }
    StoreParam(c, p, v);
    Answer(c, n, {static_cast<uint8_t>(0xC0 + n), 0x19}, nowMs);
}

void SimChain::StoreParam(Controller& c, uint8_t p, uint8_t v)
{
    // Maps parameter numbers onto data set bytes: 05 goes to d[8], 22 to d[21] and 40 to d[51].
    // Unknown parameters change nothing but are still sealed and acknowledged.
    Bytes& d = c.dataSet;
    if (p <= 0x03)
        d[3 + p] = v;
    else if (p <= 0x0B)
        d[7 + (p - 0x04)] = v;  // delay pairs, high then low
    else if (p == 0x0C)
        d[18] = v;
    else if (p == 0x0D)
        d[19] = v;
    else if (p == 0x0E)
        d[15] = v;
    else if (p == 0x0F)
        d[16] = v;
    else if (p == 0x1C)
        d[20] = v;
    else if (p == 0x21)
        d[17] = v;
    else if (p >= 0x22 && p <= 0x40)
        d[21 + (p - 0x22)] = v;
    Seal(d);
}

std::vector<SimChain::Output> SimChain::TakeDue(int64_t nowMs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<Output> due;
    auto it = m_out.begin();
    // With m_out due times 10, 12 and 20 and nowMs 15, the first two are taken.
    while (it != m_out.end() && it->dueMs <= nowMs)
        ++it;
    due.assign(std::make_move_iterator(m_out.begin()), std::make_move_iterator(it));
    m_out.erase(m_out.begin(), it);
    // Held controller answers that are due join in order of time.
    auto late = std::stable_partition(m_late.begin(), m_late.end(),
                                      [nowMs](const Output& o) { return o.dueMs <= nowMs; });
    if (late != m_late.begin()) {
        due.insert(due.end(), std::make_move_iterator(m_late.begin()),
                   std::make_move_iterator(late));
        m_late.erase(m_late.begin(), late);
        // A stable sort keeps the queueing order among entries that fall due at the same time.
        std::stable_sort(due.begin(), due.end(),
                         [](const Output& a, const Output& b) { return a.dueMs < b.dueMs; });
    }
    return due;
}

int64_t SimChain::NextDue() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // -1 means nothing is queued. Only the front of m_out is read, while m_late has no order and
    // is scanned in full.
    int64_t next = m_out.empty() ? -1 : m_out.front().dueMs;
    for (const Output& o : m_late) {
        if (next < 0 || o.dueMs < next)
            next = o.dueMs;
    }
    return next;
}

void SimChain::LogSent(const Bytes& bytes, int64_t nowMs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_log.size() < LOG_MAX)
        m_log.push_back({nowMs, false, bytes});
}

std::vector<SimChain::WireEntry> SimChain::WireLog() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_log;
}

std::vector<SimChain::Bytes> SimChain::Received() const
{
    std::vector<Bytes> received;
    // Includes probes and stray bytes, because every entry from the PC counts.
    for (const auto& e : WireLog()) {
        if (e.fromPc)
            received.push_back(e.bytes);
    }
    return received;
}

std::vector<std::string> SimChain::WireLogText() const
{
    std::vector<std::string> lines;
    for (const auto& e : WireLog()) {
        // Produces lines such as "152 >> 83 14" for bytes from the PC and "<<" for bytes sent.
        std::string line = std::to_string(e.timeMs) + (e.fromPc ? " >>" : " <<");
        char hex[4];
        for (uint8_t b : e.bytes) {
            std::snprintf(hex, sizeof hex, " %02X", b);
            line += hex;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void SimChain::ClearLog()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Once LOG_MAX entries are held, new ones are dropped; clearing lets logging resume.
    m_log.clear();
}
