/*
 * Resets controller n's peak and temperature flags in all three bands to zero; the configuration
 * update calls it before sending each controller's alive message.
 */
#include "link/LimTemp.h"

void CLimTemp::Clear(int n)
{
    // n must lie in 0 to CONT_MAX - 1, the first index of both arrays.
    for (int band = 0; band < 3; ++band) {
        m_nPeak[n][band] = 0;
        m_nTemp[n][band] = 0;
    }
}
