// Dispatchers, change counters and message builders of the settings.
#include "document/DocWire.h"
#include "document/FennickDoc.h"
#include "link/FennickApp.h"
#include "platform/Trace.h"

// Every message for controller n goes through the application's sender.
void CFennickDoc::Send(int n, const CByteArray& msg)
{
    m_App.ContDatenSenden(n, msg);
}

// Keeps the merged values just sent as the reference for the next change counts. The same lock
// guards each read of m_LastSent here.
void CFennickDoc::StoreLastSent(int i)
{
    std::lock_guard<std::mutex> guard(m_App.m_LastSentLock);
    CopyContValues(m_ContSend, &m_App.m_LastSent[i]);
}

// CalcContValues must fill m_ContSend before anything compares or builds, and StoreLastSent comes
// last so the counts compare against the previous send. The first send, or more than two weighted
// changes, goes as one complete setup message. Example: a master level change (1) plus one delay
// change (2) counts 3 and goes as the full setup.
void CFennickDoc::SendContAll(int i)
{
    if (!m_App.IsContPresent(i))
        return;
    CalcContValues(i);
    if (IsContSubChanged(i))
        SendContSub(i);
    if (!m_App.m_bSentOnce[i] || CountContAllChanges(i) > 2)
        SendContAllSysex(i);
    else
        SendContAllModified(i);
    StoreLastSent(i);
    m_App.m_bSentOnce[i] = 1;
}

// Before the first complete send a full setup goes out instead. After that a count of 1 goes as a
// single message and 2 or more as the basic block. Example: one delay change counts 2 and so sends
// the block, while one level change sends one command.
void CFennickDoc::SendContGrund(int i)
{
    if (!m_App.IsContPresent(i))
        return;
    CalcContValues(i);
    if (IsContSubChanged(i))
        SendContSub(i);
    if (!m_App.m_bSentOnce[i]) {
        SendContAllSysex(i);
        StoreLastSent(i);
        m_App.m_bSentOnce[i] = 1;
        return;
    }
    if (CountContGrundChanges(i) > 1)
        SendContGrundSysex(i);
    else
        SendContGrundModified(i);
    StoreLastSent(i);
}

// Same pattern for the EQ block, but this path never sends the Expert Sub stages.
void CFennickDoc::SendContEQ(int i)
{
    if (!m_App.IsContPresent(i))
        return;
    CalcContValues(i);
    if (!m_App.m_bSentOnce[i]) {
        SendContAllSysex(i);
        StoreLastSent(i);
        m_App.m_bSentOnce[i] = 1;
        return;
    }
    if (CountContEQChanges(i) > 1)
        SendContEQSysex(i);
    else
        SendContEQModified(i);
    StoreLastSent(i);
}

// Controllers associated with group g are sent in ascending order, and SendContAll skips each
// absent one.
void CFennickDoc::SendGrupAll(int g)
{
    DebugTrace("CDoc::SendGrupAll für Gruppe %d\n", g + 1);
    for (int c = 0; c < CONT_MAX; ++c)
        if (m_bAssoc[c][g])
            SendContAll(c);
}

void CFennickDoc::SendGrupEQ(int g)
{
    DebugTrace("CDoc::SendGrupEQ für Gruppe %d\n", g + 1);
    for (int c = 0; c < CONT_MAX; ++c)
        if (m_bAssoc[c][g])
            SendContEQ(c);
}

void CFennickDoc::SendGrupGrund(int g)
{
    DebugTrace("CDoc::SendGrupGrund für Gruppe %d\n", g + 1);
    for (int c = 0; c < CONT_MAX; ++c)
        if (m_bAssoc[c][g])
            SendContGrund(c);
}

// Counted under the lock because m_LastSent is shared through the application.
int CFennickDoc::CountContGrundChanges(int i) const
{
    std::lock_guard<std::mutex> guard(m_App.m_LastSentLock);
    return docwire::CountGrund(m_ContSend, m_App.m_LastSent[i]);
}

int CFennickDoc::CountContEQChanges(int i) const
{
    std::lock_guard<std::mutex> guard(m_App.m_LastSentLock);
    return docwire::CountEQ(m_ContSend, m_App.m_LastSent[i]);
}

// Each part takes the lock by itself, not once for the sum.
int CFennickDoc::CountContAllChanges(int i) const
{
    return CountContGrundChanges(i) + CountContEQChanges(i);
}

void CFennickDoc::SendContAllSysex(int i)
{
    DebugTrace("CDoc::SendContAllSysex für Controller %d\n", i + 1);
    Send(i, docwire::BuildDatSetup(i, m_ContSend));
}

void CFennickDoc::SendContGrundSysex(int i)
{
    DebugTrace("CDoc::SendContGrundSysex für Controller %d\n", i + 1);
    Send(i, docwire::BuildDatGrund(i, m_ContSend));
}

void CFennickDoc::SendContEQSysex(int i)
{
    DebugTrace("CDoc::SendContEQSysex für Controller %d\n", i + 1);
    Send(i, docwire::BuildLevPeq(i, m_ContSend));
}

void CFennickDoc::SendContGrundModified(int i)
{
    DebugTrace("CDoc::SendContGrundModified für Controller %d\n", i + 1);
    std::vector<CByteArray> msgs;
    {
        // Built under the lock, sent after it: a send may wait for the receive thread.
        std::lock_guard<std::mutex> guard(m_App.m_LastSentLock);
        docwire::BuildGrundParams(i, m_ContSend, m_App.m_LastSent[i], msgs);
    }
    for (const CByteArray& msg : msgs)
        Send(i, msg);
}

void CFennickDoc::SendContEQModified(int i)
{
    DebugTrace("CDoc::SendContEQModified für Controller %d\n", i + 1);
    std::vector<CByteArray> msgs;
    {
        std::lock_guard<std::mutex> guard(m_App.m_LastSentLock);
        docwire::BuildEQParams(i, m_ContSend, m_App.m_LastSent[i], msgs);
    }
    for (const CByteArray& msg : msgs)
        Send(i, msg);
}

// The basic parameters go out before the EQ parameters.
void CFennickDoc::SendContAllModified(int i)
{
    DebugTrace("CDoc::SendContAllModified für Controller %d\n", i + 1);
    SendContGrundModified(i);
    SendContEQModified(i);
}
