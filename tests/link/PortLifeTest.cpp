// The life of the link's port: every transition, and what the other threads read from it.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "link/PortLife.h"

namespace {

using S = PortState;
using E = PortEvent;

const S ALL_STATES[] = {S::CLOSED, S::OPEN, S::GONE, S::REPORTED,
                        S::ASKED,  S::KEPT, S::BACK, S::OFFLINE};
const E ALL_EVENTS[] = {E::OPENED, E::VANISHED, E::REPORT, E::ASK, E::KEEP,
                        E::RETURNED, E::CLOSE, E::QUIT, E::SEARCH};

} // namespace

TEST(PortLife, EveryTransition)
{
    // Every change of state there is; any other event leaves the state as it is.
    const std::map<std::pair<S, E>, S> changes = {
        // Going online opens the port, whatever came before.
        {{S::CLOSED, E::OPENED}, S::OPEN},
        {{S::GONE, E::OPENED}, S::OPEN},
        {{S::REPORTED, E::OPENED}, S::OPEN},
        {{S::ASKED, E::OPENED}, S::OPEN},
        {{S::KEPT, E::OPENED}, S::OPEN},
        {{S::BACK, E::OPENED}, S::OPEN},
        {{S::OFFLINE, E::OPENED}, S::OPEN},
        // A loss: report, question, No, the device back.
        {{S::OPEN, E::VANISHED}, S::GONE},
        {{S::GONE, E::REPORT}, S::REPORTED},
        {{S::REPORTED, E::ASK}, S::ASKED},
        {{S::ASKED, E::KEEP}, S::KEPT},
        {{S::KEPT, E::RETURNED}, S::BACK},
        // Closed for the link from anywhere; a question's offline mark stays.
        {{S::OPEN, E::CLOSE}, S::CLOSED},
        {{S::GONE, E::CLOSE}, S::CLOSED},
        {{S::REPORTED, E::CLOSE}, S::CLOSED},
        {{S::ASKED, E::CLOSE}, S::CLOSED},
        {{S::KEPT, E::CLOSE}, S::CLOSED},
        {{S::BACK, E::CLOSE}, S::CLOSED},
        // Yes to a line question (after the close), and the search that forgets it.
        {{S::CLOSED, E::QUIT}, S::OFFLINE},
        {{S::OPEN, E::QUIT}, S::OFFLINE},
        {{S::GONE, E::QUIT}, S::OFFLINE},
        {{S::REPORTED, E::QUIT}, S::OFFLINE},
        {{S::ASKED, E::QUIT}, S::OFFLINE},
        {{S::KEPT, E::QUIT}, S::OFFLINE},
        {{S::BACK, E::QUIT}, S::OFFLINE},
        {{S::OFFLINE, E::SEARCH}, S::CLOSED},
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
        {E::OPENED, true, S::OPEN, false, false},
        {E::REPORT, false, S::OPEN, false, false},
        {E::VANISHED, true, S::GONE, true, true},
        {E::VANISHED, false, S::GONE, true, true},  // one loss, whoever else reports it
        {E::ASK, false, S::GONE, true, true},       // not while the report is open
        {E::REPORT, true, S::REPORTED, true, true},
        {E::ASK, true, S::ASKED, true, true},
        {E::ASK, false, S::ASKED, true, true},      // one thread asks
        {E::KEEP, true, S::KEPT, true, true},
        {E::RETURNED, true, S::BACK, true, true},
        {E::RETURNED, false, S::BACK, true, true},  // taken back once
        {E::CLOSE, true, S::CLOSED, false, false},
        {E::RETURNED, false, S::CLOSED, false, false},  // after going offline: nothing
        {E::QUIT, true, S::OFFLINE, false, true},
        {E::CLOSE, false, S::OFFLINE, false, true},
        {E::SEARCH, true, S::CLOSED, false, false},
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
