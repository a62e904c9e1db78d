// Window > Cascade and the size of a program window that is not maximised.
#include <gtest/gtest.h>

#include <QMdiSubWindow>
#include <algorithm>
#include <vector>

#include "ShellFixture.h"
#include "StartedShell.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"

namespace {

// Large enough to use: two thirds of the area each way at least.
bool LargeEnoughToUse(QSize window, QSize area)
{
    return 3 * window.width() >= 2 * area.width() && 3 * window.height() >= 2 * area.height();
}

} // namespace

TEST(Cascade, EveryProgramWindowStaysLargeEnoughToUseWithItsTitleBarInSight)
{
    for (const int count : {1, 3, 20}) {
        SCOPED_TRACE(testing::Message() << count << " program windows");
        StartedShell<> f;
        CMdiClient& mdi = *f.shell->MainFrame()->MdiClient();
        ASSERT_TRUE(WaitExposed(f.shell->MainFrame()));
        const QSize area = mdi.viewport()->size();
        // A new program window opens maximised; restored it is as large as this.
        CChildFrame* first = f.shell->OnFileNew();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isMaximized());
        first->showNormal();
        const QSize restored = first->size();
        EXPECT_TRUE(LargeEnoughToUse(restored, area))
            << restored.width() << " x " << restored.height() << " in " << area.width()
            << " x " << area.height();
        for (int i = 1; i < count; ++i)
            ASSERT_NE(f.shell->OnFileNew(), nullptr);
        QMdiSubWindow* active = mdi.activeSubWindow();
        ASSERT_NE(active, nullptr);

        f.shell->OnCommand(ID_WINDOW_CASCADE);
        const QList<QMdiSubWindow*> stacked = mdi.subWindowList(QMdiArea::StackingOrder);
        ASSERT_EQ(stacked.size(), count);
        EXPECT_EQ(stacked.back(), active);  // on top, and still the active one
        EXPECT_EQ(mdi.activeSubWindow(), active);
        std::vector<int> tops;
        for (QMdiSubWindow* w : stacked) {
            const QRect g = w->geometry();
            SCOPED_TRACE(testing::Message() << w->windowTitle().toStdString() << " at " << g.x()
                                            << "," << g.y() << " " << g.width() << " x "
                                            << g.height());
            EXPECT_FALSE(w->isMaximized());
            EXPECT_GE(g.width(), restored.width());
            EXPECT_GE(g.height(), restored.height());
            EXPECT_TRUE(LargeEnoughToUse(g.size(), area));
            EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(g));
            EXPECT_EQ(g.x(), g.y());  // down the diagonal
            tops.push_back(g.y());
        }
        // Each window a step below the one under it, until the cascade starts at the corner
        // again: every title bar of a run stays in sight.
        for (size_t i = 1; i < tops.size(); ++i) {
            if (tops[i] != 0) {
                EXPECT_GE(tops[i] - tops[i - 1], mdi.CascadeStep()) << i;
            }
        }
        EXPECT_EQ(tops.front(), 0);
        if (count == 20) {
            EXPECT_NE(std::count(tops.begin(), tops.end(), 0), 1);  // started at the corner again
        }
    }
}

TEST(Cascade, MinimisedWindowsStayInTheirRowAndTheOthersCascadeAboveIt)
{
    StartedShell<> f;
    CMdiClient& mdi = *f.shell->MainFrame()->MdiClient();
    ASSERT_TRUE(WaitExposed(f.shell->MainFrame()));
    CChildFrame* icon = f.shell->OnFileNew();
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(f.shell->OnFileNew(), nullptr);
    ASSERT_NE(f.shell->OnFileNew(), nullptr);
    mdi.setActiveSubWindow(icon);
    icon->showMinimized();  // as its minimise button does
    ASSERT_TRUE(icon->isMinimized());
    f.shell->OnCommand(ID_WINDOW_ARRANGE);
    const QRect iconPlace = icon->geometry();
    f.shell->OnCommand(ID_WINDOW_CASCADE);
    EXPECT_TRUE(icon->isMinimized());
    EXPECT_EQ(icon->geometry(), iconPlace);
    for (QMdiSubWindow* w : mdi.subWindowList()) {
        if (w == icon)
            continue;
        EXPECT_FALSE(w->isMinimized());
        EXPECT_LE(w->geometry().bottom(), iconPlace.top()) << w->windowTitle().toStdString();
    }
}
