/*
 * Draws a program document as a scrolling Qt view. Controllers are drawn as rows with a state
 * colour, a name, a channel and three peak and three temperature LED segments each, beside a
 * column of the used groups, over a tiled wallpaper. Other threads reach a view only through a
 * CViewHandle from the pool; its pointer is guarded by a mutex and cleared by the view's
 * destructor, so limiter reports recorded after that are dropped. Recorded LED states reach the
 * screen when m_Leds calls back RepaintLedRows, which asks for updates of only those rows. Mouse
 * presses select rows, and a right press toggles the pairing of a row in one column with whatever
 * is in state 1 in the other.
 */
#include "shell/FennickView.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThread>

#include "document/FennickDoc.h"
#include "platform/Trace.h"
#include "shell/Images.h"

using namespace Overview;

// ---- view handle ----

CFennickDoc* CViewHandle::GetDocument()
{
    // Held while asking the view, so Detach in the destructor cannot clear the pointer halfway
    // through.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pView ? m_pView->GetDocument() : nullptr;
}

void CViewHandle::ProgramChange()
{
    // The pointer is copied under the lock and used after it is released, so the view's
    // ProgramChange, which sends to controllers, does not run under the handle's mutex.
    CFennickView* view;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        view = m_pView;
    }
    // UI thread only, where the view cannot go away meanwhile.
    if (view)
        view->ProgramChange();
}

void CViewHandle::UpdateLimiterRow(int n)
{
    // The call runs under the lock, so the view's destructor waits in Detach until a report being
    // recorded has finished; after Detach, reports are ignored.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pView)
        m_pView->UpdateLimiterRow(n);
}

void CViewHandle::Detach()
{
    // The handle itself stays in the pool, so a thread that still holds its pointer reaches a null
    // view rather than freed memory.
    std::lock_guard<std::mutex> guard(m_lock);
    m_pView = nullptr;
}

CViewHandle* CViewHandlePool::Acquire(CFennickView* view)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Handles are only ever added, never removed, so each pointer returned stays valid as long as
    // the pool does.
    m_handles.push_back(std::make_unique<CViewHandle>(view));
    return m_handles.back().get();
}

// ---- view ----

namespace {

// A font of the default sans-serif face with the character height in pixels and roughly
// the given average character width.
QFont MakeFont(int pixelHeight, int avgWidth)
{
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setFamily(QFont(QStringLiteral("Sans Serif")).defaultFamily());
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Normal);
    // The stretch is the percentage that scales the natural average width to avgWidth, clamped to
    // Qt's 1..4000. For example, avgWidth 6 with a natural width of 8 gives 6 * 100 / 8 = 75. A
    // face that reports width 0 keeps its natural width.
    const int natural = QFontMetrics(font).averageCharWidth();
    if (natural > 0)
        font.setStretch(std::clamp(avgWidth * 100 / natural, 1, 4000));
    return font;
}

} // namespace

CFennickView::CFennickView(CFennickApp& app, CFennickDoc& doc, CViewHandlePool& pool,
                           CFrameClock& frames, QWidget* parent)
    : QAbstractScrollArea(parent),
      m_App(app),
      m_Doc(doc),
      m_pHandle(pool.Acquire(this)),
      m_Leds(
          frames, [this](int n) { return LedsOf(m_App, n); },
          [this](uint32_t rows) { RepaintLedRows(rows); })
{
    DebugTrace("CView Konstruktor\n");
    // The big font is for the message about no controllers, the medium one for names and the small
    // one for the Peak, Temp and channel labels.
    m_fontBig = MakeFont(36, 15);
    m_fontMedium = MakeFont(14, 6);
    m_fontSmall = MakeFont(10, 4);
    // The view paints every pixel itself (the background mode decides how), so Qt need not erase
    // the viewport first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(false);
    DebugTrace("CView::PreCreateWindow\n");
    SetScrollSizes();
    // A page is a tenth of the total size, a line a tenth of a page; the bar's own page
    // step stays the visible part, which sizes its thumb.
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { PageBy(horizontalScrollBar(), action, m_sizeTotal.width() / 10); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { PageBy(verticalScrollBar(), action, m_sizeTotal.height() / 10); });
}

void CFennickView::PageBy(QScrollBar* bar, int action, int page)
{
    // actionTriggered arrives after the bar has moved the slider position by its own page step but
    // before the value follows, so value() is still the old one. Setting the position here
    // replaces the bar's step. For example, with a total of 1000, a value of 50 and a maximum of
    // 120, the result is min(120, 50 + 100) = 120.
    if (action == QAbstractSlider::SliderPageStepAdd)
        bar->setSliderPosition(std::min(bar->maximum(), bar->value() + page));
    else if (action == QAbstractSlider::SliderPageStepSub)
        bar->setSliderPosition(std::max(bar->minimum(), bar->value() - page));
}

CFennickView::~CFennickView()
{
    DebugTrace("CView Destruktor\n");
    // Detach comes first, so no other thread reaches this view through the handle while it is torn
    // down; the application's active view is then cleared as well.
    m_pHandle->Detach();
    m_App.SetActiveView(nullptr);
}

QColor CFennickView::StateColor(int state)
{
    // State 1 is drawn red and state 2 green; any other value is drawn grey.
    switch (state) {
    case 1: return QColor(255, 0, 0);
    case 2: return QColor(0, 255, 0);
    default: return QColor(192, 192, 192);
    }
}

void CFennickView::SetScrollSizes()
{
    const QSize vp = viewport()->size();
    // The range is what the total size exceeds the viewport by, and it is 0 when everything fits.
    // For example, a total width of 800 in a viewport 600 wide gives 0..200.
    horizontalScrollBar()->setRange(0, std::max(0, m_sizeTotal.width() - vp.width()));
    verticalScrollBar()->setRange(0, std::max(0, m_sizeTotal.height() - vp.height()));
    horizontalScrollBar()->setPageStep(vp.width());
    verticalScrollBar()->setPageStep(vp.height());
    // A line step is a hundredth of the total size; with a total under 100 pixels it becomes 0.
    horizontalScrollBar()->setSingleStep(m_sizeTotal.width() / 100);
    verticalScrollBar()->setSingleStep(m_sizeTotal.height() / 100);
}

void CFennickView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    SetScrollSizes();
    // After a resize the next paint erases and tiles everything again.
    m_nBackgroundMode = 2;
}

bool CFennickView::viewportEvent(QEvent* event)
{
    // The viewport also changes size when a scroll bar comes or goes.
    if (event->type() == QEvent::Resize)
        SetScrollSizes();
    return QAbstractScrollArea::viewportEvent(event);
}

void CFennickView::scrollContentsBy(int, int)
{
    // The shift dx, dy is not used: the whole viewport is repainted with the erase, because the
    // wallpaper is tiled from logical 0,0.
    m_nBackgroundMode = 2;
    viewport()->update();
}

QPoint CFennickView::ClientToLogical(QPoint point) const
{
    // Adds the scroll offsets, turning viewport coordinates into the document coordinates that the
    // rows are laid out in.
    return point + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void CFennickView::OnUpdate(int hint)
{
    if (QThread::currentThread() != thread()) {
        // From another thread the update is posted to the view's thread and runs there later,
        // because widgets may be touched only on their own thread.
        QMetaObject::invokeMethod(this, [this, hint] { OnUpdate(hint); }, Qt::QueuedConnection);
        return;
    }
    DebugTrace("CView::OnUpdate\n");
    SetScrollSizes();
    // Hint 0 asks for a full erase. Any other hint makes the next paint skip the wallpaper, unless
    // a full erase is already pending, which it must not cancel.
    if (hint == 0) {
        m_nBackgroundMode = 2;
    } else if (m_nBackgroundMode != 2) {
        m_nBackgroundMode = 0;
    }
    viewport()->update();
}

void CFennickView::OnActivateView(bool activate)
{
    DebugTrace("CView::OnActivateView\n");
    m_nBackgroundMode = 2;
    // The application is given the handle, not the view, so it reaches the view under the handle's
    // lock.
    if (activate)
        m_App.SetActiveView(m_pHandle);
    viewport()->update();
}

void CFennickView::ProgramChange()
{
    DebugTrace("CView::ProgramChange\n");
    CFennickDoc* doc = GetDocument();
    // Nothing is sent while the document is reading from the controllers, or while it is not
    // valid.
    if (doc->TestReadFromCont())
        return;
    if (!doc->IsValid())
        return;
    doc->UpdateFilters();
    DebugTrace("Controller werden wegen Program Change aktualisiert\n");
    m_App.SetStatusText(61227);
    // The main window is redrawn after each status text, so the text shows while the sending loop
    // blocks this thread.
    m_App.Ui().RedrawMainWindow();
    for (int n = 0; n < CONT_MAX; ++n)
        if (m_App.IsContPresent(n))
            doc->SendContAll(n);
    m_App.SetStatusText(61222);
    m_App.Ui().RedrawMainWindow();
}

// ---- drawing ----

void CFennickView::DrawTiledBackground(QPainter& p)
{
    // Mode 0 skips the wallpaper this once and arms it for the next paint.
    if (m_nBackgroundMode == 0) {
        m_nBackgroundMode = 1;
        return;
    }
    const QPixmap bitmap = LoadBitmapResource(m_App.m_nWallpaper);
    if (!bitmap.isNull()) {
        const int bw = bitmap.width();
        const int bh = bitmap.height();
        const int W = std::max(viewport()->width(), m_sizeTotal.width());
        const int H = std::max(viewport()->height(), m_sizeTotal.height());
        // The loops run to H / bh and W / bw inclusive, so a partial last tile covers the
        // remainder. For example, W = 1000 and bw = 300 draw tiles at 0, 300, 600 and 900. A null
        // bitmap draws nothing but still sets mode 1.
        for (int r = 0; r <= H / bh; ++r)
            for (int c = 0; c <= W / bw; ++c)
                p.drawPixmap(c * bw, r * bh, bitmap);
    }
    m_nBackgroundMode = 1;
}

void CFennickView::DrawLeds(QPainter& p, int n, int rowTop, int hC)
{
    // As the last frame shows them: a state that a report set and the next one undid is
    // drawn for that frame.
    const CLedStates::Leds leds = m_Leds.Shown(n);
    // Bits 0..2 of leds are the peak segments and bits 3..5 (8 << k) the temperature segments.
    for (int k = 0; k < 3; ++k) {
        const Overview::Box peak = Segment(PEAK_X, rowTop, hC, k);
        // QRect from two points includes both corners, hence right - 1 and bottom - 1 to fill
        // exactly left..right-1 and top..bottom-1.
        p.fillRect(QRect(QPoint(peak.left, peak.top), QPoint(peak.right - 1, peak.bottom - 1)),
                   PeakColor(leds & (1u << k)));
        const Overview::Box temp = Segment(TEMP_X, rowTop, hC, k);
        p.fillRect(QRect(QPoint(temp.left, temp.top), QPoint(temp.right - 1, temp.bottom - 1)),
                   TempColor(leds & (8u << k)));
    }
    // Tells m_Leds what has been drawn, so it can tell which states still need a frame.
    m_Leds.Painted(n, leds);
}

namespace {

// A closed outline through four corners, drawn as lines back to the first corner.
void Outline(QPainter& p, int left, int top, int right, int bottom)
{
    // The fifth point repeats the first, which closes the outline.
    const QPoint pts[5] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    p.drawPolyline(pts, 5);
}

// Fills left..right-1, top..bottom-1.
void Fill(QPainter& p, int left, int top, int right, int bottom, const QColor& color)
{
    // An empty or inverted box draws nothing.
    if (right > left && bottom > top)
        p.fillRect(QRect(left, top, right - left, bottom - top), color);
}

} // namespace

void CFennickView::OnDraw(QPainter& p)
{
    DebugTrace("CView::OnDraw\n");
    // SetBusy and ClearBusy bracket the whole drawing; the early return for an invalid document
    // clears it as well.
    SetBusy();
    if (m_nBackgroundMode == 2)
        p.fillRect(QRect(QPoint(0, 0), viewport()->size().expandedTo(m_sizeTotal)),
                   palette().color(QPalette::Base));
    DrawTiledBackground(p);
    if (!m_Doc.IsValid()) {
        ClearBusy();
        return;
    }
    p.setFont(m_fontMedium);
    p.setPen(QPen(Qt::black, 1));
    p.setBackgroundMode(Qt::TransparentMode);

    const std::vector<int> shown = ShownControllers(m_App);
    // Only as many rows as there are both controllers and shown entries; shown[k] maps row k to a
    // controller index.
    const int nC = std::min<int>(m_App.GetNumControllers(), int(shown.size()));
    if (nC > 0) {
        const int hC = RowHeight(nC);
        const int s = LedSize(hC);
        // The column's bottom is stored for the mouse hit tests.
        m_rcContColumn.bottom = nC * hC;
        for (int k = 0; k < nC; ++k) {
            const int n = shown[size_t(k)];
            const int top = RowTop(k, hC);
            const int bottom = RowBottom(k, hC);
            const int ledTop = LedTop(top, hC, s);
            const int ledBottom = LedBottom(top, hC, s);
            Fill(p, 11, top + 1, 465, bottom, StateColor(m_Doc.GetContState(n)));
            Outline(p, 10, top, 465, bottom);
            Outline(p, 104, ledTop - 1, 105 + s, ledBottom);
            Outline(p, 49, ledTop - 1, 50 + s, ledBottom);
            DrawLeds(p, n, top, hC);
            const QFontMetrics medium(m_fontMedium);
            // Text is positioned by its top edge: the baseline is the top plus the ascent, 8
            // pixels above the row's middle for the medium font and 6 for the small one.
            p.drawText(240, top + hC / 2 - 8 + medium.ascent(),
                       QString::fromLatin1(m_Doc.GetContName(n).c_str()));
            p.setFont(m_fontSmall);
            const int smallBase = top + hC / 2 - 6 + QFontMetrics(m_fontSmall).ascent();
            p.drawText(78, smallBase, "Peak");
            p.drawText(18, smallBase, "Temp");
            // The channel shown is one-based: controller n is labelled n + 1.
            p.drawText(450, smallBase, QString::fromStdString(ChannelText(n + 1)));
            p.setFont(m_fontMedium);
        }
    } else {
        m_rcContColumn.bottom = 0;
        // The pen is restored so the group column below is drawn in black again.
        const QPen old = p.pen();
        p.setPen(Qt::white);
        p.setFont(m_fontBig);
        p.drawText(50, 25 + QFontMetrics(m_fontBig).ascent(), "No controllers connected !");
        p.setFont(m_fontMedium);
        p.setPen(old);
    }

    const std::vector<int> used = UsedGroups(m_Doc);
    const int nG = int(used.size());
    if (nG > 0) {
        const int hG = RowHeight(nG);
        // Like the controller column, the groups' bottom is kept for the hit tests; 0 when no
        // group is used, so no click hits it.
        m_rcGrupColumn.bottom = nG * hG;
        for (int k = 0; k < nG; ++k) {
            const int g = used[size_t(k)];
            const int top = RowTop(k, hG);
            const int bottom = RowBottom(k, hG);
            Outline(p, 520, top, 770, bottom);
            Fill(p, 521, top + 1, 770, bottom, StateColor(m_Doc.GetGrupState(g)));
            p.drawText(545, top + hG / 2 - 8 + QFontMetrics(m_fontMedium).ascent(),
                       QString::fromLatin1(m_Doc.GetGrupName(g).c_str()));
        }
    } else {
        m_rcGrupColumn.bottom = 0;
    }
    ClearBusy();
}

QRect CFennickView::LedRowRect(int n) const
{
    const std::vector<int> shown = ShownControllers(m_App);
    const int nC = std::min<int>(m_App.GetNumControllers(), int(shown.size()));
    const int k = RowOfController(shown, n);
    // An empty rectangle for a controller that has no row in range, or when no controllers are
    // shown.
    if (nC == 0 || k < 0 || k >= nC)
        return QRect();
    const int hC = RowHeight(nC);
    const int s = LedSize(hC);
    const int top = RowTop(k, hC);
    const int ledTop = LedTop(top, hC, s);
    // Both columns with their three segments: x 50..105 + s, y ledTop..ledBottom.
    const QRect logical(QPoint(TEMP_X, ledTop), QPoint(PEAK_X + s - 1, LedBottom(top, hC, s) - 1));
    // The rectangle is returned in viewport coordinates, as update() and the paint event's region
    // use them.
    return logical.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

void CFennickView::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // A paint asked for by limiter reports covers only LED rows: fill just their segments.
    const uint32_t rows = m_nLedRowsPainting;
    // A repaint limited to LED rows is done only in mode 1, when no erase or wallpaper skip is
    // due.
    if (rows && m_nBackgroundMode == 1) {
        QRegion leds;
        for (int n = 0; n < CONT_MAX; ++n)
            if (rows & (1u << n))
                leds += LedRowRect(n);
        // Qt merges pending updates. If any part of the region lies outside the LED rows,
        // something else is due as well, and the whole view is drawn instead.
        if (event->region().subtracted(leds).isEmpty()) {
            m_nLedRowsPainting = 0;
            p.translate(-scroll);
            const std::vector<int> shown = ShownControllers(m_App);
            const int nC = std::min<int>(m_App.GetNumControllers(), int(shown.size()));
            const int hC = RowHeight(nC);
            for (int n = 0; n < CONT_MAX; ++n) {
                const int k = RowOfController(shown, n);
                if ((rows & (1u << n)) && k >= 0 && k < nC)
                    DrawLeds(p, n, RowTop(k, hC), hC);
            }
            return;
        }
    }
    // The marks are cleared on both paths, because a full draw includes the LEDs too.
    m_nLedRowsPainting = 0;
    p.translate(-scroll);
    OnDraw(p);
}

void CFennickView::UpdateLimiterRow(int n)
{
    // Only records the state, on whatever thread reports it; drawing waits for m_Leds to call back
    // RepaintLedRows.
    if (n >= 0 && n < CONT_MAX)
        m_Leds.Record(n, LedsOf(m_App, n));
}

void CFennickView::RepaintLedRows(uint32_t rows)
{
    for (int n = 0; n < CONT_MAX; ++n) {
        if (!(rows & (1u << n)))
            continue;
        const QRect r = LedRowRect(n);
        // A controller without a visible row is skipped and not marked, so it never holds back the
        // LED-only paint.
        if (r.isEmpty())
            continue;
        m_nLedRowsPainting |= 1u << n;
        viewport()->update(r);
    }
}

// ---- mouse ----

void CFennickView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(event->position().toPoint());
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(event->position().toPoint());
    // The press is still passed on to the scroll area after it is handled.
    QAbstractScrollArea::mousePressEvent(event);
}

void CFennickView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click arrives only as the double click.
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk();
    // Accepted without passing it to the scroll area.
    event->accept();
}

void CFennickView::UpdateContColumn()
{
    const int nC = m_App.GetNumControllers();
    const int hC = nC > 0 ? RowHeight(nC) : 0;
    // Refreshes the column's bottom before a hit test, so a click after the number of controllers
    // has changed, but before a repaint, uses the current count; it is 0 with no controllers.
    m_rcContColumn.bottom = nC * hC;
}

void CFennickView::OnLButtonDown(QPoint point)
{
    DebugTrace("CView::OnLButtonDown\n");
    const QPoint p = ClientToLogical(point);
    UpdateContColumn();
    // The selection is cleared first, so a click outside every row leaves nothing selected.
    m_Doc.ClearSelection();
    const Overview::Box& cc = m_rcContColumn;
    if (PointInBox(p.x(), p.y(), cc.left, cc.top, cc.right, cc.bottom)) {
        const std::vector<int> shown = ShownControllers(m_App);
        const int nC = std::min<int>(m_App.GetNumControllers(), int(shown.size()));
        // HitRow gives a negative row when the point misses every row between CONT_LEFT and
        // CONT_RIGHT.
        const int k = HitRow(p.x(), p.y(), nC, RowHeight(nC), CONT_LEFT, CONT_RIGHT);
        if (k >= 0)
            m_Doc.SelectCont(shown[size_t(k)]);
    }
    const Overview::Box& gc = m_rcGrupColumn;
    if (PointInBox(p.x(), p.y(), gc.left, gc.top, gc.right, gc.bottom)) {
        const std::vector<int> used = UsedGroups(m_Doc);
        if (!used.empty()) {
            const int nG = int(used.size());
            const int k = HitRow(p.x(), p.y(), nG, RowHeight(nG), GRUP_LEFT, GRUP_RIGHT);
            if (k >= 0)
                m_Doc.SelectGrup(used[size_t(k)]);
        }
    }
}

void CFennickView::OnLButtonDblClk()
{
    DebugTrace("CView::OnLButtonDblClk\n");
    // The first press of the double click has already run OnLButtonDown. This edits every
    // controller and group whose state is 1.
    for (int n = 0; n < CONT_MAX; ++n)
        if (m_Doc.GetContState(n) == 1)
            m_Doc.EditCont(n);
    for (int g = 0; g < GRUP_MAX; ++g)
        if (m_Doc.GetGrupState(g) == 1)
            m_Doc.EditGrup(g);
}

void CFennickView::OnRButtonDown(QPoint point)
{
    DebugTrace("CView::OnRButtonDown\n");
    const QPoint p = ClientToLogical(point);
    UpdateContColumn();
    const Overview::Box& cc = m_rcContColumn;
    const Overview::Box& gc = m_rcGrupColumn;
    // Without changing the selection: each controller in state 1 is toggled with the group row
    // under the point, and each group in state 1 with the controller row under it.
    for (int c = 0; c < CONT_MAX; ++c) {
        if (m_Doc.GetContState(c) != 1)
            continue;
        if (!PointInBox(p.x(), p.y(), gc.left, gc.top, gc.right, gc.bottom))
            continue;
        const std::vector<int> used = UsedGroups(m_Doc);
        if (used.empty())
            continue;
        const int nG = int(used.size());
        const int k = HitRow(p.x(), p.y(), nG, RowHeight(nG), GRUP_LEFT, GRUP_RIGHT);
        if (k >= 0)
            m_Doc.ToggleGrupOfCont(c, used[size_t(k)]);
    }
    for (int g = 0; g < GRUP_MAX; ++g) {
        if (m_Doc.GetGrupState(g) != 1)
            continue;
        if (!PointInBox(p.x(), p.y(), cc.left, cc.top, cc.right, cc.bottom))
            continue;
        const std::vector<int> shown = ShownControllers(m_App);
        const int nC = std::min<int>(m_App.GetNumControllers(), int(shown.size()));
        const int k = HitRow(p.x(), p.y(), nC, RowHeight(nC), CONT_LEFT, CONT_RIGHT);
        if (k >= 0)
            m_Doc.ToggleContOfGrup(shown[size_t(k)], g);
    }
}
