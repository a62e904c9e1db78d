#pragma once
#include "document/Records.h"
#include "link/Atomic.h"

// Peak limiter and temperature flags per controller and band, plus the run and stopped
// flags of the scan thread.
class CLimTemp {
public:
    virtual ~CLimTemp() = default;

    void Clear(int n);
    void SetPeak(int n, int band, int value) { m_nPeak[n][band] = value; }
    void SetTemp(int n, int band, int value) { m_nTemp[n][band] = value; }
    int GetPeak(int n, int band) const { return m_nPeak[n][band]; }
    int GetTemp(int n, int band) const { return m_nTemp[n][band]; }

    AtomicBool m_bRun{0};
    AtomicBool m_bStopped{0};
    AtomicInt m_nPeak[CONT_MAX][3] = {};
    AtomicInt m_nTemp[CONT_MAX][3] = {};
};
