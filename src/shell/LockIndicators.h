#pragma once
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <functional>

struct xcb_connection_t;

// The keyboard's Caps Lock, Num Lock and Scroll Lock indicators.
struct LockStates {
    bool caps = false;
    bool num = false;
    bool scroll = false;
    bool operator==(const LockStates&) const = default;
};

// The lock indicators as the X server's keyboard extension (XKB) shows them: read at once,
// again whenever the server reports a change of an indicator and when the application
// becomes active. Nothing wakes the program otherwise. Where no state can be read (no X
// server, no XKB) every lock counts as off and nothing is reported.
class CLockIndicators : public QObject, public QAbstractNativeEventFilter {
public:
    // `changed` is called on the UI thread with the states, each time they are read.
    explicit CLockIndicators(std::function<void(const LockStates&)> changed);
    ~CLockIndicators() override;
    CLockIndicators(const CLockIndicators&) = delete;
    CLockIndicators& operator=(const CLockIndicators&) = delete;

    bool Readable() const { return m_pConnection != nullptr; }
    const LockStates& States() const { return m_States; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    void Read();

    std::function<void(const LockStates&)> m_changed;
    xcb_connection_t* m_pConnection = nullptr;  // the application's; null when unreadable
    uint8_t m_nXkbEvent = 0;                    // the extension's event code
    uint32_t m_nNames[3] = {};                  // the atoms "Caps Lock", "Num Lock", "Scroll Lock"
    LockStates m_States;
};
