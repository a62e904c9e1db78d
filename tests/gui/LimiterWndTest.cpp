#include <gtest/gtest.h>

#include <QApplication>
#include <thread>

#include "ManualFrames.h"
#include "PaintWatch.h"
#include "ShellFixture.h"
#include "shell/LimiterWnd.h"

TEST(LimiterWnd, ReportLightsTheRightSegmentsOfTheFifthBox)
{
    AppFixture f;
    ManualFrames frames;
    CLimiterWnd wnd(f.app, frames);
    wnd.ShowWindow();
    ASSERT_TRUE(WaitExposed(&wnd));
    wnd.repaint();
    PaintWatch paints(&wnd, [] {
        return QRegion(CLimiterWnd::LedRect(4, 2).united(CLimiterWnd::LedRect(4, 0)));
    });
    std::thread receive([&] {
        f.app.m_LimTemp.SetPeak(4, 0, 1);
        f.app.m_LimTemp.SetPeak(4, 2, 1);
        f.app.m_LimTemp.SetTemp(5, 1, 1);  // temperatures change nothing here
        wnd.UpdateLeds(4);
    });
    receive.join();
    // The fifth box's LEDs are repainted at the next frame, and nothing else.
    QApplication::processEvents();  // the clock is woken
    frames.Tick();
    ASSERT_TRUE(WaitUntil([&] { return paints.inside > 0; }));
    const QImage img = wnd.grab().toImage();
    SaveShot(img, "limiter");
    auto at = [&](int c, int b) { return QColor(img.pixel(CLimiterWnd::LedRect(c, b).center())); };
    EXPECT_EQ(at(4, 0), QColor(255, 64, 64));
    EXPECT_EQ(at(4, 1), QColor(0, 192, 0));
    EXPECT_EQ(at(4, 2), QColor(255, 64, 64));
    EXPECT_EQ(at(5, 1), QColor(0, 192, 0));
    EXPECT_EQ(QColor(img.pixel(5, 5)), QColor(160, 160, 160));
    EXPECT_EQ(QColor(img.pixel(15 + 24 * 4, 11)), QColor(Qt::black));
}

// Many reports of the receive thread between two screen refreshes: one paint of the LEDs of
// each box they changed, at the next frame. A peak that a report lit and the next one
// cleared is painted lit in that frame, and cleared in the one after; then the frames stop.
TEST(LimiterWnd, ReportsBetweenTwoFramesArePaintedOnceEachStateForAFrame)
{
    AppFixture f;
    ManualFrames frames;
    CLimiterWnd wnd(f.app, frames);
    wnd.ShowWindow();
    ASSERT_TRUE(WaitExposed(&wnd));
    wnd.repaint();
    const QRegion boxes = QRegion(CLimiterWnd::LedRect(2, 2).united(CLimiterWnd::LedRect(2, 0))) +
                          CLimiterWnd::LedRect(7, 2).united(CLimiterWnd::LedRect(7, 0));
    PaintWatch paints(&wnd, [&] { return boxes; });
    std::thread receive([&] {
        for (int i = 0; i < 50; ++i) {
            f.app.m_LimTemp.SetPeak(7, 1, 1);  // lit and kept
            wnd.UpdateLeds(7);
        }
        f.app.m_LimTemp.SetPeak(2, 0, 1);  // lit for one report
        wnd.UpdateLeds(2);
        f.app.m_LimTemp.SetPeak(2, 0, 0);
        wnd.UpdateLeds(2);
    });
    receive.join();
    QApplication::processEvents();  // the clock is woken
    const QColor lit(255, 64, 64), dark(0, 192, 0);
    const auto at = [&](int c, int b) {
        return QColor(wnd.grab().toImage().pixel(CLimiterWnd::LedRect(c, b).center()));
    };
    frames.Tick();
    ASSERT_TRUE(WaitUntil([&] { return paints.inside == 1; }));
    EXPECT_EQ(at(2, 0), lit);
    EXPECT_EQ(at(7, 1), lit);
    frames.Tick();
    ASSERT_TRUE(WaitUntil([&] { return paints.inside == 2; }));
    EXPECT_EQ(at(2, 0), dark);
    EXPECT_EQ(at(7, 1), lit);
    frames.TickUntilStill();
    QApplication::processEvents();
    EXPECT_EQ(paints.inside, 2);
    EXPECT_FALSE(frames.IsTicking());
}

TEST(LimiterWnd, GeometryOfTheSegments)
{
    EXPECT_EQ(CLimiterWnd::LedRect(0, 0), QRect(QPoint(16, 22), QPoint(30, 26)));
    EXPECT_EQ(CLimiterWnd::LedRect(0, 1), QRect(QPoint(16, 17), QPoint(30, 21)));
    EXPECT_EQ(CLimiterWnd::LedRect(31, 2), QRect(QPoint(16 + 24 * 31, 12), QPoint(30 + 24 * 31, 16)));
}

TEST(LimiterWnd, PlacedCentredAboveTheStatusBar)
{
    // Main client at x 100..1100, bottom 800; status bar 20 high; outer size 800 x 70.
    const QPoint at = CLimiterWnd::Placement(QRect(100, 50, 1000, 750), 20, QSize(800, 70));
    EXPECT_EQ(at, QPoint(100 + (1000 - 800) / 2, 800 - 20 - 70));
    // A client narrower than the window: negative half, truncated toward zero.
    EXPECT_EQ(CLimiterWnd::Placement(QRect(0, 0, 501, 400), 0, QSize(800, 70)).x(), (501 - 800) / 2);
}

TEST(LimiterWnd, ShownWithoutFocusAsATopMostToolWindow)
{
    AppFixture f;
    CFrameClock frames;
    CLimiterWnd wnd(f.app, frames);
    EXPECT_EQ(wnd.windowTitle(), "Zelvar Peak Limiters");
    EXPECT_TRUE(wnd.windowFlags() & Qt::Tool);
    EXPECT_TRUE(wnd.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(wnd.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(wnd.testAttribute(Qt::WA_ShowWithoutActivating));
    wnd.ShowWindow();
    wnd.move(33, 44);
    wnd.HideWindow();
    EXPECT_FALSE(wnd.isVisible());
    wnd.ShowWindow();
    EXPECT_TRUE(wnd.isVisible());
    EXPECT_EQ(wnd.pos(), QPoint(33, 44));
    wnd.SetOnTop(false);
    EXPECT_FALSE(wnd.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(wnd.isVisible());
}

TEST(LimiterWnd, CloseRequestSwitchesTheWindowOffLikeTheMenuCommand)
{
    AppFixture f;
    CFrameClock frames;
    CLimiterWnd wnd(f.app, frames);
    f.app.m_bLimiterWindow = 1;
    wnd.ShowWindow();
    EXPECT_FALSE(wnd.close());  // a close box the window manager added
    EXPECT_FALSE(wnd.isVisible());
    EXPECT_EQ(f.app.m_bLimiterWindow, 0);
    wnd.ShowWindow();  // the menu command switches it on again
    EXPECT_TRUE(wnd.isVisible());
}
