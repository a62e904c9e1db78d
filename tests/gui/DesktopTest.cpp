// What only a real desktop shows: an X server with a window manager maps, exposes, stacks
// and activates windows on its own time. These tests run in the desktop pass of the test
// script and are skipped on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <cstdlib>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

#include "DialogTestFixture.h"
#include "ShellFixture.h"
#include "shell/XRequests.h"
#include "dialogs/DialogCont.h"
#include "dialogs/DialogNeuesProgramm.h"
#include "platform/StringTable.h"
#include "shell/Desktop.h"
#include "shell/DialogWait.h"
#include "shell/Dib.h"
#include "shell/LimiterWnd.h"
#include "shell/QtUiServices.h"

namespace {

// A connection of its own to the X server: it sees the screen as another program does,
// also while the test's UI thread is blocked.
class XClient {
public:
    XClient() : m_c(xcb_connect(nullptr, &m_nScreen))
    {
        if (xcb_connection_has_error(m_c))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (int i = 0; i < m_nScreen; ++i)
            xcb_screen_next(&it);
        m_root = it.data->root;
    }
    ~XClient()
    {
        if (m_marker != XCB_NONE)
            xcb_destroy_window(m_c, m_marker);
        xcb_disconnect(m_c);
    }

    xcb_atom_t Atom(const char* name) { return InternAtom(m_c, name); }
    // The managed windows from bottom to top, as the window manager stacks them.
    std::vector<uint32_t> Stacking()
    {
        return PropertyWords(m_c, m_root, Atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW,
                             1024);
    }
    // A property of a window, as 32-bit items; empty when it is not set.
    std::vector<uint32_t> Words(WId window, const char* property, xcb_atom_t type)
    {
        return PropertyWords(m_c, xcb_window_t(window), Atom(property), type, 64);
    }
    // What the window manager lets the user do with a window (_NET_WM_ALLOWED_ACTIONS).
    bool Allows(WId window, const char* action)
    {
        const std::vector<uint32_t> v = Words(window, "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM);
        return std::find(v.begin(), v.end(), Atom(action)) != v.end();
    }
    // The name the window manager gives itself (_NET_WM_NAME of its check window).
    std::string WindowManagerName()
    {
        const std::vector<uint32_t> check =
            PropertyWords(m_c, m_root, Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 1);
        if (check.empty())
            return std::string();
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            m_c,
            xcb_get_property(m_c, 0, check[0], Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 0, 64),
            nullptr);
        std::string name;
        if (r)
            name.assign(static_cast<const char*>(xcb_get_property_value(r)),
                        size_t(xcb_get_property_value_length(r)));
        free(r);
        return name;
    }
    // Where a window's client area lies on the screen.
    QPoint Position(WId window)
    {
        xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
            m_c, xcb_translate_coordinates(m_c, xcb_window_t(window), m_root, 0, 0), nullptr);
        const QPoint at = r ? QPoint(r->dst_x, r->dst_y) : QPoint();
        free(r);
        return at;
    }
    // The frame around a window of `size` as the screen shows it, from the extents the window
    // manager reports; empty while it reports none.
    QRect Frame(WId window, QSize size)
    {
        const std::vector<uint32_t> e = Words(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
        if (e.size() != 4)
            return QRect();
        const QPoint at = Position(window);  // extents: left, right, top, bottom
        return QRect(at.x() - int(e[0]), at.y() - int(e[2]), size.width() + int(e[0] + e[1]),
                     size.height() + int(e[2] + e[3]));
    }
    // Asks the window manager, as a pager would, to close or to activate a window.
    void RequestClose(WId window) { SendToRoot(window, "_NET_CLOSE_WINDOW", {0, 2, 0, 0, 0}); }
    void RequestActivate(WId window) { SendToRoot(window, "_NET_ACTIVE_WINDOW", {2, 0, 0, 0, 0}); }
    // Iconify as the task bar does (ICCCM WM_CHANGE_STATE, IconicState).
    void Minimise(WId window) { SendToRoot(window, "WM_CHANGE_STATE", {3, 0, 0, 0, 0}); }
    // Returns once the window manager has handled every request this client sent before, or
    // false after ten seconds: it handles them in order, and it answers the last one, a
    // frame-extents request for a window of this client, by setting a property on it.
    bool SyncWithWindowManager()
    {
        if (m_marker == XCB_NONE) {
            m_marker = xcb_generate_id(m_c);
            xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_marker, m_root, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        }
        const xcb_atom_t extents = Atom("_NET_FRAME_EXTENTS");
        xcb_delete_property(m_c, m_marker, extents);
        SendToRoot(m_marker, "_NET_REQUEST_FRAME_EXTENTS", {0, 0, 0, 0, 0});
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            xcb_get_property_reply_t* r = xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, m_marker, extents, XCB_ATOM_CARDINAL, 0, 4),
                nullptr);
            const bool set = r && r->type != XCB_NONE;
            free(r);
            if (set)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // The pixels of `rect` of a window as the X server holds them for the window. Under a
    // compositing window manager the screen shows them some time later.
    QImage GrabWindow(WId window, QRect rect)
    {
        return Image(xcb_window_t(window), rect);
    }
    // The pixels of `rect` of a window as the screen shows them.
    QImage Grab(WId window, QRect rect)
    {
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            m_c, xcb_translate_coordinates(m_c, xcb_window_t(window), m_root, 0, 0), nullptr);
        if (!at)
            return QImage();
        const QRect onRoot = rect.translated(at->dst_x, at->dst_y);
        free(at);
        return Image(m_root, onRoot);
    }
    // Waits until the screen shows `expected` at `rect` of a window, with no help from the
    // window's program; false after ten seconds. `seen` is what the screen showed last.
    bool WaitForScreen(WId window, QRect rect, const QImage& expected, QImage& seen)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            seen = Grab(window, rect);
            if (seen == expected)
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

private:
    QImage Image(xcb_drawable_t drawable, QRect rect)
    {
        xcb_get_image_reply_t* img = xcb_get_image_reply(
            m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(rect.x()),
                               int16_t(rect.y()), uint16_t(rect.width()),
                               uint16_t(rect.height()), ~0u),
            nullptr);
        if (!img)
            return QImage();
        QImage out(xcb_get_image_data(img), rect.width(), rect.height(), rect.width() * 4,
                   QImage::Format_RGB32);
        out = out.copy();
        free(img);
        return out;
    }
    void SendToRoot(WId window, const char* type, const std::array<uint32_t, 5>& data)
    {
        SendToWindowManager(m_c, m_root, xcb_window_t(window), type, data);
    }

    int m_nScreen = 0;
    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    xcb_window_t m_marker = XCB_NONE;  // never mapped; only for SyncWithWindowManager
};

#define REQUIRE_DESKTOP()                                                                  \
    if (QGuiApplication::platformName() != "xcb" || !WindowManagerRunning())               \
    GTEST_SKIP() << "needs an X server with a window manager (the desktop pass of ./scripts/test)"

// Shows a dialog modal for the whole application, as exec() does, without its event loop.
void ShowModal(QDialog& dialog)
{
    dialog.setModal(true);
    dialog.show();
}

// Position of a window in the stacking order, -1 when the window manager does not list it.
int Level(const std::vector<uint32_t>& stacking, const QWidget& w)
{
    auto it = std::find(stacking.begin(), stacking.end(), uint32_t(w.winId()));
    return it == stacking.end() ? -1 : int(it - stacking.begin());
}

struct DesktopFixture : DialogFixture {
    QMainWindow main;
    QtUiServices qtUi;
    XClient x;

    DesktopFixture()
    {
        main.setWindowTitle("Fennick");
        main.resize(900, 700);
        main.show();
        EXPECT_TRUE(WaitExposed(&main));
        qtUi.SetMainWindow(&main);
    }
    ~DesktopFixture() override { qtUi.SetMainWindow(nullptr); }
};

} // namespace

TEST_F(DesktopFixture, WaitBoxTextIsOnScreenWhileTheCallerBlocks)
{
    REQUIRE_DESKTOP();
    for (unsigned id : {61221u, 61237u}) {  // a first showing, then another text and height
        qtUi.ShowWaitBox(LoadStringId(id));
        // The UI thread blocks now, as the callers do: another program looks at the box.
        CDialogWait* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<CDialogWait*>(w); b && b->isVisible())
                box = b;
        ASSERT_NE(box, nullptr);
        const WId window = box->winId();
        const QRect text = box->findChild<QLabel*>("1133")->geometry();
        QImage held, onScreen;
        bool shown = false;
        std::thread other([&] {
            XClient c;
            held = c.GrabWindow(window, text);
            // A compositing window manager copies it to the screen on its own time.
            shown = c.WaitForScreen(window, text, held, onScreen);
        });
        other.join();
        const QImage painted = box->grab(text).toImage().convertToFormat(QImage::Format_RGB32);
        SaveShot(onScreen, "waitbox_on_screen");
        EXPECT_EQ(held, painted) << id;  // painted and handed to the X server before it returned
        EXPECT_TRUE(shown) << id;
        qtUi.HideWaitBox();
    }
}

// The wait box is placed once, where it stays: its frame centred on the main window's as the
// screen shows them, from the moment the caller goes on; at its first showing, with another
// text while shown, and shown again after it was hidden (also taller with a longer text).
TEST_F(DesktopFixture, WaitBoxIsPlacedOnceWhereItStays)
{
    REQUIRE_DESKTOP();
    ASSERT_TRUE(WaitUntil([&] { return !x.Frame(main.winId(), main.size()).isEmpty(); }));
    const QRect mainFrame = x.Frame(main.winId(), main.size());
    const struct {
        const char* name;
        unsigned id;
        int arg;
        bool hiddenBefore;
    } showings[] = {{"first showing", 61232, 0, false},
                    {"another text while shown", 61234, 0, false},
                    {"shown again", 61236, 1, true},
                    {"shown again, taller", 61237, 0, true}};
    for (const auto& s : showings) {
        SCOPED_TRACE(s.name);
        if (s.hiddenBefore)
            qtUi.HideWaitBox();
        qtUi.ShowWaitBox(WaitBoxText(s.id, s.arg));
        CDialogWait* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<CDialogWait*>(w); b && b->isVisible())
                box = b;
        ASSERT_NE(box, nullptr);
        const WId id = box->winId();
        // Where the screen shows it as the caller goes on to block the user interface.
        const QPoint first = x.Position(id);
        const QRect frame = x.Frame(id, box->size());
        // Later, once the window manager and the program have handled all they had for it.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(x.SyncWithWindowManager());
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(x.Position(id), first);
        EXPECT_EQ(box->geometry().topLeft(), first);
        ASSERT_FALSE(frame.isEmpty());
        EXPECT_LE(std::abs(frame.center().x() - mainFrame.center().x()), 1)
            << frame.x() << "," << frame.y() << " in " << mainFrame.x() << "," << mainFrame.y();
        EXPECT_LE(std::abs(frame.center().y() - mainFrame.center().y()), 1)
            << frame.x() << "," << frame.y() << " in " << mainFrame.x() << "," << mainFrame.y();
    }
    qtUi.HideWaitBox();
}

TEST_F(DesktopFixture, BoxFromADialogKeepsTheDialogAboveTheMainWindow)
{
    REQUIRE_DESKTOP();
    QDialog dialog;  // as the program's dialogs: no parent, modal
    dialog.setWindowTitle("Adjustment for Controller 2");
    dialog.resize(500, 300);
    ShowModal(dialog);
    ASSERT_TRUE(WaitExposed(&dialog));
    std::vector<uint32_t> stacking;
    QWidget* owner = nullptr;
    QTimer look;  // runs inside the box's own event loop
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->windowHandle()->isExposed())
            return;
        stacking = x.Stacking();
        owner = box->parentWidget();
        if (Level(stacking, *box) >= 0 || !look.property("waited").isNull()) {
            look.stop();
            box->button(QMessageBox::Ok)->click();
        }
    });
    look.start(10);
    QTimer::singleShot(10000, &look, [&] { look.setProperty("waited", true); });
    EXPECT_EQ(qtUi.MessageBox("Delay-time is out of range.", MB_OK), IDOK);
    EXPECT_EQ(owner, &dialog);
    const int mainLevel = Level(stacking, main);
    const int dialogLevel = Level(stacking, dialog);
    EXPECT_GE(mainLevel, 0);
    EXPECT_LT(mainLevel, dialogLevel);
    dialog.reject();
}

TEST_F(DesktopFixture, DialogFromADialogStaysAboveTheOneThatOpenedIt)
{
    REQUIRE_DESKTOP();
    QDialog outer, inner;  // the controller dialog and its equalizer dialog
    outer.resize(500, 300);
    inner.resize(300, 200);
    ShowModal(outer);
    ASSERT_TRUE(WaitExposed(&outer));
    ShowModal(inner);
    ASSERT_TRUE(WaitExposed(&inner));
    // The user clicks the main window and then the outer dialog: neither comes above.
    for (QWidget* w : {static_cast<QWidget*>(&main), static_cast<QWidget*>(&outer)}) {
        x.RequestActivate(w->winId());
        ASSERT_TRUE(x.SyncWithWindowManager());  // the activation has been handled
        QCoreApplication::processEvents();
        const std::vector<uint32_t> s = x.Stacking();
        ASSERT_GE(Level(s, main), 0);
        EXPECT_LT(Level(s, main), Level(s, outer));
        EXPECT_LT(Level(s, outer), Level(s, inner));
    }
    inner.reject();
    outer.reject();
}

TEST_F(DesktopFixture, PictureWindowTakesActivationAndCloseWhileItsDialogIsOpen)
{
    REQUIRE_DESKTOP();
    QTemporaryDir home;
    QDir(home.path()).mkdir("Speakers");
    setenv("FENNICK_HOME", (home.path() + "/").toLocal8Bit().constData(), 1);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(home.path() + "/Speakers/No Speaker.FNI", "BMP"));

    CDialogCont dlg;
    dlg.Fill(doc.ContDialogValues(1));
    dlg.OnInitDialog();
    ShowModal(dlg);
    ASSERT_TRUE(WaitExposed(&dlg));
    Child<QPushButton>(&dlg, 1117)->click();
    CBitmapWnd* wnd = dlg.SpeakerInfoWnd();
    ASSERT_NE(wnd, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == wnd; }));

    x.RequestClose(wnd->winId());
    EXPECT_TRUE(WaitUntil([&] { return !wnd->isVisible(); }));
    EXPECT_TRUE(dlg.isVisible());

    Child<QPushButton>(&dlg, 1117)->click();  // the next Info brings it back
    EXPECT_TRUE(WaitUntil([&] { return wnd->isVisible() && QApplication::activeWindow() == wnd; }));
    dlg.reject();
    unsetenv("FENNICK_HOME");
}

// Each kind of window, as the window manager sees it: the title bar it was asked for, never a
// maximise button or a resizable frame; a window manager that follows the request (metacity)
// offers no minimise button and a close button only where asked. The wait box stays
// through a close request from the window manager and comes back normal after it was
// minimised there.
TEST_F(DesktopFixture, WindowsGetTheTitleBarTheyAskFor)
{
    REQUIRE_DESKTOP();
    const bool followsRequest = x.WindowManagerName() == "Metacity";
    const auto expectTitleBar = [&](QWidget* w, bool closeButton, const char* what) {
        SCOPED_TRACE(what);
        const WId id = w->winId();
        ASSERT_TRUE(WaitUntil([&] { return x.Allows(id, "_NET_WM_ACTION_MOVE"); }));
        const std::vector<uint32_t> motif =
            x.Words(id, "_MOTIF_WM_HINTS", x.Atom("_MOTIF_WM_HINTS"));
        ASSERT_GE(motif.size(), 3u);
        EXPECT_EQ(motif[0], 3u);  // functions and decorations
        EXPECT_EQ(motif[1], closeButton ? 4u | 32u : 4u);  // move, close
        EXPECT_EQ(motif[2], 2u | 8u);  // border, title
        for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                                   "_NET_WM_ACTION_RESIZE"})
            EXPECT_FALSE(x.Allows(id, action)) << action;
        if (followsRequest) {
            EXPECT_FALSE(x.Allows(id, "_NET_WM_ACTION_MINIMIZE"));
            EXPECT_EQ(x.Allows(id, "_NET_WM_ACTION_CLOSE"), closeButton);
        }
    };

    CDialogNeuesProgramm program;
    ShowModal(program);
    expectTitleBar(&program, true, "dialog");
    program.reject();

    CFrameClock frames;
    CLimiterWnd limiter(app, frames);
    limiter.ShowWindow();
    expectTitleBar(&limiter, false, "limiter window");
    limiter.HideWindow();

    bool looked = false;
    QTimer look;  // runs inside the box's own event loop
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->windowHandle()->isExposed())
            return;
        look.stop();
        expectTitleBar(box, true, "message box");
        looked = true;
        box->button(QMessageBox::Ok)->click();
    });
    look.start(10);
    EXPECT_EQ(qtUi.MessageBox("Delay-time is out of range.", MB_OK), IDOK);
    EXPECT_TRUE(looked);

    qtUi.ShowWaitBox(LoadStringId(61234));
    CDialogWait* wait = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<CDialogWait*>(w); b && b->isVisible())
            wait = b;
    ASSERT_NE(wait, nullptr);
    expectTitleBar(wait, false, "wait box");
    x.RequestClose(wait->winId());
    ASSERT_TRUE(x.SyncWithWindowManager());
    QCoreApplication::processEvents();
    EXPECT_TRUE(wait->isVisible());
    x.Minimise(wait->winId());
    ASSERT_TRUE(WaitUntil([&] { return (wait->windowState() & Qt::WindowMinimized) != 0; }));
    qtUi.HideWaitBox();
    qtUi.ShowWaitBox(LoadStringId(61232));
    EXPECT_TRUE(WaitUntil([&] {
        return wait->windowHandle()->isExposed() && !(wait->windowState() & Qt::WindowMinimized);
    }));
    qtUi.HideWaitBox();
}
