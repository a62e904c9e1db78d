// Limiter reports on their way to the screen: what the rows of a window record between two
// frames, what each frame shows and repaints, and the clock that takes the frames.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <vector>

#include "ManualFrames.h"
#include "shell/LedFrames.h"

using Leds = CLedStates::Leds;

// One row's records between frames and what each frame makes of them: every state a report
// set is shown for a frame, the flags' state at the frame after; a frame repaints the row
// only where the screen shows something else.
TEST(LedStates, EachFrameShowsWhatTheReportsSetSinceTheLast)
{
    struct Frame {
        std::vector<Leds> records;  // the reports since the frame before, in order
        Leds live;                  // what the flags hold when the frame takes them
        bool repaint;
        Leds shown;
    };
    const struct {
        const char* name;
        int painted;  // what the screen shows before; -1: nothing yet
        std::vector<Frame> frames;
    } cases[] = {
        {"nothing painted yet", -1, {{{0x01}, 0x01, true, 0x01}, {{}, 0x01, false, 0x01}}},
        {"what the screen shows already", 0x01, {{{0x01, 0x01}, 0x01, false, 0x01}}},
        {"lit for one report", 0, {{{0x02, 0}, 0, true, 0x02}, {{}, 0, true, 0}, {{}, 0, false, 0}}},
        {"dark for one report", 0x3F, {{{0, 0x3F}, 0x3F, true, 0}, {{}, 0x3F, true, 0x3F}}},
        {"one band lit for one report, another kept", 0,
         {{{0x09, 0x08}, 0x08, true, 0x09}, {{}, 0x08, true, 0x08}}},
        // The next report set the flags before the frame read them; its record follows.
        {"flags ahead of the records", 0, {{{0x04}, 0, true, 0x04}, {{0}, 0, true, 0}}},
        {"many reports, each state once", 0,
         {{{0x01, 0x02, 0x01, 0x02}, 0x02, true, 0x01}, {{}, 0x02, true, 0x02}}},
        {"a report in the frame that shows a passing state", 0,
         {{{0x10, 0}, 0, true, 0x10}, {{0x20}, 0x20, true, 0x20}, {{}, 0x20, false, 0x20}}},
    };
    const int n = 6;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLedStates states;
        Leds flags = c.painted >= 0 ? Leds(c.painted) : 0;
        const auto live = [&](int) { return flags; };
        if (c.painted >= 0) {
            EXPECT_TRUE(states.Painted(n, flags, live));
        }
        for (size_t k = 0; k < c.frames.size(); ++k) {
            const Frame& f = c.frames[k];
            for (Leds lit : f.records)
                states.Record(n, lit);
            flags = f.live;
            const uint32_t rows = states.TakeFrame(live);
            EXPECT_EQ(rows, f.repaint ? 1u << n : 0u) << k;
            EXPECT_EQ(states.Shown(n, f.live), f.shown) << k;
            if (rows) {
                EXPECT_TRUE(states.Painted(n, states.Shown(n, f.live), live)) << k;
            }
        }
    }
}

// A report of what the screen shows, for a row with nothing pending, needs no frame at all; a
// paint that read the flags before a report changed them (a report that, for its part, still
// saw the state on the screen as its own) asks for a frame that shows them.
TEST(LedStates, ReportsOfWhatTheScreenShowsNeedNoFrame)
{
    CLedStates states;
    Leds flags = 0x03;
    const auto live = [&](int) { return flags; };
    EXPECT_TRUE(states.Painted(7, 0x03, live));
    EXPECT_FALSE(states.Record(7, 0x03));
    EXPECT_FALSE(states.FrameDue());
    EXPECT_EQ(states.TakeFrame(live), 0u);

    // The flags cleared without a report (a configuration update); a full paint reads them,
    // then a report sets them back before the paint is done.
    flags = 0;
    const Leds drawn = states.Shown(7, flags);
    flags = 0x03;
    EXPECT_FALSE(states.Record(7, 0x03));  // the screen still showed 0x03 as steady
    EXPECT_FALSE(states.Painted(7, drawn, live));
    EXPECT_TRUE(states.FrameDue());
    EXPECT_EQ(states.TakeFrame(live), 1u << 7);
    EXPECT_EQ(states.Shown(7, flags), 0x03u);

    // Another state is a record as ever.
    EXPECT_TRUE(states.Painted(7, 0x03, live));
    flags = 0x01;
    EXPECT_TRUE(states.Record(7, 0x01));
}

TEST(LedStates, FirstRecordSinceAFrameAsksForOneAndEachRowRepaintsAlone)
{
    CLedStates states;
    EXPECT_TRUE(states.Record(3, 0x01));
    EXPECT_FALSE(states.Record(3, 0));
    EXPECT_FALSE(states.Record(30, 0x3F));
    EXPECT_TRUE(states.FrameDue());
    const Leds live[CLedStates::ROWS] = {};
    EXPECT_EQ(states.TakeFrame([&](int row) { return live[row]; }), (1u << 3) | (1u << 30));
    EXPECT_EQ(states.Shown(3, 0), 0x01u);  // lit for the one report
    EXPECT_EQ(states.Shown(30, 0), 0x3Fu);
    EXPECT_EQ(states.Shown(4, 0), 0u);
    EXPECT_TRUE(states.Record(4, 0));  // the first since that frame
}

namespace {

// A window's LED rows on a frame clock; what it was asked to repaint, frame by frame.
struct Window {
    Leds live[CLedStates::ROWS] = {};
    std::vector<uint32_t> repaints;
    std::unique_ptr<CLedFrames> leds;

    explicit Window(CFrameClock& clock)
        : leds(std::make_unique<CLedFrames>(
              clock, [this](int n) { return live[n]; },
              [this](uint32_t rows) { repaints.push_back(rows); }))
    {
    }
    // A report on the receive thread: the flags, then the record.
    void Report(int n, Leds lit)
    {
        live[n] = lit;
        leds->Record(n, lit);
    }
};

} // namespace

// The clock stands still until a report comes; it then takes a frame every screen refresh
// for every window on it, while any has something to show and a few frames longer (reports
// that come a little slower than the frames do not stop and wake it each time), and stands
// still again.
TEST(FrameClock, RunsOnlyWhileAWindowHasAFrameDue)
{
    ManualFrames clock;
    Window overview(clock), limiter(clock);
    EXPECT_FALSE(clock.IsTicking());
    overview.Report(5, 0x01);  // lit for one report
    overview.Report(5, 0);
    QApplication::processEvents();  // the wake
    EXPECT_TRUE(clock.IsTicking());
    clock.Tick();
    EXPECT_EQ(overview.repaints, std::vector<uint32_t>{1u << 5});
    EXPECT_EQ(overview.leds->Shown(5), 0x01u);
    limiter.Report(9, 0x04);  // while the clock runs: no wake, the next frame takes it
    clock.Tick();
    EXPECT_EQ(overview.repaints, (std::vector<uint32_t>{1u << 5, 1u << 5}));
    EXPECT_EQ(overview.leds->Shown(5), 0u);
    EXPECT_EQ(limiter.repaints, std::vector<uint32_t>{1u << 9});
    for (int idle = 1; idle < CFrameClock::IDLE_FRAMES; ++idle) {
        clock.Tick();
        EXPECT_TRUE(clock.IsTicking()) << idle;
    }
    limiter.Report(9, 0);  // an idle frame's worth later: the clock goes on
    clock.Tick();
    EXPECT_EQ(limiter.repaints.size(), 2u);
    EXPECT_EQ(clock.TickUntilStill(), CFrameClock::IDLE_FRAMES);
    EXPECT_EQ(overview.repaints.size(), 2u);
    EXPECT_EQ(limiter.repaints.size(), 2u);
    // A window that goes leaves the clock.
    limiter.leds.reset();
    overview.Report(5, 0x3F);
    QApplication::processEvents();
    EXPECT_EQ(clock.TickUntilStill(), 1 + CFrameClock::IDLE_FRAMES);
    EXPECT_EQ(overview.repaints.size(), 3u);
}

// A wake whose records a frame took before it arrived starts nothing.
TEST(FrameClock, AWakeForRecordsAlreadyTakenStartsNothing)
{
    ManualFrames clock;
    Window overview(clock);
    overview.Report(2, 0x01);
    clock.Tick();  // before the wake is handled
    EXPECT_EQ(overview.repaints.size(), 1u);
    QApplication::processEvents();
    EXPECT_FALSE(clock.IsTicking());
}
