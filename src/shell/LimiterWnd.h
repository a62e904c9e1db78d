#pragma once
#include <QFont>
#include <QRect>
#include <QWidget>
#include <memory>

#include "link/FennickApp.h"
#include "shell/LedFrames.h"

class CWindowPropertyWatch;
class QPainter;

// The floating "Zelvar Peak Limiters" window: one box of three peak LEDs per channel.
// A tool window that stays on top, shown without taking the focus, without a close box.
class CLimiterWnd : public QWidget, public ILimiterWindow {
    Q_OBJECT
public:
    static constexpr int CLIENT_WIDTH = 794;
    static constexpr int CLIENT_HEIGHT = 52;

    // `frames`: the screen refresh at which its LEDs follow the limiter reports.
    CLimiterWnd(CFennickApp& app, CFrameClock& frames);
    ~CLimiterWnd() override;

    // Any thread: the LEDs of controller n are repainted at the next frame.
    void UpdateLeds(int n) override;
    // Shows the window without activating it, placing it the first time above `statusBar`,
    // centred on `mainClient` (screen rectangles).
    void ShowWindow() override;
    void HideWindow() override;
    // Applies the on-top setting to the window.
    void SetOnTop(bool onTop);
    // Where the window goes the first time, from the main window's client rectangle and the
    // status bar's height (screen coordinates) and the frame's outer size.
    static QPoint Placement(const QRect& mainClient, int statusBarHeight, QSize outer);
    void SetPlacementSource(QWidget* mainWindow, QWidget* statusBar);
    bool IsPlaced() const { return m_bPlaced; }

    // The segment rectangle of channel c, band b (0 at the bottom), right/bottom exclusive.
    static QRect LedRect(int c, int b);
    // The font of the channel numbers.
    const QFont& NumberFont() const { return m_font; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The peak LEDs of controller n as its flags hold them, band b in bit b.
    CLedStates::Leds LiveLeds(int n) const;
    void RepaintLeds(uint32_t rows);
    // The three segments of channel c, as they are to be seen now.
    void FillLeds(QPainter& p, int c);
    // The frame's top left corner, for a frame of these extents around the client area.
    QPoint FirstPlace(const QMargins& frame) const;
    // Puts the client area where a frame of these extents then stands in its place.
    void Place(const QMargins& frame);
    // Places the window in the frame the window manager reported, when that is still due.
    void PlaceInFrame();
    // The window manager minimised or rolled it up: switched off as by the menu command.
    void SwitchOffFolded();
    // Drops the native window of a folded window that is hidden; showing makes a new one.
    void DropFoldedNativeWindow();

    CFennickApp& m_App;
    QWidget* m_pMain = nullptr;
    QWidget* m_pStatusBar = nullptr;
    QFont m_font;
    bool m_bPlaced = false;
    bool m_bFramePending = false;  // placed before the window manager reported its frame
    QPoint m_ptPlaced;             // where the client area was put
    QPoint m_ptHidden;             // where the client area stood when last hidden
    std::unique_ptr<CWindowPropertyWatch> m_pFrameWatch;
    std::unique_ptr<CWindowPropertyWatch> m_pStateWatch;  // minimised or rolled up
    bool m_bFolded = false;  // hidden while folded: its native window is to go
    bool m_bPainted = false;  // the segment rectangles are set by the first paint
    CLedFrames m_Leds;  // limiter reports, repainted once per screen refresh
    uint32_t m_nLedsPainting = 0;  // channels whose LEDs the next paint is for
};
