#pragma once
#include <atomic>
#include <cstdint>

// The life of the link's serial port, one state that every thread asks. It changes only
// through Apply, and Next holds every transition.
enum class PortState : int32_t {
    CLOSED,          // no port open for the link: offline, or never opened
    OPENING,         // going online opens it: a loss from now on is the link's
    OPEN,            // open, its device there
    GONE,            // the device vanished: the receive thread's report of it is showing
    REPORTED,        // that report is answered: the offline question is due
    ASKED,           // one thread asks it
    KEPT,            // answered No: online without a port, its return watched
    UNWATCHED,       // answered No, and its return cannot be watched: the user goes online
    BACK,            // the lost name was made again: the UI thread takes the port back
    OFFLINE_BY_YES,  // a line question answered Yes took the system offline: waits end
};

enum class PortEvent : int32_t {
    OPENING,              // going online begins to open the port
    OPENED,               // ... and has opened it
    VANISHED,             // the port's device failed (hang-up, I/O error)
    REPORT,               // the report of the vanished device was answered
    ASK,                  // a thread takes the due question
    KEEP,                 // the question was answered No
    WATCH_FAILED,         // the lost device's return cannot be watched (any more)
    RETURNED,             // the lost device's name was made again
    CLOSE,                // the port was closed for the link (or could not be opened)
    WENT_OFFLINE_BY_YES,  // a line question answered Yes took the system offline (after CLOSE)
    SEARCH,               // an adapter search begins: whatever took the system offline is over
};

class CPortLife {
public:
    // The state that `event` leads to from `from`; `from` itself where it does not apply.
    static PortState Next(PortState from, PortEvent event);

    // Applies `event`; true when it changed the state (one thread wins each change).
    bool Apply(PortEvent event);
    PortState State() const { return m_State.load(); }
    // The device is gone and the port not yet closed: nothing can be written or answered.
    bool IsGone() const;
    // Answered No and not yet closed or taken back: online without a port.
    bool IsKept() const;
    // Waits for the controllers or the adapter end at once: the device is gone, or a line
    // question took the system offline.
    bool CutsWaits() const;

private:
    std::atomic<PortState> m_State{PortState::CLOSED};
};
