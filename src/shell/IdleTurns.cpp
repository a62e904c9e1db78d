#include "shell/IdleTurns.h"

#include <QAbstractEventDispatcher>
#include <utility>

CIdleTurns::CIdleTurns(std::function<bool(bool)> due, std::function<bool()> turn,
                       QObject* parent)
    : QObject(parent), m_due(std::move(due)), m_turn(std::move(turn))
{
    m_Timer.setSingleShot(true);
    m_Timer.setInterval(0);
    connect(&m_Timer, &QTimer::timeout, this, &CIdleTurns::OnTimer);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &CIdleTurns::OnAboutToBlock);
}

void CIdleTurns::Start()
{
    m_bStarted = true;
    m_bAsked = true;
}

void CIdleTurns::Stop()
{
    m_bStarted = false;
    m_Timer.stop();
}

void CIdleTurns::Wake()
{
    // One queued call at a time; the loop's next sleep decides whether a turn is due.
    if (!m_bWakeQueued.exchange(true))
        QMetaObject::invokeMethod(this, [this] { m_bWakeQueued = false; },
                                  Qt::QueuedConnection);
}

void CIdleTurns::OnAboutToBlock()
{
    if (m_bStarted && !m_Timer.isActive() && m_due(m_bAsked))
        m_Timer.start();
}

void CIdleTurns::OnTimer()
{
    if (!m_bStarted)
        return;
    const bool asked = std::exchange(m_bAsked, false);
    if (!m_turn() && asked)
        m_bAsked = true;  // held back: the turn still asked for comes when it may run
}
