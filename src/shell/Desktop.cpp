/*
 * Talks to the X server through xcb for what Qt does not expose. It checks whether an X server and
 * a window manager are present, reads what the window manager currently does with a window, and
 * sends it requests such as unshading, Motif hints, moves and frame extents. Most functions use
 * the connection Qt already holds through its native X11 interface. They do nothing, or return a
 * neutral value, when the application is not on X11 or the window has no native handle yet.
 * CWindowPropertyWatch watches raw xcb events and calls back later, on the event loop, when chosen
 * properties of one widget's window change.
 */
#include "shell/Desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <xcb/xcb.h>

#include "shell/XRequests.h"

void ChooseDesktopPlatform()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    // Leaves an explicit QT_QPA_PLATFORM alone and needs DISPLAY to be set. This must run before
    // the QGuiApplication is created, because Qt picks its platform then.
    if ((platform && *platform) || !display || !*display)
        return;
    // Forces the xcb plugin only when a connection to DISPLAY succeeds; otherwise Qt's own choice
    // stays in place.
    if (XServerAnswers())
        setenv("QT_QPA_PLATFORM", "xcb", 1);
}

bool XServerAnswers()
{
    // A separate, short-lived connection that works before Qt has one. xcb_connect returns an
    // object even on failure, so the error is checked and the object is always disconnected.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

namespace {

xcb_connection_t* X11Connection()
{
    // Null when there is no QGuiApplication or the platform is not xcb.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_window_t root = XCB_NONE;
    // This is a blocking round trip. On error the reply is null and XCB_NONE is returned; xcb
    // replies are malloc'd and released with free.
    if (xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr)) {
        root = tree->root;
        std::free(tree);
    }
    return root;
}

// What a window manager does with a window: it manages it (its WM_STATE says normal or
// iconic), shows it iconic, rolled up (shaded) or hidden (_NET_WM_STATE).
struct WmStates {
    bool managed = false;
    bool iconic = false;
    bool shaded = false;
    bool hidden = false;
};

// False when not on X11.
bool ReadWmStates(QWindow* window, WmStates& out)
{
    xcb_connection_t* connection = X11Connection();
    if (!connection || !window || !window->handle())
        return false;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t wmState = InternAtom(connection, "WM_STATE");
    const std::vector<uint32_t> icccm = PropertyWords(connection, id, wmState, wmState);
    // The first WM_STATE word is the ICCCM state: 0 withdrawn, 1 normal, 3 iconic. A missing
    // property counts as unmanaged.
    out.managed = !icccm.empty() && icccm[0] != 0;
    out.iconic = !icccm.empty() && icccm[0] == 3;
    const std::vector<uint32_t> net =
        PropertyWords(connection, id, InternAtom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM);
    // True when the named atom is among the window's _NET_WM_STATE atoms.
    const auto has = [&](const char* name) {
        return std::find(net.begin(), net.end(), InternAtom(connection, name)) != net.end();
    };
    out.shaded = has("_NET_WM_STATE_SHADED");
    out.hidden = has("_NET_WM_STATE_HIDDEN");
    return true;
}

} // namespace

bool WindowManagerRunning()
{
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return false;
    int screen = 0;
    char* host = nullptr;
    int displayNumber = 0;
    // The screen number comes from DISPLAY and stays 0 if parsing fails. xcb_parse_display
    // allocates the host name, which is freed at once.
    if (xcb_parse_display(nullptr, &host, &displayNumber, &screen))
        std::free(host);
    // Under ICCCM, a window manager owns the selection WM_S<screen>, for example WM_S0 for screen
    // 0; an owner means one is running.
    const std::string name = "WM_S" + std::to_string(screen);
    // only_if_exists is 1, so an atom that was never created comes back as XCB_NONE and the owner
    // query is skipped.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.c_str()), nullptr);
    if (!atom)
        return false;
    xcb_window_t owner = XCB_NONE;
    if (atom->atom != XCB_NONE) {
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        if (reply)
            owner = reply->owner;
        std::free(reply);
    }
    std::free(atom);
    return owner != XCB_NONE;
}

bool FoldedByWindowManager(QWindow* window)
{
    WmStates states;
    // Only a managed window counts as folded, so a withdrawn window with leftover state atoms does
    // not.
    return ReadWmStates(window, states) && states.managed &&
           (states.iconic || states.shaded || states.hidden);
}

void UnshadeWindow(QWindow* window)
{
    WmStates states;
    if (!ReadWmStates(window, states) || !states.managed || !states.shaded)
        return;
    xcb_connection_t* connection = X11Connection();
    const auto id = xcb_window_t(window->winId());
    // Remove the shaded state, as a pager asks for it (the user's own request).
    SendToWindowManager(connection, RootOf(connection, id), id, "_NET_WM_STATE",
                        {0, InternAtom(connection, "_NET_WM_STATE_SHADED"), 0, 2, 0});
}

void AskForMotifHints(QWindow* window, uint32_t flags, uint32_t functions, uint32_t decorations)
{
    xcb_connection_t* connection = X11Connection();
    if (!connection || !window || !window->handle())
        return;
    const xcb_atom_t atom = InternAtom(connection, "_MOTIF_WM_HINTS");
    const uint32_t hints[5] = {flags, functions, decorations, 0, 0};  // no input mode, status
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom,
                        atom, 32, 5, hints);
}

void MoveNativeWindow(QWindow* window, QPoint at)
{
    xcb_connection_t* connection = X11Connection();
    if (!connection || !window || !window->handle())
        return;
    const uint32_t xy[] = {uint32_t(at.x()), uint32_t(at.y())};
    xcb_configure_window(connection, xcb_window_t(window->winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
    // Moves the outer X window directly, bypassing Qt's geometry. The flush sends the request now
    // rather than when the event loop next runs.
    xcb_flush(connection);
}

QMargins FrameExtents(QWindow* window)
{
    if (!window || !window->handle())
        return QMargins();
    xcb_connection_t* connection = X11Connection();
    // Off X11, Qt's own frame margins are returned instead.
    if (!connection)
        return window->frameMargins();
    const std::vector<uint32_t> e =
        PropertyWords(connection, xcb_window_t(window->winId()),
                      InternAtom(connection, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
    // The margins stay zero until the window manager has set _NET_FRAME_EXTENTS.
    if (e.size() != 4)
        return QMargins();
    // QMargins takes left, top, right, bottom, so the property words {2, 2, 24, 2} become left 2,
    // top 24, right 2, bottom 2.
    return QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3]));  // left, right, top, bottom
}

void RequestFrameExtents(QWindow* window)
{
    xcb_connection_t* connection = X11Connection();
    if (!connection || !window || !window->handle())
        return;
    const auto id = xcb_window_t(window->winId());
    // EWMH lets a client ask for _NET_FRAME_EXTENTS before its window is mapped. The answer
    // arrives later as a property change, which CWindowPropertyWatch can report.
    SendToWindowManager(connection, RootOf(connection, id), id, "_NET_REQUEST_FRAME_EXTENTS",
                        {0, 0, 0, 0, 0});
}

CWindowPropertyWatch::CWindowPropertyWatch(QWidget* widget,
                                           std::initializer_list<const char*> properties,
                                           std::function<void()> changed)
    : m_pWidget(widget), m_changed(std::move(changed))
{
    // Off X11 no atoms are stored and no filter is installed; the destructor takes an empty
    // m_atoms as the sign that there is no filter to remove.
    if (xcb_connection_t* connection = X11Connection()) {
        for (const char* name : properties)
            m_atoms.push_back(InternAtom(connection, name));
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

CWindowPropertyWatch::~CWindowPropertyWatch()
{
    if (!m_atoms.empty())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CWindowPropertyWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    // The window is looked up for each event, because it may be created or replaced after
    // construction.
    QWindow* window = m_pWidget ? m_pWidget->windowHandle() : nullptr;
    if (type != "xcb_generic_event_t" || !window || !window->handle())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit of response_type marks events sent by another client, so it is masked off
    // before the type is compared.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
    if (notify->window == xcb_window_t(window->winId()) &&
        std::find(m_atoms.begin(), m_atoms.end(), notify->atom) != m_atoms.end())
        QMetaObject::invokeMethod(this, [this] { m_changed(); }, Qt::QueuedConnection);
    // Always returns false, so Qt still processes every event itself.
    return false;
}
