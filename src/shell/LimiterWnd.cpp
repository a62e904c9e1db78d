#include "shell/LimiterWnd.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QThread>
#include <QWindow>

#include "platform/Trace.h"
#include "shell/Desktop.h"
#include "shell/TitleBar.h"

CLimiterWnd::CLimiterWnd(CFennickApp& app, CFrameClock& frames)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint),
      m_App(app),
      m_Leds(
          frames, [this](int n) { return LiveLeds(n); },
          [this](uint32_t rows) { RepaintLeds(rows); })
{
    setObjectName("LimiterWnd");
    setWindowTitle("Zelvar Peak Limiters");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(CLIENT_WIDTH, CLIENT_HEIGHT);
    KeepTitleBar(this);  // a title bar without buttons
    m_font.setStyleHint(QFont::SansSerif);
    m_font.setFamily(QFont(QStringLiteral("Sans Serif")).defaultFamily());
    m_font.setPixelSize(10);
    const int natural = QFontMetrics(m_font).averageCharWidth();
    if (natural > 0)
        m_font.setStretch(std::clamp(4 * 100 / natural, 1, 4000));
    // A window manager may roll it up, which Qt does not report as a state of the window.
    m_pStateWatch = std::make_unique<CWindowPropertyWatch>(
        this, std::initializer_list<const char*>{"WM_STATE", "_NET_WM_STATE"}, [this] {
            if (FoldedByWindowManager(windowHandle()))
                SwitchOffFolded();
        });
}

CLimiterWnd::~CLimiterWnd() = default;

void CLimiterWnd::SetPlacementSource(QWidget* mainWindow, QWidget* statusBar)
{
    m_pMain = mainWindow;
    m_pStatusBar = statusBar;
}

QRect CLimiterWnd::LedRect(int c, int b)
{
    const int left = 16 + 24 * c;
    const int top = 12 + 5 * (2 - b);
    return QRect(left, top, 15, 5);
}

QPoint CLimiterWnd::Placement(const QRect& mainClient, int statusBarHeight, QSize outer)
{
    const int Lm = mainClient.left();
    const int Rm = mainClient.left() + mainClient.width();
    const int Bm = mainClient.top() + mainClient.height();
    return QPoint(Lm + ((Rm - Lm) - outer.width()) / 2, Bm - statusBarHeight - outer.height());
}

void CLimiterWnd::ShowWindow()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &CLimiterWnd::ShowWindow, Qt::QueuedConnection);
        return;
    }
    DropFoldedNativeWindow();
    if (!m_bPlaced && m_pMain) {
        create();
        windowHandle()->installEventFilter(this);
        // A window manager reports the frame it puts around the window when asked or once it
        // frames it; until then the window stands as if it had none.
        m_pFrameWatch = std::make_unique<CWindowPropertyWatch>(
            this, std::initializer_list<const char*>{"_NET_FRAME_EXTENTS"},
            [this] { PlaceInFrame(); });
        RequestFrameExtents(windowHandle());
        m_bFramePending = true;
        Place(FrameExtents(windowHandle()));
        m_bPlaced = true;
    } else if (m_bPlaced && !isVisible()) {
        // Where it stood when it was hidden: a window manager that let it go may have left
        // its frame's origin as its place (metacity), which would lift it by its title bar.
        // Qt may not have heard of that yet: the native window is put there too.
        setGeometry(QRect(m_ptHidden, size()));
        MoveNativeWindow(windowHandle(), m_ptHidden);
    }
    // A window manager may have minimised or rolled it up (it has no taskbar entry to
    // bring it back from there): showing it brings it back normal, at its place.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (isVisible())
        UnshadeWindow(windowHandle());
    show();
    update();
}

QPoint CLimiterWnd::FirstPlace(const QMargins& frame) const
{
    // The main window's client area in screen coordinates, the status bar's height and the
    // frame this window gets around its 794 x 52 client area.
    const QRect client(m_pMain->mapToGlobal(QPoint(0, 0)), m_pMain->size());
    const int hs = (m_pStatusBar && m_pStatusBar->isVisible()) ? m_pStatusBar->height() : 0;
    const QSize outer(CLIENT_WIDTH + frame.left() + frame.right(),
                      CLIENT_HEIGHT + frame.top() + frame.bottom());
    return Placement(client, hs, outer);
}

void CLimiterWnd::Place(const QMargins& frame)
{
    // The client area goes where it lies inside a frame of these extents standing in its
    // place: every window manager takes a position of the client area as it is, while each
    // reads a position of the frame in its own way.
    m_ptPlaced = FirstPlace(frame) + QPoint(frame.left(), frame.top());
    setGeometry(QRect(m_ptPlaced, size()));
    if (!frame.isNull())
        m_bFramePending = false;
}

void CLimiterWnd::PlaceInFrame()
{
    // Once, with the frame the window manager reported, unless the user moved it meanwhile.
    if (m_bFramePending && m_pMain && windowHandle() && geometry().topLeft() == m_ptPlaced)
        Place(FrameExtents(windowHandle()));
}

bool CLimiterWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed())
        PlaceInFrame();
    return QWidget::eventFilter(watched, event);
}

void CLimiterWnd::HideWindow()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &CLimiterWnd::HideWindow, Qt::QueuedConnection);
        return;
    }
    // A minimised or rolled-up window goes with its native window: a window manager may
    // keep the rolled-up title bar of a hidden one on the screen, and hand the state back
    // to it when it is shown again. The next showing makes a new one at the same place.
    if (isVisible()) {
        if ((windowState() & Qt::WindowMinimized) || FoldedByWindowManager(windowHandle()))
            m_bFolded = true;
        m_ptHidden = geometry().topLeft();
    }
    hide();
    // Not from within the native window's own events (this may be one of them).
    if (m_bFolded)
        QMetaObject::invokeMethod(this, &CLimiterWnd::DropFoldedNativeWindow,
                                  Qt::QueuedConnection);
}

void CLimiterWnd::DropFoldedNativeWindow()
{
    if (!m_bFolded || isVisible())
        return;
    m_bFolded = false;
    destroy();
}

void CLimiterWnd::SwitchOffFolded()
{
    // It has no taskbar entry to bring it back from there, nor a button of its own: the menu
    // command brings it back, normal, at its place.
    if (!isVisible())
        return;
    m_App.m_bLimiterWindow = 0;
    HideWindow();
}

void CLimiterWnd::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        SwitchOffFolded();
    QWidget::changeEvent(event);
}

void CLimiterWnd::closeEvent(QCloseEvent* event)
{
    // The window has no close box of its own, but a window manager may add one: a close
    // request from there switches the window off as the menu command does, so that the
    // "LimiterWindow" setting and its menu check stay in step with the window.
    event->ignore();
    m_App.m_bLimiterWindow = 0;
    HideWindow();
}

void CLimiterWnd::SetOnTop(bool onTop)
{
    const bool wasVisible = isVisible();
    const QRect client = geometry();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // The new native window keeps the client area's place. Qt puts back the frame's position
    // instead, and then has the window manager read every later position of that window as
    // the frame's (openbox would lower it by its title bar each time it is shown again).
    setGeometry(client);
    if (wasVisible)
        show();
}

CLedStates::Leds CLimiterWnd::LiveLeds(int n) const
{
    return LedsOf(m_App, n) & PEAK_LEDS;  // temperatures are not shown here
}

void CLimiterWnd::UpdateLeds(int n)
{
    if (n >= 0 && n < CONT_MAX)
        m_Leds.Record(n, LiveLeds(n));
}

void CLimiterWnd::RepaintLeds(uint32_t rows)
{
    if (!isVisible() || !m_bPainted)
        return;
    for (int c = 0; c < CONT_MAX; ++c) {
        if (!(rows & (1u << c)))
            continue;
        m_nLedsPainting |= 1u << c;
        update(LedRect(c, 2).united(LedRect(c, 0)));
    }
}

void CLimiterWnd::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const uint32_t leds = m_nLedsPainting;
    m_nLedsPainting = 0;
    if (leds) {
        QRegion region;
        for (int c = 0; c < CONT_MAX; ++c)
            if (leds & (1u << c))
                region += LedRect(c, 2).united(LedRect(c, 0));
        if (event->region().subtracted(region).isEmpty()) {
            for (int c = 0; c < CONT_MAX; ++c)
                if (leds & (1u << c))
                    FillLeds(p, c);
            return;
        }
    }
    DebugTrace("CLimiterWnd::OnPaint\n");
    p.setFont(m_font);
    p.fillRect(rect(), QColor(160, 160, 160));
    p.setPen(QPen(Qt::black, 1));
    for (int c = 0; c < CONT_MAX; ++c) {
        const int x = 24 * c;
        const QPoint pts[5] = {{15 + x, 11}, {31 + x, 11}, {31 + x, 27}, {15 + x, 27}, {15 + x, 11}};
        p.drawPolyline(pts, 5);
        p.drawText(QRect(16 + x, 32, 16, 16), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip,
                   QString::number(c + 1));
    }
    m_bPainted = true;
    for (int c = 0; c < CONT_MAX; ++c)
        FillLeds(p, c);
}

void CLimiterWnd::FillLeds(QPainter& p, int c)
{
    // As the last frame shows them: a peak that a report lit and the next one cleared is
    // drawn lit for that frame.
    const CLedStates::Leds leds = m_Leds.Shown(c);
    for (int b = 0; b < 3; ++b)
        p.fillRect(LedRect(c, b), (leds & (1u << b)) ? QColor(255, 64, 64) : QColor(0, 192, 0));
    m_Leds.Painted(c, leds);
}
