// Placeholder: the acknowledged send engine replaces this file.
#include "link/FennickApp.h"

void CFennickApp::ClearContCommand(int n)
{
    std::lock_guard<std::mutex> guard(m_ChannelLock[n]);
    m_bWaitAck[n] = 0;
    m_aLastCommand[n].clear();
}

int CFennickApp::GetNumPresentControllers() const
{
    int count = 0;
    for (int n = 0; n < CONT_MAX; ++n)
        count += m_bPresent[n] ? 1 : 0;
    return count;
}
