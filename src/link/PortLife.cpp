/*
 * Keeps the port's life as one atomic state. Next maps a state and an event to the following
 * state, or back to the same state where the event does not apply. Apply installs Next's result by
 * compare-exchange, so of racing callers exactly one makes each change. IsGone, IsKept and
 * CutsWaits sort the current state into groups.
 */
#include "link/PortLife.h"

PortState CPortLife::Next(PortState from, PortEvent event)
{
    using S = PortState;
    switch (event) {
    // A loss being reported or asked about is closed first; an opening forgets a Yes.
    case PortEvent::OPENING:
        return from == S::GONE || from == S::REPORTED || from == S::ASKED ? from : S::OPENING;
    // A loss during the opening stays a loss.
    case PortEvent::OPENED: return from == S::OPENING ? S::OPEN : from;
    case PortEvent::VANISHED: return from == S::OPENING || from == S::OPEN ? S::GONE : from;
    case PortEvent::REPORT: return from == S::GONE ? S::REPORTED : from;
    case PortEvent::ASK: return from == S::REPORTED ? S::ASKED : from;
    case PortEvent::KEEP: return from == S::ASKED ? S::KEPT : from;
    case PortEvent::WATCH_FAILED: return from == S::KEPT ? S::UNWATCHED : from;
    case PortEvent::RETURNED: return from == S::KEPT ? S::BACK : from;
    // Closing keeps the mark that a question took the system offline.
    case PortEvent::CLOSE: return from == S::OFFLINE_BY_YES ? from : S::CLOSED;
    // Unconditional, unlike every other event: any state becomes OFFLINE_BY_YES.
    case PortEvent::WENT_OFFLINE_BY_YES: return S::OFFLINE_BY_YES;
    case PortEvent::SEARCH: return from == S::OFFLINE_BY_YES ? S::CLOSED : from;
    }
    return from;
}

bool CPortLife::Apply(PortEvent event)
{
    PortState from = m_State.load();
    for (;;) {
        const PortState to = Next(from, event);
        if (to == from)
            return false;
        // On failure compare_exchange_weak loads the current state into from, also spuriously, so
        // the next turn asks Next again and returns false if the event no longer applies.
        if (m_State.compare_exchange_weak(from, to))
            return true;
    }
}

bool CPortLife::IsGone() const
{
    switch (State()) {
    case PortState::GONE:
    case PortState::REPORTED:
    case PortState::ASKED:
    case PortState::KEPT:
    case PortState::UNWATCHED:
    case PortState::BACK: return true;
    default: return false;
    }
}

bool CPortLife::IsKept() const
{
    const PortState state = State();
    return state == PortState::KEPT || state == PortState::UNWATCHED || state == PortState::BACK;
}

bool CPortLife::CutsWaits() const
{
    return IsGone() || State() == PortState::OFFLINE_BY_YES;
}
