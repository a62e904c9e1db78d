// Keys across the program's windows: the main frame's accelerators while another window of
// the program is active.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QWindow>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <xcb/xcb.h>

#include "ShellFixture.h"
#include "StartedShell.h"
#include "shell/LimiterWnd.h"
#include "shell/MainFrame.h"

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

} // namespace

// Keys typed while the limiter window is active reach the main frame's accelerators, as
// keys typed into the main frame do; not while a modal dialog or a box is open, wherever
// they are typed.
TEST(DesktopKeys, MainFrameAcceleratorsWorkInTheLimiterWindowButNotBehindADialogOrABox)
{
    KeysShell f;
    CLimiterWnd* limiter = f.shell->LimiterWnd();
    CMainFrame* main = f.shell->MainFrame();
    for (QWidget* active : {static_cast<QWidget*>(limiter), static_cast<QWidget*>(main)}) {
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
    EXPECT_EQ(f.ui.BoxTexts().back(), "Could not locate the PDF Manual?!\nPlease check your installation!");

    QDialog dialog;
    dialog.setWindowTitle("Adjustment for Controller 2");
    QMessageBox box(QMessageBox::Warning, "Fennick", "Delay-time is\nout of range.", QMessageBox::Ok);
    for (QWidget* modal : {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(&box)}) {
        modal->setWindowModality(Qt::ApplicationModal);
        modal->show();
        ASSERT_TRUE(WaitExposed(modal));
        for (QWidget* typedInto : {modal, static_cast<QWidget*>(limiter), static_cast<QWidget*>(main)}) {
            for (const Accel& a : TABLE_128) {
                SCOPED_TRACE(testing::Message() << "modal " << modal->metaObject()->className()
                                                << ", typed into " << typedInto->objectName().toStdString()
                                                << ", command " << a.id);
                const int before = f.Count(a.id);
                QTest::keyClick(typedInto->windowHandle(), a.key, a.modifiers);
                EXPECT_EQ(f.Count(a.id), before);
            }
        }
        modal->hide();
    }
    limiter->HideWindow();
}
