#pragma once
#include <functional>
#include <string>
#include <vector>

// Formats one trace text (at most 1023 characters, longer texts are cut) and writes it to the
// trace sink: stderr, or the file named by FENNICK_TRACE. A null format writes nothing.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Collects every trace text written while it lives (tests).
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
