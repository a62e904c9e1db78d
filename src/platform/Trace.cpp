/*
 * Routes formatted trace text either to a sink chosen by the FENNICK_TRACE environment variable
 * or, while any TraceCapture exists, into each capture's line list instead. One process-wide
 * TraceState holds the sink, the live captures keyed by id and a cached flag that tells
 * TraceEnabled whether anyone listens, so a silent trace costs one atomic load. The variable is
 * read once, under the state lock, the first time the flag is needed or a capture is created or
 * destroyed.
 */
#include "platform/Trace.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// vsnprintf cuts longer text to 1023 characters and still terminates it.
constexpr int TRACE_BUFFER = 1024;

struct TraceState {
    std::mutex lock;  // guards everything below but `listening`
    FILE* sink = nullptr;  // the FENNICK_TRACE file, stderr for "-", null: no trace
    bool resolved = false;
    // Capture ids start at 1 and are never reused, so one capture's entry cannot collide with
    // another's.
    int nextId = 1;
    std::map<int, std::vector<std::string>> captures;
    // -1 until FENNICK_TRACE was read, then 1 while a sink or a capture listens, else 0.
    std::atomic<int> listening{-1};
};

TraceState& State()
{
    // Never deleted, so the state outlives static destructors that may still trace during exit.
    static TraceState* state = new TraceState;  // lives until exit; traces may come late
    return *state;
}

// Reads FENNICK_TRACE once; under the lock.
void Resolve(TraceState& s)
{
    // Runs once per process; later changes to FENNICK_TRACE are not seen.
    if (s.resolved)
        return;
    s.resolved = true;
    const char* path = std::getenv("FENNICK_TRACE");
    if (!path || !*path)
        return;
    if (std::strcmp(path, "-") == 0) {
        s.sink = stderr;
        return;
    }
    // "a" appends, keeping earlier traces in the file; "e" is the glibc close-on-exec flag.
    s.sink = std::fopen(path, "ae");
    if (!s.sink)
        std::fprintf(stderr, "FENNICK_TRACE: cannot open %s (%s), no trace\n", path,
                     std::strerror(errno));
}

// Under the lock.
void UpdateListening(TraceState& s)
{
    Resolve(s);
    // Recomputed after every change to the captures, so a capture turns tracing on even when no
    // sink exists.
    s.listening = (s.sink || !s.captures.empty()) ? 1 : 0;
}

} // namespace

bool TraceEnabled()
{
    TraceState& s = State();
    // A stale value only delays noticing a change; -1 takes the locked path that resolves the
    // sink.
    int listening = s.listening.load(std::memory_order_relaxed);
    if (listening < 0) {
        std::lock_guard<std::mutex> guard(s.lock);
        UpdateListening(s);
        listening = s.listening;
    }
    return listening > 0;
}

void DebugTrace(const char* format, ...)
{
    if (!format || !TraceEnabled())
        return;
    char buffer[TRACE_BUFFER];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // A negative n is a formatting error and drops the trace; an n of 1024 or more means the text
    // was cut, which is accepted.
    if (n < 0)
        return;
    TraceState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // While any capture lives, each capture gets a copy and the sink gets nothing.
    if (!s.captures.empty()) {
        for (auto& entry : s.captures)
            entry.second.emplace_back(buffer);
        return;
    }
    if (s.sink) {
        std::fputs(buffer, s.sink);
        std::fflush(s.sink);
    }
}

TraceCapture::TraceCapture()
{
    TraceState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    m_nId = s.nextId++;
    // operator[] creates the empty line list for this id.
    s.captures[m_nId];
    UpdateListening(s);
}

TraceCapture::~TraceCapture()
{
    TraceState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.captures.erase(m_nId);
    UpdateListening(s);
}

std::vector<std::string> TraceCapture::Lines() const
{
    TraceState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Returns a copy taken under the lock, so the caller can read it while other threads keep
    // tracing.
    return s.captures[m_nId];
}

bool TraceCapture::Contains(const std::string& text) const
{
    for (const auto& line : Lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

void TraceCapture::Clear()
{
    TraceState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.captures[m_nId].clear();
}
