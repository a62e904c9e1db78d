// The life of the link's port: every transition, and what the other threads read from it.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <utility>

#include "link/PortLife.h"

namespace {

using S = PortState;
using E = PortEvent;

const S ALL_STATES[] = {S::CLOSED, S::OPENING, S::OPEN,      S::GONE, S::REPORTED,
                        S::ASKED,  S::KEPT,    S::UNWATCHED, S::BACK, S::OFFLINE_BY_YES};
const E ALL_EVENTS[] = {E::OPENING,  E::OPENED,       E::VANISHED, E::REPORT,
                        E::ASK,      E::KEEP,         E::WATCH_FAILED, E::RETURNED,
                        E::CLOSE,    E::WENT_OFFLINE_BY_YES, E::SEARCH};

} // namespace

TEST(PortLife, EveryTransition)
{
    // Every change of state there is; any other event leaves the state as it is.
    const std::map<std::pair<S, E>, S> changes = {
        // Going online opens the port, whatever came before, but a loss being reported or
        // asked about; a loss during the opening stays a loss.
        {{S::CLOSED, E::OPENING}, S::OPENING},
        {{S::OPEN, E::OPENING}, S::OPENING},
        {{S::KEPT, E::OPENING}, S::OPENING},
        {{S::UNWATCHED, E::OPENING}, S::OPENING},
        {{S::BACK, E::OPENING}, S::OPENING},
        {{S::OFFLINE_BY_YES, E::OPENING}, S::OPENING},
        {{S::OPENING, E::OPENED}, S::OPEN},
        {{S::OPENING, E::VANISHED}, S::GONE},
        // A loss: report, question, No, the device back or its watch failed.
        {{S::OPEN, E::VANISHED}, S::GONE},
        {{S::GONE, E::REPORT}, S::REPORTED},
        {{S::REPORTED, E::ASK}, S::ASKED},
        {{S::ASKED, E::KEEP}, S::KEPT},
        {{S::KEPT, E::RETURNED}, S::BACK},
        {{S::KEPT, E::WATCH_FAILED}, S::UNWATCHED},
        // Closed for the link from anywhere (an opening that failed too); a Yes stays.
        {{S::OPENING, E::CLOSE}, S::CLOSED},
        {{S::OPEN, E::CLOSE}, S::CLOSED},
        {{S::GONE, E::CLOSE}, S::CLOSED},
        {{S::REPORTED, E::CLOSE}, S::CLOSED},
        {{S::ASKED, E::CLOSE}, S::CLOSED},
        {{S::KEPT, E::CLOSE}, S::CLOSED},
        {{S::UNWATCHED, E::CLOSE}, S::CLOSED},
        {{S::BACK, E::CLOSE}, S::CLOSED},
        // Yes to a line question (after the close), and the search that forgets it.
        {{S::CLOSED, E::WENT_OFFLINE_BY_YES}, S::OFFLINE_BY_YES},
        {{S::OPENING, E::WENT_OFFLINE_BY_YES}, S::OFFLINE_BY_YES},
        {{S::OPEN, E::WENT_OFFLINE_BY_YES}, S::OFFLINE_BY_YES},
        {{S::GONE, E::WENT_OFFLINE_BY_YES}, S::OFFLINE_BY_YES},
        {{S::REPORTED, E::WENT_OFFLINE_BY_YES}, S::OFFLINE_BY_YES},
        {{S::ASKED, E::WENT_OFFLINE_BY_YES}, S::OFFLINE_BY_YES},
        {{S::KEPT, E::WENT_OFFLINE_BY_YES}, S::OFFLINE_BY_YES},
        {{S::UNWATCHED, E::WENT_OFFLINE_BY_YES}, S::OFFLINE_BY_YES},
        {{S::BACK, E::WENT_OFFLINE_BY_YES}, S::OFFLINE_BY_YES},
        {{S::OFFLINE_BY_YES, E::SEARCH}, S::CLOSED},
    };
    for (S from : ALL_STATES) {
        for (E event : ALL_EVENTS) {
            const auto it = changes.find({from, event});
            const S expected = it == changes.end() ? from : it->second;
            EXPECT_EQ(CPortLife::Next(from, event), expected)
                << "state " << static_cast<int>(from) << ", event " << static_cast<int>(event);
        }
    }
}

TEST(PortLife, WhatTheThreadsReadOnTheWayThroughALoss)
{
    struct Step {
        E event;
        bool changes;
        S state;
        bool gone;       // nothing can be written or answered
        bool cutsWaits;  // waits for the controllers end at once
    };
    const Step steps[] = {
        {E::ASK, false, S::CLOSED, false, false},  // no loss, no question
        {E::OPENING, true, S::OPENING, false, false},
        {E::OPENED, true, S::OPEN, false, false},
        {E::REPORT, false, S::OPEN, false, false},
        {E::VANISHED, true, S::GONE, true, true},
        {E::VANISHED, false, S::GONE, true, true},  // one loss, whoever else reports it
        {E::ASK, false, S::GONE, true, true},       // not while the report is open
        {E::OPENING, false, S::GONE, true, true},   // nor opened again over it
        {E::REPORT, true, S::REPORTED, true, true},
        {E::ASK, true, S::ASKED, true, true},
        {E::ASK, false, S::ASKED, true, true},      // one thread asks
        {E::KEEP, true, S::KEPT, true, true},
        {E::RETURNED, true, S::BACK, true, true},
        {E::RETURNED, false, S::BACK, true, true},  // taken back once
        {E::WATCH_FAILED, false, S::BACK, true, true},
        {E::CLOSE, true, S::CLOSED, false, false},
        {E::RETURNED, false, S::CLOSED, false, false},  // after going offline: nothing
        {E::WENT_OFFLINE_BY_YES, true, S::OFFLINE_BY_YES, false, true},
        {E::CLOSE, false, S::OFFLINE_BY_YES, false, true},
        {E::SEARCH, true, S::CLOSED, false, false},
        // Lost during the opening: the same loss.
        {E::OPENING, true, S::OPENING, false, false},
        {E::VANISHED, true, S::GONE, true, true},
        {E::OPENED, false, S::GONE, true, true},
    };
    CPortLife life;
    for (const Step& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.event));
        EXPECT_EQ(life.Apply(step.event), step.changes);
        EXPECT_EQ(life.State(), step.state);
        EXPECT_EQ(life.IsGone(), step.gone);
        EXPECT_EQ(life.CutsWaits(), step.cutsWaits);
    }
}

TEST(PortLife, OneThreadWinsEachChange)
{
    // Two threads apply the same event at the same moment, round after round: exactly one
    // of them changes the state, however the two interleave.
    constexpr int ROUNDS = 100000;
    CPortLife life;
    std::atomic<int> round{0};
    std::atomic<int> done{0};
    std::atomic<int> wins{0};
    auto racer = [&] {
        for (int r = 1; r <= ROUNDS; ++r) {
            for (int spins = 0; round.load() < r; ++spins)
                if (spins > 1000)
                    std::this_thread::yield();
            if (life.Apply(E::ASK))
                ++wins;
            ++done;
        }
    };
    std::thread a(racer);
    std::thread b(racer);
    int doubleWins = 0;
    for (int r = 1; r <= ROUNDS; ++r) {
        // A loss reported: the question is due.
        life.Apply(E::CLOSE);
        life.Apply(E::OPENING);
        life.Apply(E::VANISHED);
        life.Apply(E::REPORT);
        wins = 0;
        done = 0;
        round = r;
        while (done.load() < 2)
            std::this_thread::yield();
        doubleWins += wins.load() == 2;
        EXPECT_GE(wins.load(), 1);
    }
    a.join();
    b.join();
    EXPECT_EQ(doubleWins, 0);
}
