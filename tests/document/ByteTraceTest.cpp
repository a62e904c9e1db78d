// Whole dispatches compared with the stored byte trace traces/send.dat, so that a change on
// the wire shows in review as a diff of bytes. FENNICK_ACCEPT_TRACES=1 rewrites the file.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DocFixture.h"

namespace {

// The title becomes the "# " line that heads the scenario's messages in the trace.
struct Scenario {
    const char* title;
    std::function<void(DocFixture&)> run;  // from the defaults, controllers 0..7 present
};

// An empty TestBody lets the fixture be built outside a test run. Render builds one per scenario,
// and gtest calls no TearDown for these, so their acknowledgements are not checked.
struct TraceRun : DocFixture {
    void TestBody() override {}
};

const std::vector<Scenario>& Scenarios()
{
    static const std::vector<Scenario> all = {
        {"SendContAll 0, defaults, first send", [](DocFixture& f) { f.doc.SendContAll(0); }},
        {"SendContGrund 2, Bass level -12 after the defaults",
         [](DocFixture& f) {
             f.doc.SendContAll(2);
             // Takes the messages of the first full send, so the trace holds only what the change
             // sends.
             f.Sent();
             f.doc.m_Cont[2].level[0] = -12;
             f.doc.SendContGrund(2);
         }},
        {"SendContGrund 2, master delay 300 after the defaults",
         [](DocFixture& f) {
             f.doc.SendContAll(2);
             f.Sent();
             f.doc.m_Cont[2].masterDelay = 300;
             f.doc.SendContGrund(2);
         }},
        {"SendContAll 2, master delay 300 after the defaults",
         [](DocFixture& f) {
             f.doc.SendContAll(2);
             f.Sent();
             f.doc.m_Cont[2].masterDelay = 300;
             f.doc.SendContAll(2);
         }},
        {"SendContEQ 1, gain -4 and band 0 +24 after the defaults",
         [](DocFixture& f) {
             f.doc.SendContAll(1);
             f.Sent();
             f.doc.m_Cont[1].eqGain = -4;
             f.doc.m_Cont[1].eq[0] = 24;
             f.doc.SendContEQ(1);
         }},
        {"SendContAll 0, Expert Sub only, 12 dB, hi cut 80 Hz",
         [](DocFixture& f) {
             // The chained assignment sets both fields to 1.
             f.doc.m_Cont[0].expertSub = f.doc.m_Cont[0].bassOnly = 1;
             f.doc.m_Cont[0].hiCutSlope = 0;
             f.doc.SendContAll(0);
         }},
        {"SendContAll 0, Expert Sub only, 24 dB, hi cut 80 Hz",
         [](DocFixture& f) {
             f.doc.m_Cont[0].expertSub = f.doc.m_Cont[0].bassOnly = 1;
             f.doc.SendContAll(0);
         }},
        {"SendContAll 0, Expert Sub only, 36 dB, hi cut 200 Hz",
         [](DocFixture& f) {
             f.doc.m_Cont[0].expertSub = f.doc.m_Cont[0].bassOnly = 1;
             f.doc.m_Cont[0].hiCutSlope = 2;
             f.doc.m_Cont[0].hiCut = 32;
             f.doc.SendContAll(0);
         }},
        {"SendGrupGrund 0, members 5 and 3, group mutes High and inverts Master",
         [](DocFixture& f) {
             // Both controllers get their full send and then join group 0; the Sent below drops
             // those messages.
             for (int n : {3, 5}) {
                 f.doc.SendContAll(n);
                 f.doc.m_bAssoc[n][0] = 1;
             }
             f.Sent();
             f.doc.m_Grup[0].mute[2] = 1;
             f.doc.m_Grup[0].masterPhaseRev = 1;
             f.doc.SendGrupGrund(0);
         }},
        {"ControllerAuslesen, controllers 0..7 present",
         [](DocFixture& f) { f.doc.ControllerAuslesen(); }},
    };
    return all;
}

std::string Render()
{
    std::ostringstream out;
    // Uses a fresh fixture for each scenario, so no values or messages carry over; the trace
    // follows the order of the list.
    for (const Scenario& s : Scenarios()) {
        TraceRun f;
        f.Defaults();
        f.Online({0, 1, 2, 3, 4, 5, 6, 7});
        s.run(f);
        out << "# " << s.title << "\n";
        for (const std::string& m : f.Sent())
            out << ">> " << m << "\n";
    }
    return out.str();
}

}  // namespace

TEST(ByteTrace, MatchesStoredTrace)
{
    // The file is opened in binary mode on both paths, so the LF line ends are compared exactly as
    // rendered.
    const auto path = std::filesystem::path(FENNICK_TRACES_DIR) / "send.dat";
    const std::string now = Render();
    const char* accept = std::getenv("FENNICK_ACCEPT_TRACES");
    // Only the exact value 1 rewrites the file; the test then skips rather than pass by comparing
    // its own output.
    if (accept && std::string(accept) == "1") {
        std::ofstream(path, std::ios::binary) << now;
        GTEST_SKIP() << "rewrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path << " missing; run with FENNICK_ACCEPT_TRACES=1";
    std::stringstream stored;
    stored << in.rdbuf();
    // The whole text is compared at once, so any changed, added or lost message, or a reordered
    // scenario, fails.
    EXPECT_EQ(now, stored.str());
}
