// Showing the limiter window brings it back normal, at its place, on top as set: also after a
// window manager minimised it or rolled it up, which the window cannot undo itself (it has
// no taskbar entry).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QStatusBar>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

#include "ShellFixture.h"
#include "StartedShell.h"
#include "shell/Desktop.h"
#include "shell/LimiterWnd.h"
#include "shell/MainFrame.h"
#include "shell/XRequests.h"

namespace {

// A connection of its own to the X server, which sees and asks the window manager as a
// pager or a task bar does.
class XPager {
public:
    XPager() : m_c(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(m_c))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~XPager() { xcb_disconnect(m_c); }

    xcb_atom_t Atom(const char* name) { return InternAtom(m_c, name); }
    // Iconify as the task bar does (ICCCM WM_CHANGE_STATE, IconicState).
    void Minimise(WId w) { Send(w, "WM_CHANGE_STATE", {3, 0, 0, 0, 0}); }
    // Roll up as the title bar does (_NET_WM_STATE add SHADED, from a pager).
    void Shade(WId w) { Send(w, "_NET_WM_STATE", {1, Atom("_NET_WM_STATE_SHADED"), 0, 2, 0}); }
    // Move the frame's top left corner as a drag by the user does (_NET_MOVERESIZE_WINDOW
    // with x and y, static gravity: the client area's corner, from a pager).
    void Move(WId w, QPoint to)
    {
        const uint32_t flags = 10 | (1u << 8) | (1u << 9) | (2u << 12);
        Send(w, "_NET_MOVERESIZE_WINDOW", {flags, uint32_t(to.x()), uint32_t(to.y()), 0, 0});
    }

    // The ICCCM state the window manager gives the window: 1 normal, 3 iconic, 0 none.
    uint32_t WmState(WId w)
    {
        const std::vector<uint32_t> v = Property(w, Atom("WM_STATE"), Atom("WM_STATE"));
        return v.empty() ? 0 : v[0];
    }
    bool HasNetState(WId w, const char* state)
    {
        const std::vector<uint32_t> v = Property(w, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
        return std::find(v.begin(), v.end(), Atom(state)) != v.end();
    }
    // The frame the window manager reports around the window: left, right, top, bottom.
    std::vector<uint32_t> FrameExtents(WId w)
    {
        return Property(w, Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    }
    bool Viewable(WId w)
    {
        xcb_get_window_attributes_reply_t* r = xcb_get_window_attributes_reply(
            m_c, xcb_get_window_attributes(m_c, xcb_window_t(w)), nullptr);
        const bool viewable = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
        free(r);
        return viewable;
    }
    // Where the window's client area lies on the screen.
    QPoint Position(WId w)
    {
        xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
            m_c, xcb_translate_coordinates(m_c, xcb_window_t(w), m_root, 0, 0), nullptr);
        const QPoint at = r ? QPoint(r->dst_x, r->dst_y) : QPoint();
        free(r);
        return at;
    }

private:
    void Send(WId w, const char* type, const std::array<uint32_t, 5>& data)
    {
        SendToWindowManager(m_c, m_root, xcb_window_t(w), type, data);
    }
    std::vector<uint32_t> Property(WId w, xcb_atom_t property, xcb_atom_t type)
    {
        return PropertyWords(m_c, xcb_window_t(w), property, type, 64);
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = XCB_NONE;
};

// The limiter window switched on while online, shown in its place.
struct LimiterShell : StartedShell<> {
    LimiterShell()
    {
        App().m_bOnline = 1;
        App().m_bLimiterWindow = 0;
        EXPECT_TRUE(WaitExposed(shell->MainFrame()));
        shell->OnCommand(ID_LIMITER_WINDOW);
        EXPECT_TRUE(WaitExposed(Limiter()));
    }
    ~LimiterShell()
    {
        App().m_bOnline = 0;
        App().m_bLimiterWindow = 0;
    }
    CLimiterWnd* Limiter() { return shell->LimiterWnd(); }
    // Window > Limiter Window, twice; in between, until `off` holds.
    void OffAndOn(const std::function<bool()>& off = [] { return true; })
    {
        shell->OnCommand(ID_LIMITER_WINDOW);
        EXPECT_FALSE(Limiter()->isVisible());
        EXPECT_TRUE(WaitUntil(off));
        shell->OnCommand(ID_LIMITER_WINDOW);
        EXPECT_EQ(App().m_bLimiterWindow, 1);
    }
    // Hidden and shown again as going offline and online do it, the setting left on.
    void OfflineAndOnline(const std::function<bool()>& off)
    {
        App().HideLimiterWnd();
        EXPECT_FALSE(Limiter()->isVisible());
        EXPECT_TRUE(WaitUntil(off));
        App().ShowLimiterWnd();
        EXPECT_EQ(App().m_bLimiterWindow, 1);
    }
};

// Holds a window's move reports back until it has been exposed, as the timing of some window
// managers has it: what the window knew of its frame until then is stale.
class MovesAfterExposure : public QObject {
public:
    explicit MovesAfterExposure(QWindow* window) : m_pWindow(window)
    {
        window->installEventFilter(this);
    }
    ~MovesAfterExposure() override
    {
        if (m_pWindow)
            m_pWindow->removeEventFilter(this);
    }
    int held = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && m_pWindow->isExposed())
            m_bExposed = true;
        if (event->type() == QEvent::Move && !m_bExposed) {
            ++held;
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWindow> m_pWindow;
    bool m_bExposed = false;
};

bool OnDesktop()
{
    return QGuiApplication::platformName() == "xcb" && WindowManagerRunning();
}

} // namespace

// What the program itself knows: a window the platform reports minimised is switched off as by
// the menu command (it has no taskbar entry to come back from): hidden, the setting off and
// its menu item unchecked. One menu command brings it back normal where it was, on top as
// set; and so again the next time.
TEST(LimiterRestore, MinimisedWindowIsSwitchedOffAndComesBackNormalWhereItWas)
{
    LimiterShell f;
    const QPoint place = f.Limiter()->geometry().topLeft();  // the client area's
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        f.Limiter()->setWindowState(Qt::WindowMinimized);
        EXPECT_FALSE(f.Limiter()->isVisible());
        EXPECT_EQ(f.App().m_bLimiterWindow, 0);
        EXPECT_FALSE(f.shell->CommandState(ID_LIMITER_WINDOW).checked);
        f.shell->OnCommand(ID_LIMITER_WINDOW);
        EXPECT_EQ(f.App().m_bLimiterWindow, 1);
        EXPECT_TRUE(f.shell->CommandState(ID_LIMITER_WINDOW).checked);
        EXPECT_TRUE(f.Limiter()->isVisible());
        EXPECT_FALSE(f.Limiter()->windowState() & Qt::WindowMinimized);
        EXPECT_TRUE(f.Limiter()->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(WaitUntil([&] {
            return f.Limiter()->isVisible() && WaitExposed(f.Limiter()) &&
                   f.Limiter()->geometry().topLeft() == place;
        }));
    }
}

// On an X server with a window manager: left as it is, moved by the user, then switched off
// and on with the menu command (or hidden and shown again by going offline and online); or
// minimised (openbox puts the button on it) or rolled up (xfwm4, and openbox by a double click
// on the title) through the window manager, which switches it off as the menu command does,
// and then switched on again with one menu command; three times. It comes back normal where
// it was each time, also where the window manager hands a hidden window's old frame origin
// back as its place (metacity).
TEST(LimiterRestore, FoldedOrMovedThroughTheWindowManagerComesBackNormalWhereItWas)
{
    if (!OnDesktop())
        GTEST_SKIP() << "needs an X server with a window manager";
    enum class Fold { None, Minimise, Shade };
    struct Case {
        const char* name;
        Fold fold;
        bool onTop;
        bool moved;
        bool offline = false;  // hidden by going offline instead of the menu command
    } cases[] = {{"left in place", Fold::None, true, false},
                 {"moved by the user", Fold::None, true, true},
                 {"moved, not on top", Fold::None, false, true},
                 {"moved, offline and online", Fold::None, true, true, true},
                 {"minimised", Fold::Minimise, true, false},
                 {"rolled up", Fold::Shade, true, false},
                 {"minimised, not on top", Fold::Minimise, false, false},
                 {"moved, rolled up", Fold::Shade, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LimiterShell f;
        XPager pager;
        // The native window of the moment: a change of the on-top setting makes a new one
        // (which the window handle knows at once), so may switching it off.
        const auto w = [&] {
            QWindow* handle = f.Limiter()->windowHandle();
            return handle ? handle->winId() : WId(0);
        };
        if (!c.onTop) {
            ASSERT_TRUE(WaitUntil([&] { return pager.WmState(w()) == 1; }));
            f.shell->OnCommand(ID_LIMITER_ON_TOP);
        }
        // Managed, and where the program placed it.
        ASSERT_TRUE(WaitUntil([&] {
            return pager.WmState(w()) == 1 && pager.Viewable(w()) &&
                   pager.Position(w()) == f.Limiter()->mapToGlobal(QPoint(0, 0));
        }));
        QPoint place = pager.Position(w());
        if (c.moved) {
            place = QPoint(200, 300);
            pager.Move(w(), place);
            ASSERT_TRUE(WaitUntil([&] {
                return pager.Position(w()) == place && f.Limiter()->geometry().topLeft() == place;
            })) << pager.Position(w()).x() << "," << pager.Position(w()).y();
        }
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            // Off until the window manager has let the window go, as between two menu
            // commands.
            const WId shown = w();
            const auto letGo = [&] { return pager.WmState(shown) == 0 && !pager.Viewable(shown); };
            if (c.fold == Fold::None) {
                if (c.offline)
                    f.OfflineAndOnline(letGo);
                else
                    f.OffAndOn(letGo);
            } else {
                if (c.fold == Fold::Shade)
                    pager.Shade(shown);
                else
                    pager.Minimise(shown);
                // Switched off as by the menu command, its frame gone from the screen.
                ASSERT_TRUE(WaitUntil([&] { return !f.Limiter()->isVisible() && letGo(); }));
                EXPECT_EQ(f.App().m_bLimiterWindow, 0);
                EXPECT_FALSE(f.shell->CommandState(ID_LIMITER_WINDOW).checked);
                f.shell->OnCommand(ID_LIMITER_WINDOW);  // one choice brings it back
                EXPECT_EQ(f.App().m_bLimiterWindow, 1);
                EXPECT_TRUE(f.shell->CommandState(ID_LIMITER_WINDOW).checked);
            }
            EXPECT_TRUE(WaitUntil([&] {
                return pager.Viewable(w()) && pager.WmState(w()) == 1 &&
                       !pager.HasNetState(w(), "_NET_WM_STATE_SHADED") &&
                       !pager.HasNetState(w(), "_NET_WM_STATE_HIDDEN") &&
                       pager.Position(w()) == place;
            })) << "at " << pager.Position(w()).x() << "," << pager.Position(w()).y()
                << ", was at " << place.x() << "," << place.y();
            EXPECT_EQ(pager.HasNetState(w(), "_NET_WM_STATE_ABOVE"), c.onTop);
            EXPECT_FALSE(f.Limiter()->windowState() & Qt::WindowMinimized);
            EXPECT_TRUE(f.Limiter()->isVisible());
            EXPECT_EQ(f.App().m_bLimiterWindow, 1);
        }
    }
}

// On an X server with a window manager, whatever frame it draws: the limiter window's frame
// stands on the status bar, centred on the main window, as the screen shows it.
TEST(LimiterRestore, FrameStandsOnTheStatusBarUnderTheWindowManager)
{
    if (!OnDesktop())
        GTEST_SKIP() << "needs an X server with a window manager";
    // Shown at once, as the start-up does when it goes online: the window manager has not
    // framed the main window yet, nor the limiter window when it is placed. Its move
    // reports come after its exposure, as they do at times under metacity.
    StartedShell<> f;
    f.App().m_bOnline = 1;
    f.App().m_bLimiterWindow = 0;
    f.shell->OnCommand(ID_LIMITER_WINDOW);
    CLimiterWnd* wnd = f.shell->LimiterWnd();
    MovesAfterExposure late(wnd->windowHandle());
    XPager pager;
    CMainFrame& main = *f.shell->MainFrame();
    const WId limiter = wnd->winId();
    QRect frame, onScreen;
    int statusBarTop = 0;
    const bool placed = WaitUntil([&] {
        const std::vector<uint32_t> e = pager.FrameExtents(limiter);  // left, right, top, bottom
        if (e.size() != 4 || !pager.Viewable(limiter))
            return false;
        const QPoint client = pager.Position(limiter);
        frame = QRect(client.x() - int(e[0]), client.y() - int(e[2]),
                      CLimiterWnd::CLIENT_WIDTH + int(e[0] + e[1]),
                      CLimiterWnd::CLIENT_HEIGHT + int(e[2] + e[3]));
        onScreen = QRect(pager.Position(main.winId()), main.size());
        statusBarTop = onScreen.top() + main.statusBar()->mapTo(&main, QPoint(0, 0)).y();
        return frame.top() + frame.height() == statusBarTop &&
               std::abs(frame.center().x() - onScreen.center().x()) <= 1;
    });
    EXPECT_TRUE(placed) << late.held << " move reports held; frame " << frame.x() << ","
                        << frame.y() << " " << frame.width() << "x" << frame.height()
                        << ", status bar top " << statusBarTop << ", main " << onScreen.x()
                        << "," << onScreen.y() << " " << onScreen.width() << "x"
                        << onScreen.height();
    f.App().m_bOnline = 0;
    f.App().m_bLimiterWindow = 0;
}
