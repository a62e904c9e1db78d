#include "shell/LedFrames.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "link/FennickApp.h"

// ---- states ----

CLedStates::CLedStates()
{
    m_painted.fill(-1);
    for (auto& steady : m_steady)
        steady.store(-1);
}

bool CLedStates::Record(int n, Leds lit)
{
    lit &= ALL;
    // The flags this report set come before this look at what the screen shows; the UI thread
    // stores that before it reads the flags again (MarkSteady).
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_steady[size_t(n)].load(std::memory_order_relaxed) == int32_t(lit))
        return false;
    m_seen[size_t(n)].fetch_or(lit | (~lit & ALL) << 8);
    // After the states: a frame that finds the row also finds what it recorded.
    return m_nRows.fetch_or(1u << n) == 0;
}

CLedStates::Leds CLedStates::NextShown(int n, Leds lit, Leds dark, Leds now, Leds before)
{
    const size_t i = size_t(n);
    const Leds owedLit = m_owedLit[i], owedDark = m_owedDark[i];
    const Leds owed = owedLit | owedDark;
    // An LED that owes a state shows it now (owing both: the one the screen does not show).
    const Leds showOwed = (owedLit & ~owedDark) | (owedLit & owedDark & ~before);
    // Otherwise, reported in one state only: that one; in both: the one the flags no longer
    // hold now, and the flags' state is owed to the next frame.
    const Leds fresh = (lit | dark) & ~owed;
    const Leds both = lit & dark & fresh;
    const Leds showFresh = (lit & ~dark) | (both & ~now);
    const Leds shown =
        ((showOwed & owed) | (showFresh & fresh) | (now & ~(owed | fresh))) & ALL;
    // Still owed: what was owed or reported and is not shown now.
    m_owedLit[i] = (((owedLit | lit) & owed & ~shown) | (both & now)) & ALL;
    m_owedDark[i] = (((owedDark | dark) & owed & shown) | (both & ~now)) & ALL;
    return shown;
}

uint32_t CLedStates::TakeFrame(const std::function<Leds(int)>& live)
{
    const uint32_t recorded = m_nRows.exchange(0);
    const uint32_t rows = recorded | m_nUnsettled;
    uint32_t repaint = 0;
    for (int n = 0; n < ROWS; ++n) {
        const uint32_t bit = 1u << n;
        if (!(rows & bit))
            continue;
        const uint32_t seen = (recorded & bit) ? m_seen[size_t(n)].exchange(0) : 0;
        const Leds now = live(n) & ALL;
        const Leds shown = NextShown(n, seen & ALL, (seen >> 8) & ALL, now, Shown(n, now));
        m_shown[size_t(n)] = shown;
        if (shown != now || m_owedLit[size_t(n)] != 0 || m_owedDark[size_t(n)] != 0)
            m_nUnsettled |= bit;
        else
            m_nUnsettled &= ~bit;
        // Nothing to paint where the screen shows it already.
        if (m_painted[size_t(n)] != int32_t(shown))
            repaint |= bit;
        if ((m_nUnsettled | repaint) & bit)
            m_steady[size_t(n)].store(-1, std::memory_order_relaxed);
        else
            MarkSteady(n, shown, live);
    }
    return repaint;
}

bool CLedStates::MarkSteady(int n, Leds shown, const std::function<Leds(int)>& live)
{
    m_steady[size_t(n)].store(int32_t(shown), std::memory_order_relaxed);
    // After this store, the flags again: a report that set them and still saw the state
    // before is seen here (the same pattern as in Record, the other way round).
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if ((live(n) & ALL) == shown)
        return true;
    m_steady[size_t(n)].store(-1, std::memory_order_relaxed);
    m_nRows.fetch_or(1u << n);
    return false;
}

bool CLedStates::Painted(int n, Leds drawn, const std::function<Leds(int)>& live)
{
    m_painted[size_t(n)] = int32_t(drawn);
    if (m_nUnsettled & (1u << n))
        return true;  // a frame is due anyway
    return MarkSteady(n, drawn, live);
}

CLedStates::Leds LedsOf(const CFennickApp& app, int n)
{
    CLedStates::Leds leds = 0;
    for (int k = 0; k < 3; ++k) {
        if (app.GetPeak(n, k))
            leds |= 1u << k;
        if (app.GetTemp(n, k))
            leds |= 8u << k;
    }
    return leds;
}

// ---- clock ----

CFrameClock::CFrameClock()
{
    m_Timer.setTimerType(Qt::PreciseTimer);
    connect(&m_Timer, &QTimer::timeout, this, &CFrameClock::Frame);
}

CFrameClock::~CFrameClock() = default;

int CFrameClock::FrameMs()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double hz = screen ? screen->refreshRate() : 0.0;
    return hz >= 1.0 ? int(std::ceil(1000.0 / hz)) : 17;
}

void CFrameClock::Attach(CLedFrames* frames)
{
    m_clients.push_back(frames);
}

void CFrameClock::Detach(CLedFrames* frames)
{
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), frames), m_clients.end());
}

void CFrameClock::Wake()
{
    QMetaObject::invokeMethod(this, &CFrameClock::Start, Qt::QueuedConnection);
}

bool CFrameClock::Due() const
{
    return std::any_of(m_clients.begin(), m_clients.end(),
                       [](const CLedFrames* c) { return c->FrameDue(); });
}

bool CFrameClock::StandStill()
{
    // A record that did not wake the clock, because it still ran, shows here: the record
    // comes before its look at the flag, this look after the flag.
    m_bTicking = false;
    if (!Due())
        return true;
    m_bTicking = true;
    return false;
}

void CFrameClock::Start()
{
    if (m_bTicking)
        return;
    m_bTicking = true;
    if (!Due() && StandStill())
        return;  // a frame took the records meanwhile
    m_nIdleFrames = 0;
    StartTicks(FrameMs());
}

void CFrameClock::StartTicks(int ms)
{
    m_Timer.start(ms);
}

void CFrameClock::StopTicks()
{
    m_Timer.stop();
}

void CFrameClock::Frame()
{
    bool took = false;
    for (CLedFrames* client : m_clients)
        took = client->Frame() || took;
    m_nIdleFrames = took ? 0 : m_nIdleFrames + 1;
    if (m_nIdleFrames < IDLE_FRAMES || Due())
        return;
    if (StandStill())
        StopTicks();
    else
        m_nIdleFrames = 0;
}

// ---- one window ----

CLedFrames::CLedFrames(CFrameClock& clock, std::function<Leds(int)> live,
                       std::function<void(uint32_t)> repaint)
    : m_Clock(clock), m_live(std::move(live)), m_repaint(std::move(repaint))
{
    m_Clock.Attach(this);
}

CLedFrames::~CLedFrames()
{
    m_Clock.Detach(this);
}

void CLedFrames::Record(int n, Leds lit)
{
    if (n < 0 || n >= CLedStates::ROWS)
        return;
    // While the clock runs, its next frame takes the record; otherwise it is woken, once
    // until that frame.
    if (m_States.Record(n, lit) && !m_Clock.IsTicking())
        m_Clock.Wake();
}

void CLedFrames::Painted(int n, Leds drawn)
{
    if (!m_States.Painted(n, drawn, m_live) && !m_Clock.IsTicking())
        m_Clock.Wake();
}

bool CLedFrames::Frame()
{
    const bool due = m_States.FrameDue();
    if (const uint32_t rows = m_States.TakeFrame(m_live))
        m_repaint(rows);
    return due;
}
