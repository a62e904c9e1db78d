#pragma once
#include "document/Records.h"
#include "link/Atomic.h"

// Peak limiter and temperature flags per controller and band, plus the run and stopped
// flags of the scan thread.
class CLimTemp {
public:
    virtual ~CLimTemp() = default;

    void Clear(int n);
    // Each flag stands alone (read only to draw it), so no ordering with other memory.
    void SetPeak(int n, int band, int value) { m_nPeak[n][band].store(value, std::memory_order_relaxed); }
    void SetTemp(int n, int band, int value) { m_nTemp[n][band].store(value, std::memory_order_relaxed); }
    int GetPeak(int n, int band) const { return m_nPeak[n][band].load(std::memory_order_relaxed); }
    int GetTemp(int n, int band) const { return m_nTemp[n][band].load(std::memory_order_relaxed); }

    AtomicBool m_bRun{0};
    AtomicBool m_bStopped{0};
    AtomicInt m_nPeak[CONT_MAX][3] = {};
    AtomicInt m_nTemp[CONT_MAX][3] = {};
};
