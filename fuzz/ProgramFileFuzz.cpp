// libFuzzer target: arbitrary bytes opened as a program file. An open either succeeds
// without a message or fails with one; it never crashes or allocates beyond the input.
#include <cstdlib>
#include <string>

#include "document/FennickDoc.h"
#include "link/FennickApp.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/UiServices.h"

namespace {

class StillClock : public IClock {
public:
    int32_t Now() override { return 0; }
    void SleepMs(int32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static StillClock clock;
    static MemorySettings settings;
    QuietUiServices ui;
    CFennickApp app(clock, settings, ui);
    app.m_nFileVersion = 2;
    CFennickDoc doc(app);
    const int ok = doc.LoadProgram(data, size);
    if (ok ? (ui.boxes != 0 || !doc.IsValid()) : (ui.boxes != 1 || doc.IsValid()))
        std::abort();
    return 0;
}
