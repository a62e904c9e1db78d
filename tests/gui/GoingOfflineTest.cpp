// Going offline changes what every overview lists: each open program is drawn anew, as the
// screen shows it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <string>

#include "ShellFixture.h"
#include "StartedShell.h"
#include "shell/ChildFrame.h"
#include "shell/FennickView.h"
#include "shell/MainFrame.h"

namespace {

// What the screen shows of the viewport of `view`, once it has stayed the same for a
// moment: a window manager may draw over the screen for a while, as metacity's outline of
// a window that closes.
QImage OnScreen(CFennickView* view)
{
    QWidget* top = view->window();
    const QRect area(view->viewport()->mapTo(top, QPoint(0, 0)), view->viewport()->size());
    QImage shown;
    QElapsedTimer unchanged;
    const bool settled = WaitUntil([&] {
        const QImage now =
            top->windowHandle()->screen()->grabWindow(top->winId()).toImage().copy(area);
        if (now != shown) {
            shown = now;
            unchanged.start();
        }
        return unchanged.elapsed() >= 100;
    });
    EXPECT_TRUE(settled) << "the screen never showed the same picture for 100 ms";
    return shown.convertToFormat(QImage::Format_RGB32);
}

void Click(QWidget* w, QPoint at)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
}

// Pixels in which two pictures of the same size differ, outside `except`.
int PixelsDiffering(const QImage& a, const QImage& b, const QRect& except = QRect())
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y) && !except.contains(x, y);
    return count;
}

// Lets every pending paint reach the screen.
void Flush(QWidget* top)
{
    TurnLoop();
    top->repaint();  // only what is invalid is painted again
    TurnLoop();
}

// Two program windows side by side, online with the present controllers listed (channels 1
// and 6); then offline, on the UI thread (Options > Online) or on the scan thread (Yes to the
// lost-adapter question). What the screen shows of each overview is compared with the same
// overview drawn whole.
void GoOfflineAndLook(bool onScanThread)
{
    StartedShell<> f;
    CMainFrame& frame = *f.shell->MainFrame();
    const std::vector<CChildFrame*> programs = {f.shell->OnFileNew(), f.shell->OnFileNew()};
    // Maximised by the window manager before the windows are tiled.
    ASSERT_TRUE(
        WaitUntil([&] { return frame.isMaximized() && frame.windowHandle()->isExposed(); }));
    frame.MdiClient()->tileSubWindows();
    f.App().m_bOnline = 1;
    f.App().m_bShowPresentOnly = 1;
    f.App().m_bPresent[0] = 1;
    f.App().m_bPresent[5] = 1;
    for (CChildFrame* program : programs)
        program->UpdateAllViews(0);
    Flush(&frame);

    if (onScanThread) {
        // The scan thread that the idle work starts once online, or has started already,
        // asks; a second thread of the test's own would race it for the question.
        f.ui.QueueAnswer(IDYES);  // change to offline mode
        f.ui.QueueAnswer(IDOK);   // the warning
        f.App().m_bRS232Error = 1;
        ASSERT_TRUE(f.App().StartScanThread());
        f.App().WakeScan();
        ASSERT_TRUE(LoopUntil(
            [&] { return !f.App().IsOnline() && f.App().m_LimTemp.m_bStopped == 1; }));
    } else {
        f.ui.QueueAnswer(IDOK);  // the warning
        f.shell->OnCommand(ID_ONLINE);
    }
    ASSERT_EQ(f.App().IsOnline(), 0);
    Flush(&frame);
    std::vector<QImage> offline;
    for (CChildFrame* program : programs)
        offline.push_back(OnScreen(program->View()));
    // A click in the overview repaints only its rows, over what the screen shows.
    for (CChildFrame* program : programs)
        Click(program->View()->viewport(), QPoint(200, 90));
    Flush(&frame);
    std::vector<QImage> clicked;
    for (CChildFrame* program : programs)
        clicked.push_back(OnScreen(program->View()));

    // The screen showed the offline overviews drawn whole; after the click only the text,
    // drawn over itself, may differ, never a pixel where the rows were.
    for (CChildFrame* program : programs)
        program->View()->OnUpdate(0);
    Flush(&frame);
    const QRect text(50, 25, 500, 50);  // "No controllers connected !" in the big font
    for (size_t i = 0; i < programs.size(); ++i) {
        SCOPED_TRACE(i);
        const QImage whole = OnScreen(programs[i]->View());
        auto shot = [&](const QImage& image, const char* what) {
            const std::string name = std::string(onScanThread ? "lost_adapter_" : "options_online_")
                                     + what + std::to_string(i + 1);
            return SaveShot(image, name.c_str()).toStdString();
        };
        const std::string offlineShot = shot(offline[i], "offline_overview_");
        const std::string clickedShot = shot(clicked[i], "clicked_overview_");
        const std::string wholeShot = shot(whole, "whole_overview_");
        ASSERT_EQ(offline[i].size(), whole.size());
        ASSERT_EQ(clicked[i].size(), whole.size());
        EXPECT_EQ(PixelsDiffering(offline[i], whole), 0) << offlineShot << " against " << wholeShot;
        EXPECT_EQ(PixelsDiffering(clicked[i], whole, text), 0)
            << clickedShot << " against " << wholeShot;
    }
}

} // namespace

TEST(GoingOffline, EveryOverviewIsDrawnAnewWithoutAPixelOfTheOldRows)
{
    for (const bool onScanThread : {false, true}) {
        SCOPED_TRACE(onScanThread ? "lost adapter, on the scan thread" : "Options > Online");
        GoOfflineAndLook(onScanThread);
    }
}
