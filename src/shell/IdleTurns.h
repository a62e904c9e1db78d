#pragma once
#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>

// When the UI thread takes its idle turn. A turn runs once the main loop has handled its
// messages and is about to sleep, and only when one is due: asked for (the start, the
// application becoming active or inactive) or, as the owner's `due` tells, work waits. A
// wake from another thread makes the loop look again. No periodic timer: an idle program
// does not wake.
class CIdleTurns : public QObject {
    Q_OBJECT
public:
    // due(asked): a turn should run now; `asked` tells that one was asked for.
    // turn(): runs the turn; false when it was held back (a modal dialog is open), so that
    // an ask waits for the next turn.
    CIdleTurns(std::function<bool(bool asked)> due, std::function<bool()> turn,
               QObject* parent = nullptr);

    // Turns come from now on; the first is asked for. UI thread.
    void Start();
    // No turn comes any more. UI thread.
    void Stop();
    // A turn is due at the loop's next sleep, whether or not work waits. UI thread.
    void Ask() { m_bAsked = true; }
    // Something the owner's work waits for changed: the loop looks again whether a turn is
    // due. Any thread.
    void Wake();

private:
    void OnAboutToBlock();
    void OnTimer();

    std::function<bool(bool)> m_due;
    std::function<bool()> m_turn;
    QTimer m_Timer{this};  // single shot, 0 ms: the turn once the loop is about to sleep
    std::atomic<bool> m_bWakeQueued{false};  // a wake from another thread is on its way
    bool m_bAsked = false;
    bool m_bStarted = false;
};
