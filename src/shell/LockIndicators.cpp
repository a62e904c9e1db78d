/*
 * Reads the keyboard's Caps, Num and Scroll Lock indicators through the X server's XKB extension,
 * on the application's own xcb connection. The constructor checks for an X11 connection and XKB,
 * selects only indicator-state notifications of the core keyboard, interns the three indicator
 * names and installs itself as a native event filter; a failed step returns early and leaves the
 * connection null with nothing installed. Read() queries each named indicator and passes the
 * states to the callback; it runs at construction, when the application becomes active, and queued
 * after each indicator notification that nativeEventFilter sees.
 */
#include "shell/LockIndicators.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>
// The header names a member `explicit`, a keyword of C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include "shell/XRequests.h"

CLockIndicators::CLockIndicators(std::function<void(const LockStates&)> changed)
    : m_changed(std::move(changed))
{
    // qGuiApp is null before a QGuiApplication exists, and the X11 native interface is null on any
    // other platform, so both cases return with Readable() false.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
    if (!xkb || !xkb->present)
        return;
    // The server must accept the XKB version of these headers before any other XKB request; the
    // reply comes from malloc and is released with std::free.
    xcb_xkb_use_extension_reply_t* use = xcb_xkb_use_extension_reply(
        c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
    const bool supported = use && use->supported;
    std::free(use);
    if (!supported)
        return;
    // Only the indicator changes of the core keyboard; what else the application hears of
    // the extension stays as it is.
    constexpr uint16_t INDICATORS = XCB_XKB_EVENT_TYPE_INDICATOR_STATE_NOTIFY;
    if (xcb_generic_error_t* error = xcb_request_check(
            c, xcb_xkb_select_events_checked(c, XCB_XKB_ID_USE_CORE_KBD, INDICATORS, 0,
                                             INDICATORS, 0, 0, nullptr))) {
        std::free(error);
        return;
    }
    m_pConnection = c;
    // Every XKB event arrives with this one base code, and the XKB event kind sits in a separate
    // field that nativeEventFilter checks.
    m_nXkbEvent = xkb->first_event;
    const char* const names[] = {"Caps Lock", "Num Lock", "Scroll Lock"};
    // Read() skips a name whose atom is XCB_NONE, leaving that lock off.
    for (int i = 0; i < 3; ++i)
        m_nNames[i] = InternAtom(c, names[i]);
    QCoreApplication::instance()->installNativeEventFilter(this);
    // While the application was inactive another program may have been told more.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    Read();
            });
    Read();
}

CLockIndicators::~CLockIndicators()
{
    if (m_pConnection)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void CLockIndicators::Read()
{
    bool on[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (m_nNames[i] == XCB_NONE)
            continue;
        xcb_xkb_get_named_indicator_reply_t* r = xcb_xkb_get_named_indicator_reply(
            m_pConnection,
            xcb_xkb_get_named_indicator(m_pConnection, XCB_XKB_ID_USE_CORE_KBD,
                                        XCB_XKB_LED_CLASS_DFLT_XI_CLASS, XCB_XKB_ID_DFLT_XI_ID,
                                        m_nNames[i]),
            nullptr);
        // A missing reply or an indicator the keyboard does not have counts as off.
        on[i] = r && r->found && r->on;
        std::free(r);
    }
    m_States = LockStates{on[0], on[1], on[2]};
    // The callback runs on every read, also when the states did not change.
    if (m_changed)
        m_changed(m_States);
}

bool CLockIndicators::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (type != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_xkb_indicator_state_notify_event_t*>(message);
    // Masking with 0x7f drops the bit the X server sets on events sent by another client, so such
    // events match as well.
    if ((event->response_type & 0x7f) == m_nXkbEvent &&
        event->xkbType == XCB_XKB_INDICATOR_STATE_NOTIFY) {
        // After the event, outside the platform's event handling.
        QMetaObject::invokeMethod(this, [this] { Read(); }, Qt::QueuedConnection);
    }
    // Returning false lets Qt and any other filter still handle every event.
    return false;
}
