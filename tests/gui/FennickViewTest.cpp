#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <thread>

#include "ManualFrames.h"
#include "PaintWatch.h"
#include "ShellFixture.h"
#include "document/FennickDoc.h"
#include "shell/ChildFrame.h"
#include "shell/FennickView.h"
#include "shell/OverviewLayout.h"

using namespace Overview;

namespace {

void Send(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void SendClick(QWidget* w, Qt::MouseButton button, QPoint at)
{
    Send(w, QEvent::MouseButtonPress, button, at);
    Send(w, QEvent::MouseButtonRelease, button, at);
}

// Press, release, double click, release: the sequence of a double click.
void SendDoubleClick(QWidget* w, QPoint at)
{
    SendClick(w, Qt::LeftButton, at);
    Send(w, QEvent::MouseButtonDblClick, Qt::LeftButton, at);
    Send(w, QEvent::MouseButtonRelease, Qt::LeftButton, at);
}

// A program window holding a valid default program, shown offscreen at full size.
struct ViewFixture : AppFixture {
    CViewHandlePool pool;
    ManualFrames frames;  // the screen refreshes, as the test takes them
    CChildFrame* frame = nullptr;

    ViewFixture()
    {
        auto doc = std::make_unique<CFennickDoc>(app);
        doc->LoadContDefault();
        doc->m_bValid = 1;
        frame = new CChildFrame(std::move(doc), pool, frames);
        frame->resize(840, 600);
        frame->show();
        EXPECT_TRUE(WaitExposed(frame));
    }
    ~ViewFixture() { delete frame; }

    CFennickView& View() { return *frame->View(); }
    CFennickDoc& Doc() { return frame->Document(); }
    QImage Shot()
    {
        return View().viewport()->grab().toImage();
    }
    QColor At(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); }
    void Click(Qt::MouseButton button, QPoint at) { SendClick(View().viewport(), button, at); }
};

// Centre of segment k of the column at x for row `row` of `count` rows.
QPoint SegmentCentre(int columnX, int row, int count, int k)
{
    const int hC = RowHeight(count);
    const Box b = Segment(columnX, RowTop(row, hC), hC, k);
    return QPoint((b.left + b.right - 1) / 2, (b.top + b.bottom - 1) / 2);
}

const QColor GREY(192, 192, 192), RED(255, 0, 0), GREEN(0, 255, 0);
const QColor PEAK_ON(255, 64, 64), PEAK_OFF(0, 192, 0), TEMP_ON(255, 128, 0), TEMP_OFF(0, 0, 192);

} // namespace

TEST(FennickView, RowsAndLedsForThirtyTwoTenAndEightControllers)
{
    for (int count : {32, 10, 8}) {
        ViewFixture f;
        f.ShowPresentCount(count);
        f.app.m_LimTemp.SetPeak(count - 1, 2, 1);
        f.app.m_LimTemp.SetTemp(0, 0, 1);
        const QImage img = f.Shot();
        SaveShot(img, ("overview_" + std::to_string(count)).c_str());
        const int hC = RowHeight(count);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(f.At(img, SegmentCentre(PEAK_X, count - 1, count, k).x(),
                           SegmentCentre(PEAK_X, count - 1, count, k).y()),
                      k == 2 ? PEAK_ON : PEAK_OFF) << count << " peak " << k;
            const QPoint t = SegmentCentre(TEMP_X, 0, count, k);
            EXPECT_EQ(f.At(img, t.x(), t.y()), k == 0 ? TEMP_ON : TEMP_OFF) << count << " temp " << k;
        }
        // Row fill (not selected) and the black outline at each row's top.
        EXPECT_EQ(f.At(img, 400, RowTop(count - 1, hC) + 2), GREY) << count;
        EXPECT_EQ(f.At(img, 300, RowTop(count - 1, hC)), QColor(Qt::black)) << count;
        // Below the last row: wallpaper, not a row.
        EXPECT_NE(f.At(img, 300, count * hC + 1), GREY) << count;
    }
}

TEST(FennickView, SelectedAndAssociatedRowsAreFilled)
{
    ViewFixture f;
    f.Doc().OnGroupAdd();
    f.Doc().m_bAssoc[3][0] = 1;
    f.Doc().SelectGrup(0);
    const QImage img = f.Shot();
    SaveShot(img, "overview_selection");
    const int hC = RowHeight(32);
    EXPECT_EQ(f.At(img, 400, RowTop(3, hC) + 2), GREEN);
    EXPECT_EQ(f.At(img, 400, RowTop(2, hC) + 2), GREY);
    EXPECT_EQ(f.At(img, 700, 30), RED);  // one group: a row of 64
}

TEST(FennickView, NoPresentControllerShowsTheBigWhiteText)
{
    ViewFixture f;
    f.app.m_bShowPresentOnly = 1;
    const QImage img = f.Shot();
    SaveShot(img, "overview_none");
    int white = 0;
    for (int y = 25; y < 70; ++y)
        for (int x = 50; x < 450; ++x)
            white += f.At(img, x, y) == QColor(Qt::white);
    EXPECT_GT(white, 200);
    // A click there selects nothing.
    f.Click(Qt::LeftButton, QPoint(100, 40));
    for (int n = 0; n < CONT_MAX; ++n)
        EXPECT_EQ(f.Doc().GetContState(n), 0);
}

TEST(FennickView, WallpaperFollowsTheSetting)
{
    ViewFixture f;
    f.app.m_bShowPresentOnly = 1;  // no rows over the wallpaper
    f.app.m_nWallpaper = 162;
    const QColor blue = f.At(f.Shot(), 600, 500);
    f.app.m_nWallpaper = 163;
    f.View().OnUpdate(0);
    const QImage img = f.Shot();
    SaveShot(img, "overview_green");
    const QColor green = f.At(img, 600, 500);
    EXPECT_GT(blue.blue(), blue.green());
    EXPECT_GT(green.green(), green.blue());
    EXPECT_EQ(f.View().BackgroundMode(), 1);
}

TEST(FennickView, HintsSetTheBackgroundMode)
{
    ViewFixture f;
    f.View().OnUpdate(0);
    EXPECT_EQ(f.View().BackgroundMode(), 2);
    f.View().OnUpdate(1);
    EXPECT_EQ(f.View().BackgroundMode(), 2);  // a full redraw stays pending
    f.Shot();
    EXPECT_EQ(f.View().BackgroundMode(), 1);
    f.View().OnUpdate(1);
    EXPECT_EQ(f.View().BackgroundMode(), 0);
    f.Shot();
    EXPECT_EQ(f.View().BackgroundMode(), 1);
    f.View().OnActivateView(false);
    EXPECT_EQ(f.View().BackgroundMode(), 2);
}

TEST(FennickView, LeftClicksSelectOrClear)
{
    ViewFixture f;
    f.Doc().OnGroupAdd();
    f.Doc().OnGroupAdd();
    f.Shot();  // the drawing records the group column
    const int hC = RowHeight(32);
    struct Case {
        QPoint at;
        int cont;  // selected controller, -1 none
        int grup;  // selected group, -1 none
    } cases[] = {
        {{100, RowTop(5, hC) + 3}, 5, -1},
        {{465, RowBottom(31, hC)}, 31, -1},
        {{490, 100}, -1, -1},          // gap between the columns
        {{100, 32 * hC}, -1, -1},      // the row area's bottom line
        {{600, 100}, -1, 1},           // two groups: rows of 64
        {{770, 127}, -1, 1},
        {{600, 128 + 5}, -1, -1},      // below the last group
    };
    for (const Case& c : cases) {
        f.Doc().SelectCont(0);
        f.Click(Qt::LeftButton, c.at);
        for (int n = 0; n < CONT_MAX; ++n)
            EXPECT_EQ(f.Doc().GetContState(n) == 1, n == c.cont) << c.at.x() << "," << c.at.y();
        for (int g = 0; g < GRUP_MAX; ++g)
            EXPECT_EQ(f.Doc().GetGrupState(g) == 1, g == c.grup) << c.at.x() << "," << c.at.y();
    }
}

TEST(FennickView, ClickWhileScrolledHitsTheLogicalRow)
{
    ViewFixture f;
    f.frame->resize(400, 300);
    QApplication::processEvents();
    f.View().verticalScrollBar()->setValue(100);
    f.View().horizontalScrollBar()->setValue(50);
    const int hC = RowHeight(32);
    f.Click(Qt::LeftButton, QPoint(60, RowTop(10, hC) + 3 - 100));
    EXPECT_EQ(f.Doc().GetContState(10), 1);
}

TEST(FennickView, RightClickTogglesAssociations)
{
    ViewFixture f;
    f.Doc().OnGroupAdd();
    f.Shot();
    const int hC = RowHeight(32);
    // Controller 2 selected, right click on group 0: member; on another controller: nothing.
    f.Click(Qt::LeftButton, QPoint(100, RowTop(2, hC) + 3));
    f.Click(Qt::RightButton, QPoint(600, 20));
    EXPECT_EQ(f.Doc().m_bAssoc[2][0], 1);
    EXPECT_EQ(f.Doc().GetGrupState(0), 2);
    f.Click(Qt::RightButton, QPoint(100, RowTop(4, hC) + 3));
    EXPECT_EQ(f.Doc().m_bAssoc[4][0], 0);
    // Group 0 selected, right click on controller 7 toggles it.
    f.Click(Qt::LeftButton, QPoint(600, 20));
    f.Click(Qt::RightButton, QPoint(100, RowTop(7, hC) + 3));
    EXPECT_EQ(f.Doc().m_bAssoc[7][0], 1);
    EXPECT_EQ(f.Doc().GetContState(7), 2);
    EXPECT_TRUE(f.Doc().IsModified());
}

TEST(FennickView, LockedGroupsOnlyShowTheirMessage)
{
    ViewFixture f;
    f.Doc().OnGroupAdd();
    f.Shot();
    f.app.m_bGroupLock = 1;
    f.Click(Qt::LeftButton, QPoint(100, 3));
    f.Click(Qt::RightButton, QPoint(600, 20));
    EXPECT_EQ(f.Doc().m_bAssoc[0][0], 0);
    ASSERT_EQ(f.ui.Boxes().size(), 1u);
    EXPECT_EQ(f.ui.Boxes()[0].text,
              "Associations of controllers\nand groups are locked.\nUnlock it in menu \"Group\".");
    EXPECT_EQ(f.ui.Boxes()[0].type & MB_ICONMASK, unsigned(MB_ICONHAND));
}

TEST(FennickView, DoubleClickInTheGapOpensNothing)
{
    struct CountingDialogs : IDocumentDialogs {
        int cont = 0, grup = 0;
        int DoModalCont(ContDialogInit&) override { ++cont; return IDCANCEL; }
        int DoModalGruppe(GrupDialogInit&) override { ++grup; return IDCANCEL; }
        int DoModalNeuesProgramm(int&) override { return IDCANCEL; }
    } dialogs;
    ViewFixture f;
    f.Doc().SetDialogs(&dialogs);
    SendDoubleClick(f.View().viewport(), QPoint(490, 50));
    EXPECT_EQ(dialogs.cont, 0);
    SendDoubleClick(f.View().viewport(), QPoint(100, 20));
    EXPECT_EQ(dialogs.cont, 1);
}

TEST(FennickView, LimiterReportFromAnotherThreadRepaintsOnlyThoseLeds)
{
    ViewFixture f;
    f.ShowPresent({1, 4, 9});
    f.View().viewport()->repaint();
    PaintWatch paints(f.View().viewport(), [&] { return QRegion(f.View().LedRowRect(4)); });
    std::thread receive([&] {
        f.app.m_LimTemp.SetPeak(4, 0, 1);
        f.app.m_LimTemp.SetPeak(4, 2, 1);
        for (int i = 0; i < 100; ++i)
            f.View().Handle()->UpdateLimiterRow(4);
        f.View().Handle()->UpdateLimiterRow(20);  // not shown: nothing
    });
    receive.join();
    QApplication::processEvents();
    EXPECT_EQ(paints.inside, 0);  // not before the next screen refresh
    // The hundred reports between two frames: one paint, of row 4's LEDs only; none at the
    // frames after, which then stop.
    f.frames.Tick();
    QApplication::processEvents();
    EXPECT_EQ(paints.inside, 1);
    f.frames.TickUntilStill();
    QApplication::processEvents();
    EXPECT_EQ(paints.inside, 1);
    EXPECT_FALSE(f.frames.IsTicking());
    const QImage img = f.Shot();
    SaveShot(img, "overview_limiter");
    // Controller 4 is the second shown row of three.
    EXPECT_EQ(f.At(img, SegmentCentre(PEAK_X, 1, 3, 0).x(), SegmentCentre(PEAK_X, 1, 3, 0).y()), PEAK_ON);
    EXPECT_EQ(f.At(img, SegmentCentre(PEAK_X, 1, 3, 1).x(), SegmentCentre(PEAK_X, 1, 3, 1).y()), PEAK_OFF);
    EXPECT_EQ(f.At(img, SegmentCentre(PEAK_X, 1, 3, 2).x(), SegmentCentre(PEAK_X, 1, 3, 2).y()), PEAK_ON);
}

// Reports between two screen refreshes, from the receive thread: every state one of them set
// is on the screen for at least one frame, also one that the next report undid at once (a
// peak lit for one report); the last frame shows what the flags hold. A frame that shows
// something new repaints the row's LEDs once; one that shows what is there already, and the
// frames after the last (until the clock stands still), repaint nothing.
TEST(FennickView, EveryStateAReportSetIsPaintedForAFrame)
{
    // The row's LEDs: peak bands 0-2 in bits 0-2, temperature bands 0-2 in bits 3-5.
    const struct {
        const char* name;
        uint32_t before;                // the flags when the row was painted
        std::vector<uint32_t> reports;  // between two frames
        std::vector<uint32_t> frames;   // what the row shows at each frame after
    } cases[] = {
        {"peak lit for one report", 0, {0x02, 0}, {0x02, 0}},
        {"temperature lit for one report", 0, {0x08, 0}, {0x08, 0}},
        {"peak dark for one report", 0x01, {0, 0x01}, {0, 0x01}},
        // Dark is on the screen already when the reports come.
        {"lit and dark in turn, lit last", 0, {0x3F, 0, 0x3F, 0, 0x3F}, {0x3F}},
        {"two bands in turn", 0, {0x01, 0x02, 0x01, 0x02}, {0x01, 0x02}},
        {"lit, then a second band", 0, {0x01, 0x03}, {0x01, 0x03}},
        {"the same twice", 0x04, {0x04, 0x04}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFixture f;
        f.ShowPresent({1, 4, 9});
        const auto set = [&](uint32_t leds) {
            for (int k = 0; k < 3; ++k) {
                f.app.m_LimTemp.SetPeak(4, k, leds & (1u << k));
                f.app.m_LimTemp.SetTemp(4, k, leds & (8u << k));
            }
        };
        set(c.before);
        f.View().viewport()->repaint();
        PaintWatch paints(f.View().viewport(), [&] { return QRegion(f.View().LedRowRect(4)); });
        std::thread receive([&] {
            for (uint32_t leds : c.reports) {
                set(leds);
                f.View().Handle()->UpdateLimiterRow(4);
            }
        });
        receive.join();
        QApplication::processEvents();  // the clock is woken
        int painted = 0;
        uint32_t onScreen = c.before;
        for (size_t frame = 0; frame <= c.frames.size(); ++frame) {
            if (frame == c.frames.size()) {
                f.frames.TickUntilStill();
                QApplication::processEvents();
                EXPECT_EQ(paints.inside, painted) << "the frames after the last";
                break;
            }
            f.frames.Tick();
            QApplication::processEvents();
            painted += c.frames[frame] != onScreen ? 1 : 0;
            onScreen = c.frames[frame];
            EXPECT_EQ(paints.inside, painted) << frame;
            const QImage img = f.Shot();
            for (int k = 0; k < 3; ++k) {
                const QPoint peak = SegmentCentre(PEAK_X, 1, 3, k), temp = SegmentCentre(TEMP_X, 1, 3, k);
                EXPECT_EQ(f.At(img, peak.x(), peak.y()),
                          (c.frames[frame] & (1u << k)) ? PEAK_ON : PEAK_OFF) << frame << " peak " << k;
                EXPECT_EQ(f.At(img, temp.x(), temp.y()),
                          (c.frames[frame] & (8u << k)) ? TEMP_ON : TEMP_OFF) << frame << " temp " << k;
            }
        }
        EXPECT_FALSE(f.frames.IsTicking());
    }
}

TEST(FennickView, DestroyedViewIsNeverReachedFromAReport)
{
    AppFixture a;
    CViewHandlePool pool;
    CFrameClock frames;
    IAppView* handle = nullptr;
    {
        auto doc = std::make_unique<CFennickDoc>(a.app);
        doc->m_bValid = 1;
        CChildFrame frame(std::move(doc), pool, frames);
        frame.View()->OnActivateView(true);
        handle = a.app.m_pActiveView;
        ASSERT_NE(handle, nullptr);
    }
    EXPECT_EQ(a.app.m_pActiveView, nullptr);
    EXPECT_EQ(a.app.m_pActiveDoc, nullptr);
    handle->UpdateLimiterRow(3);  // a report that read the pointer before the view went
    EXPECT_EQ(handle->GetDocument(), nullptr);
    QApplication::processEvents();
}

TEST(FennickView, ActivationIsAProgramChangeUnlessJustRead)
{
    AppFixture a;
    CViewHandlePool pool;
    CFrameClock frames;
    auto doc = std::make_unique<CFennickDoc>(a.app);
    doc->LoadContDefault();
    doc->m_bValid = 1;
    doc->m_bReadFromCont = 1;
    CChildFrame frame(std::move(doc), pool, frames);
    frame.View()->OnActivateView(true);
    EXPECT_TRUE(a.ui.StatusTexts().empty());
    a.app.SetActiveView(nullptr);
    frame.View()->OnActivateView(true);
    EXPECT_EQ(a.ui.StatusTexts(), (std::vector<std::string>{"Program change - Sending data.", "Ready."}));
}

TEST(FennickView, ScrollBarsPageByATenthOfTheTotalSize)
{
    ViewFixture f;
    f.frame->resize(400, 300);
    ASSERT_TRUE(WaitUntil([&] { return f.View().viewport()->width() < 390; }));
    const struct {
        QScrollBar* bar;
        int page;  // 780 x 512 pixels in all
    } bars[] = {{f.View().horizontalScrollBar(), 78}, {f.View().verticalScrollBar(), 51}};
    for (const auto& b : bars) {
        ASSERT_GT(b.bar->maximum(), 2 * b.page);
        b.bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        EXPECT_EQ(b.bar->value(), b.page);
        b.bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        b.bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        EXPECT_EQ(b.bar->value(), b.page);
        b.bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(b.bar->value(), b.page + b.page / 10);
    }
}
