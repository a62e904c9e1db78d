#pragma once
#include <QAbstractScrollArea>
#include <QFont>
#include <QRect>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "link/FennickApp.h"
#include "shell/LedFrames.h"
#include "shell/OverviewLayout.h"

class CFennickDoc;
class CFennickView;

// What the application holds as its active view. It outlives the widget: the widget's
// destructor detaches it under its lock, so a limiter report from the receive thread never
// reaches a view that is being destroyed.
class CViewHandle : public IAppView {
public:
    explicit CViewHandle(CFennickView* view) : m_pView(view) {}
    CFennickDoc* GetDocument() override;
    void ProgramChange() override;
    void UpdateLimiterRow(int n) override;
    void Detach();

private:
    std::mutex m_lock;  // guards m_pView
    CFennickView* m_pView;
};

// Keeps every view handle until the program ends (after the receive thread has stopped).
class CViewHandlePool {
public:
    CViewHandle* Acquire(CFennickView* view);

private:
    std::mutex m_lock;  // guards m_handles
    std::vector<std::unique_ptr<CViewHandle>> m_handles;
};

// The overview of one program: a row per shown controller with its LEDs on the left, a row
// per group in use on the right, over the tiled wallpaper; 780 x 512 scrollable pixels.
class QScrollBar;

class CFennickView : public QAbstractScrollArea {
    Q_OBJECT
public:
    CFennickView(CFennickApp& app, CFennickDoc& doc, CViewHandlePool& pool, CFrameClock& frames,
                 QWidget* parent = nullptr);
    ~CFennickView() override;

    CFennickDoc* GetDocument() { return &m_Doc; }
    IAppView* Handle() { return m_pHandle; }
    // The document's update hints: 0 rebuilds everything, others repaint the rows.
    void OnUpdate(int hint);
    void OnActivateView(bool activate);
    void ProgramChange();
    // Any thread: the LED segments of controller n are repainted at the next frame.
    void UpdateLimiterRow(int n);
    QPoint ClientToLogical(QPoint point) const;
    int BackgroundMode() const { return m_nBackgroundMode; }
    // The LED rectangle (both columns' three segments) of controller n in viewport
    // coordinates; empty when it is not shown.
    QRect LedRowRect(int n) const;

    void SetBusy() { m_bBusy = 1; }
    void ClearBusy() { m_bBusy = 0; }
    int IsBusy() const { return m_bBusy; }

    static QColor StateColor(int state);
    static QColor PeakColor(int flag) { return flag ? QColor(255, 64, 64) : QColor(0, 192, 0); }
    static QColor TempColor(int flag) { return flag ? QColor(255, 128, 0) : QColor(0, 0, 192); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    void OnDraw(QPainter& p);
    void DrawTiledBackground(QPainter& p);
    void DrawLeds(QPainter& p, int n, int rowTop, int hC);
    void RepaintLedRows(uint32_t rows);
    void OnLButtonDown(QPoint point);
    void OnLButtonDblClk();
    void OnRButtonDown(QPoint point);
    void SetScrollSizes();
    // Pages `bar` by `page` pixels instead of its page step.
    static void PageBy(QScrollBar* bar, int action, int page);
    void UpdateContColumn();

    CFennickApp& m_App;
    CFennickDoc& m_Doc;
    CViewHandle* m_pHandle;
    QSize m_sizeTotal{780, 512};
    Overview::Box m_rcContColumn{10, 0, 465, 0};  // bottom: shown controllers x row height
    Overview::Box m_rcGrupColumn{520, 0, 770, 0};  // bottom: as the last drawing found it
    int m_nBackgroundMode = 2;
    std::atomic<int> m_bBusy{0};
    CLedFrames m_Leds;                // limiter reports, repainted once per screen refresh
    uint32_t m_nLedRowsPainting = 0;  // rows whose LEDs the next paint is for
    QFont m_fontBig, m_fontMedium, m_fontSmall;
};
