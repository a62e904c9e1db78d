#pragma once
#include <QObject>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// Limiter reports reach the LEDs on the screen at most once per screen refresh. The receive
// thread only records, per controller row, the states its reports set; at the next frame the
// UI thread takes them and repaints just those rows. Every state a report set is shown for at
// least one frame: an LED that reports lit and cleared again between two frames is shown lit
// in one frame and dark in another (one that keeps changing faster than the frames blinks at
// the frame rate), and once the reports stop the LEDs show what the flags hold. A report of
// what the screen shows already, while nothing else is pending for its row, costs the UI
// thread nothing.

// The records of one window's LED rows, and what each row shows in the current frame.
class CLedStates {
public:
    static constexpr int ROWS = 32;
    // The LEDs of a row, one bit each: peak bands 0-2 in bits 0-2, temperature bands 0-2 in
    // bits 3-5; a set bit is a lit LED.
    using Leds = uint32_t;
    static constexpr Leds ALL = 0x3F;

    CLedStates();
    // Any thread, after the report set the flags: the report set the LEDs of row n to `lit`.
    // True for the first record since the last frame: the UI thread is to be told.
    bool Record(int n, Leds lit);
    // UI thread, at a frame; `live(n)` is what the flags of row n hold now. Decides what each
    // row shows until the next frame; returns the rows whose LEDs are to show something else
    // than a paint last drew there.
    uint32_t TakeFrame(const std::function<Leds(int)>& live);
    // UI thread: what the LEDs of row n show until the next frame, `live` what its flags hold.
    Leds Shown(int n, Leds live) const
    {
        return (m_nUnsettled & (1u << n)) ? m_shown[size_t(n)] : live;
    }
    // UI thread: a paint drew these LEDs in row n. False when the row's flags changed since
    // the paint read them: a frame is due that shows them.
    bool Painted(int n, Leds drawn, const std::function<Leds(int)>& live);
    // A frame is due: a row shows other than its flags or owes a state, or a report came.
    bool FrameDue() const { return m_nUnsettled != 0 || m_nRows.load() != 0; }

private:
    // One row's next frame, from the states its reports set since the last (`lit`, `dark`),
    // its flags now and what the screen shows.
    Leds NextShown(int n, Leds lit, Leds dark, Leds now, Leds before);
    // Row n is settled and the screen shows `shown`: reports of that state need no frame.
    // False, and the row recorded for the next frame, when its flags hold something else by
    // now.
    bool MarkSteady(int n, Leds shown, const std::function<Leds(int)>& live);

    std::atomic<uint32_t> m_nRows{0};                  // rows recorded since the last frame
    std::array<std::atomic<uint32_t>, ROWS> m_seen{};  // since then: lit in bits 0-5, dark 8-13
    // UI thread only.
    uint32_t m_nUnsettled = 0;              // rows that show other than their flags, or owe
    std::array<Leds, ROWS> m_shown{};       // what such a row shows in this frame
    std::array<Leds, ROWS> m_owedLit{};     // LEDs that a later frame must show lit
    std::array<Leds, ROWS> m_owedDark{};    // ... and dark
    std::array<int32_t, ROWS> m_painted{};  // what a paint last drew; -1: nothing yet
    // What the screen shows of a settled row, for the receive thread; -1 while the row is
    // not settled or not painted as it is to be seen.
    std::array<std::atomic<int32_t>, ROWS> m_steady;
};

class CFennickApp;

// The LEDs of controller n as the application's flags hold them (any thread); the peak LEDs
// alone are those of PEAK_LEDS.
CLedStates::Leds LedsOf(const CFennickApp& app, int n);
constexpr CLedStates::Leds PEAK_LEDS = 0x07;

class CLedFrames;

// The screen refresh as the LED rows of the windows see it: while any of them has something
// to show, it calls each once per refresh of the primary screen (one timer for all), and it
// stops when none has; the first record after that wakes it.
class CFrameClock : public QObject {
public:
    // Frames with nothing to do before the clock stands still: reports that come a little
    // slower than the frames do not stop and wake it each time.
    static constexpr int IDLE_FRAMES = 1;

    CFrameClock();
    ~CFrameClock() override;
    // Any thread: a row was recorded while the clock may stand still.
    void Wake();
    // UI thread: one screen refresh; each window takes its frame.
    void Frame();
    // The clock runs: a record needs no wake.
    bool IsTicking() const { return m_bTicking.load(); }
    // The time between two frames: one refresh of the primary screen, rounded up to whole
    // milliseconds (60 Hz where the screen does not say).
    static int FrameMs();

protected:
    // Frame() once every `ms` milliseconds from now on, until StopTicks.
    virtual void StartTicks(int ms);
    virtual void StopTicks();

private:
    friend class CLedFrames;
    void Attach(CLedFrames* frames);
    void Detach(CLedFrames* frames);
    void Start();
    bool Due() const;
    // Marks the clock as standing; false (and running again) when a record came meanwhile.
    bool StandStill();

    std::vector<CLedFrames*> m_clients;  // UI thread
    QTimer m_Timer;
    std::atomic<bool> m_bTicking{false};
    int m_nIdleFrames = 0;  // UI thread: frames in a row that had nothing to do
};

// The LED rows of one window on the frame clock.
class CLedFrames {
public:
    using Leds = CLedStates::Leds;
    // `live(n)`: what the flags of row n hold; `repaint(rows)`: asks for a paint of the LEDs
    // of those rows (UI thread).
    CLedFrames(CFrameClock& clock, std::function<Leds(int)> live,
               std::function<void(uint32_t)> repaint);
    ~CLedFrames();
    CLedFrames(const CLedFrames&) = delete;
    CLedFrames& operator=(const CLedFrames&) = delete;
    // Any thread: a report set row n's LEDs to `lit`.
    void Record(int n, Leds lit);
    // UI thread, for painting: what row n shows now, and that a paint drew it.
    Leds Shown(int n) const { return m_States.Shown(n, m_live(n)); }
    void Painted(int n, Leds drawn);

private:
    friend class CFrameClock;
    // Takes the frame; false when there was nothing to take.
    bool Frame();
    bool FrameDue() const { return m_States.FrameDue(); }

    CFrameClock& m_Clock;
    std::function<Leds(int)> m_live;
    std::function<void(uint32_t)> m_repaint;
    CLedStates m_States;
};
