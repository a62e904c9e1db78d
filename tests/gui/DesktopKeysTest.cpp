// Keys across the program's windows and the keyboard's state: the main frame's accelerators
// while another window of the program is active, and the lock indicators of the status bar.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QWindow>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <xcb/xcb.h>
// The header names a member `explicit`, a keyword of C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include "ShellFixture.h"
#include "StartedShell.h"
#include "shell/LimiterWnd.h"
#include "shell/LockIndicators.h"
#include "shell/MainFrame.h"
#include "shell/XRequests.h"

// How the tests name lock states.
static std::ostream& operator<<(std::ostream& out, const LockStates& s)
{
    return out << "caps " << s.caps << ", num " << s.num << ", scroll " << s.scroll;
}

namespace {

// File dialogs that are cancelled at once.
struct CancelledFileDialogs : IFileDialogs {
    std::string GetOpenFileName(QWidget*, const std::string&) override { return {}; }
    std::string GetSaveFileName(QWidget*, const std::string&, const std::string&) override
    {
        return {};
    }
};

// Makes `w` the active window as a click into it does: on an X server the keyboard focus
// goes to it (a window manager follows), elsewhere the platform activates it. An activation
// the program asked for before may reach the window manager later: then it asks again.
bool Activate(QWidget* w)
{
    if (QGuiApplication::platformName() != "xcb") {
        w->activateWindow();
        return WaitUntil([w] { return QApplication::activeWindow() == w; });
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    int asked = 0;
    const bool active = WaitUntil([&] {
        if (QApplication::activeWindow() == w)
            return true;
        if (asked++ % 20 == 0) {  // at the start and every 20 turns of the wait
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, xcb_window_t(w->winId()),
                                XCB_CURRENT_TIME);
            xcb_flush(c);
        }
        return false;
    });
    xcb_disconnect(c);
    return active;
}

// The started program with the limiter window shown and nothing that would block a test.
struct KeysShell : StartedShell<> {
    CancelledFileDialogs files;
    int subConfig = 0;
    KeysShell()
    {
        shell->SetFileDialogs(&files);
        shell->SetCommandHandler(ID_SUB_CONFIG, [this] { ++subConfig; });
        EXPECT_TRUE(WaitExposed(shell->MainFrame()));
        shell->LimiterWnd()->ShowWindow();
        EXPECT_TRUE(WaitExposed(shell->LimiterWnd()));
    }
    // How often the accelerator of command `id` has fired since `Count` was first asked.
    int Count(int id)
    {
        if (!m_counts.count(id)) {
            m_counts[id] = std::make_shared<int>(0);
            auto* accel = shell->MainFrame()->findChild<QAction*>("accel" + QString::number(id));
            EXPECT_NE(accel, nullptr) << id;
            if (accel)
                QObject::connect(accel, &QAction::triggered, [n = m_counts[id]] { ++*n; });
        }
        return *m_counts[id];
    }

private:
    std::map<int, std::shared_ptr<int>> m_counts;
};

struct Accel {
    int id;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
const Accel TABLE_128[] = {
    {ID_FILE_NEW, Qt::Key_N, Qt::ControlModifier},
    {ID_FILE_OPEN, Qt::Key_L, Qt::ControlModifier},
    {ID_FILE_SAVE, Qt::Key_S, Qt::ControlModifier},
    {ID_HELP, Qt::Key_F1, Qt::NoModifier},
    {ID_HELP_INDEX, Qt::Key_F1, Qt::ControlModifier},
    {ID_HELP_USING, Qt::Key_F1, Qt::ShiftModifier},
    {ID_SUB_CONFIG, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier},
    {ID_SUB_CONFIG, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier},
};

// The keyboard of the X server as another program changes it: its locks, set as a key does
// (Caps Lock and Num Lock lock their modifiers) or, for Scroll Lock, whose modifier no key
// holds here, on the indicator itself. The locks go back off at the end.
class XKeyboard {
public:
    XKeyboard() : m_c(xcb_connect(nullptr, nullptr))
    {
        xcb_xkb_use_extension_reply_t* use =
            xcb_xkb_use_extension_reply(m_c, xcb_xkb_use_extension(m_c, 1, 0), nullptr);
        m_bUsable = use && use->supported;
        free(use);
    }
    ~XKeyboard()
    {
        if (m_bUsable)
            Set({});
        xcb_disconnect(m_c);
    }
    bool Usable() const { return m_bUsable; }
    void Set(const LockStates& locks)
    {
        const uint8_t mods = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;  // Caps Lock, Num Lock
        const uint8_t on = (locks.caps ? XCB_MOD_MASK_LOCK : 0) | (locks.num ? XCB_MOD_MASK_2 : 0);
        xcb_xkb_latch_lock_state(m_c, XCB_XKB_ID_USE_CORE_KBD, mods, on, 0, 0, 0, 0, 0);
        xcb_xkb_set_named_indicator(m_c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_LED_CLASS_DFLT_XI_CLASS,
                                    XCB_XKB_ID_DFLT_XI_ID, InternAtom(m_c, "Scroll Lock"), 1,
                                    locks.scroll, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        xcb_flush(m_c);
    }

private:
    xcb_connection_t* m_c;
    bool m_bUsable = false;
};

// The lock panes of the status bar: shown (enabled) or grey.
LockStates Panes(CMainFrame& frame)
{
    LockStates shown;
    for (QLabel* pane : frame.statusBar()->findChildren<QLabel*>()) {
        if (pane->text() == "CAP")
            shown.caps = pane->isEnabled();
        else if (pane->text() == "NUM")
            shown.num = pane->isEnabled();
        else if (pane->text() == "SCRL")
            shown.scroll = pane->isEnabled();
    }
    return shown;
}

} // namespace

// Keys typed while the limiter window is active reach the main frame's accelerators, as
// keys typed into the main frame do; not while a modal dialog or a box is open, wherever
// they are typed.
TEST(DesktopKeys, MainFrameAcceleratorsWorkInTheLimiterWindowButNotBehindADialogOrABox)
{
    KeysShell f;
    QWidget* limiter = f.shell->LimiterWnd();
    QWidget* main = f.shell->MainFrame();
    for (QWidget* active : {limiter, main}) {
        for (const Accel& a : TABLE_128) {
            SCOPED_TRACE(testing::Message() << active->objectName().toStdString() << ", command "
                                            << a.id << ", key " << a.key << " " << a.modifiers);
            ASSERT_TRUE(Activate(active));
            const int before = f.Count(a.id);
            QTest::keyClick(active->windowHandle(), a.key, a.modifiers);
            EXPECT_EQ(f.Count(a.id), before + 1);
        }
    }
    EXPECT_EQ(f.subConfig, 4);
    EXPECT_FALSE(f.shell->Children().empty());  // Ctrl+N made a program
    EXPECT_EQ(f.ui.BoxTexts().back(),
              "Could not locate the PDF Manual?!\nPlease check your installation!");  // F1

    QDialog dialog;
    dialog.setWindowTitle("Adjustment for Controller 2");
    QMessageBox box(QMessageBox::Warning, "Fennick", "Delay-time is\nout of range.",
                    QMessageBox::Ok);
    for (QWidget* modal : {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(&box)}) {
        modal->setWindowModality(Qt::ApplicationModal);
        modal->show();
        ASSERT_TRUE(WaitExposed(modal));
        for (QWidget* typedInto : {modal, limiter, main}) {
            for (const Accel& a : TABLE_128) {
                SCOPED_TRACE(testing::Message()
                             << "modal " << modal->metaObject()->className() << ", typed into "
                             << typedInto->objectName().toStdString() << ", command " << a.id);
                const int before = f.Count(a.id);
                QTest::keyClick(typedInto->windowHandle(), a.key, a.modifiers);
                EXPECT_EQ(f.Count(a.id), before);
            }
        }
        modal->hide();
    }
    f.shell->LimiterWnd()->HideWindow();
}

// Each lock pane shows its text while its lock is on and is grey while it is off, from the
// start on and as the locks change; where no keyboard state can be read they stay grey.
TEST(DesktopKeys, LockPanesFollowTheKeyboardsLocks)
{
    if (QGuiApplication::platformName() != "xcb") {
        KeysShell f;
        EXPECT_EQ(Panes(*f.shell->MainFrame()), LockStates{});
        GTEST_SKIP() << "no keyboard state to read here (checked: the panes are grey); the "
                        "locks are tried on an X server";
    }
    XKeyboard keyboard;
    ASSERT_TRUE(keyboard.Usable());
    keyboard.Set({true, false, true});  // before the program starts
    StartedShell<> f;
    CMainFrame& frame = *f.shell->MainFrame();
    EXPECT_TRUE(WaitUntil([&] { return Panes(frame) == LockStates{true, false, true}; }))
        << Panes(frame);
    const LockStates rows[] = {
        {false, false, false}, {true, false, false}, {false, true, false},
        {false, false, true},  {true, true, true},   {false, false, false},
    };
    for (const LockStates& locks : rows) {
        SCOPED_TRACE(testing::Message() << locks);
        keyboard.Set(locks);
        EXPECT_TRUE(WaitUntil([&] { return Panes(frame) == locks; })) << Panes(frame);
    }
}
