#include "platform/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace {

constexpr int TRACE_BUFFER = 1024;

struct TraceState {
    std::mutex lock;  // guards everything below
    FILE* file = nullptr;
    bool opened = false;
    int nextId = 1;
    std::map<int, std::vector<std::string>> captures;
};

TraceState& State()
{
    static TraceState* state = new TraceState;  // lives until exit; traces may come late
    return *state;
}

FILE* Sink(TraceState& s)
{
    if (!s.opened) {
        s.opened = true;
        const char* path = std::getenv("FENNICK_TRACE");
        if (path && *path)
            s.file = std::fopen(path, "a");
    }
    return s.file ? s.file : stderr;
}

} // namespace

void DebugTrace(const char* format, ...)
{
    if (!format)
        return;
    char buffer[TRACE_BUFFER];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return;
    TraceState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.captures.empty()) {
        for (auto& entry : s.captures)
            entry.second.emplace_back(buffer);
        return;
    }
    FILE* out = Sink(s);
    std::fputs(buffer, out);
    std::fflush(out);
}

TraceCapture::TraceCapture()
{
    TraceState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    m_nId = s.nextId++;
    s.captures[m_nId];
}

TraceCapture::~TraceCapture()
{
    TraceState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.captures.erase(m_nId);
}

std::vector<std::string> TraceCapture::Lines() const
{
    TraceState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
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
