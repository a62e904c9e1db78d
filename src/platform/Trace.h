#pragma once
#include <functional>
#include <string>
#include <vector>

// Formats one trace text (at most 1023 characters, longer texts are cut) and writes it to the
// trace sink. Nothing is formatted or written unless someone listens: the file named by
// FENNICK_TRACE ("-" for stderr; unset or empty: no trace) or a TraceCapture. A null format
// writes nothing.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True while someone listens to the trace. Code that builds trace text itself asks first.
bool TraceEnabled();

// Collects every trace text written while it lives (tests); meanwhile the sink gets nothing.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::vector<std::string> Lines() const;
    bool Contains(const std::string& text) const;
    void Clear();

private:
    int m_nId;
};
