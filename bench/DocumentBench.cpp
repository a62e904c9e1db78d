// Document hot paths: one EQ slider step, and load/save of a full program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "document/Archive.h"
#include "document/DocWire.h"
#include "document/FennickDoc.h"
#include "link/FennickApp.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/UiServices.h"

namespace {

// Benchmarks three document paths on an application whose clock stands still and whose settings
// and UI services are quiet: one EQ band step turned into controller messages, a save of a full
// program, and a load of that saved program. Each benchmark fills its document with FillProgram
// first, so all three work on the same large program. The save and load benchmarks share one
// temporary file path; the load benchmark writes the file once before timing and removes it at the
// end.
class StillClock : public IClock {
public:
    int32_t Now() override { return 0; }
    void SleepMs(int32_t) override {}
};

struct BenchApp {
    StillClock clock;
    MemorySettings settings;
    QuietUiServices ui;
    CFennickApp app{clock, settings, ui};
    // Set before any document is built, so every save and load here uses this file version.
    BenchApp() { app.m_nFileVersion = 2; }
};

// A program with long names, 32 groups and every controller in four groups.
void FillProgram(CFennickDoc& doc)
{
    doc.LoadContDefault();
    for (int i = 0; i < CONT_MAX; ++i) {
        doc.m_Cont[i].name = std::string(300, char('a' + i % 26));
        doc.m_Grup[i].used = 1;
        doc.m_Grup[i].name = std::string(260, char('A' + i % 26));
        // Each group gets a different EQ band set to 4.
        doc.m_Grup[i].eq[i % EQ_BANDS] = 4;
        // For i = 1 the controller joins groups 1, 6, 11 and 16, wrapping modulo GRUP_MAX.
        for (int k = 0; k < 4; ++k)
            doc.m_bAssoc[i][(i + 5 * k) % GRUP_MAX] = 1;
    }
}

// Merge, change count and message build of one EQ band step.
void BM_EqSliderStep(benchmark::State& state)
{
    BenchApp b;
    CFennickDoc doc(b.app);
    FillProgram(doc);
    // Computing and recording the values once gives the first timed step a last-sent baseline to
    // compare against.
    doc.CalcContValues(3);
    CFennickDoc::CopyContValues(doc.m_ContSend, &b.app.m_LastSent[3]);
    std::vector<CByteArray> msgs;
    int value = 0;
    for (auto _ : state) {
        // Flipping band 17 between 0 and 1 makes each iteration a real change.
        value = value == 0 ? 1 : 0;
        doc.m_Cont[3].eq[17] = value;
        doc.CalcContValues(3);
        const int count = doc.CountContEQChanges(3);
        msgs.clear();
        // More than one changed band builds one combined message; otherwise only the changes
        // against the last-sent values are built, under the last-sent lock.
        if (count > 1) {
            msgs.push_back(docwire::BuildLevPeq(3, doc.m_ContSend));
        } else {
            std::lock_guard<std::mutex> guard(b.app.m_LastSentLock);
            docwire::BuildEQParams(3, doc.m_ContSend, b.app.m_LastSent[3], msgs);
        }
        benchmark::DoNotOptimize(msgs.data());
        // The next step then compares against the values of this step.
        CFennickDoc::CopyContValues(doc.m_ContSend, &b.app.m_LastSent[3]);
    }
}
BENCHMARK(BM_EqSliderStep);

std::string BenchPath()
{
    return (std::filesystem::temp_directory_path() / "fennick-bench-program.fnk").string();
}

void BM_SaveFullProgram(benchmark::State& state)
{
    BenchApp b;
    CFennickDoc doc(b.app);
    FillProgram(doc);
    const std::string path = BenchPath();
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.OnSaveDocument(path));
    // The size is that of the file written by the last save.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_SaveFullProgram)->Unit(benchmark::kMicrosecond);

void BM_LoadFullProgram(benchmark::State& state)
{
    BenchApp b;
    CFennickDoc doc(b.app);
    FillProgram(doc);
    const std::string path = BenchPath();
    doc.OnSaveDocument(path);
    for (auto _ : state) {
        // A fresh document each iteration keeps one load from affecting the next.
        CFennickDoc loaded(b.app);
        benchmark::DoNotOptimize(loaded.OnOpenDocument(path));
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_LoadFullProgram)->Unit(benchmark::kMicrosecond);

}  // namespace
