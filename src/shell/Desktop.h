#pragma once
#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

// What the desktop tells the shell: which windowing platform to run on, whether a window
// manager decides which window is active, and the frame it puts around a window.

class QWindow;
class QWidget;

// Before the Qt application exists: when the user chose no platform (QT_QPA_PLATFORM unset
// or empty) and an X server answers on DISPLAY, the program runs on X11, under Wayland
// desktops through XWayland. Wayland lets no client place its windows or keep one on top,
// which the limiter and picture windows need. Otherwise nothing changes.
void ChooseDesktopPlatform();

// True when an X server accepts a connection on DISPLAY.
bool XServerAnswers();

// True when the application runs on X11 and a window manager manages its screen (it owns
// the screen's WM_S selection). Without one no window of the application is ever active.
bool WindowManagerRunning();

// True when a window manager shows `window` rolled up (shaded) or minimised (X11 only).
// Some let such a window go only when it is destroyed, not when it is hidden.
bool FoldedByWindowManager(QWindow* window);

// Asks the window manager, as a pager does, to unroll `window` when it shows it rolled up
// (X11 only).
void UnshadeWindow(QWindow* window);

// Sets the Motif window manager hints of `window` (X11 only); Qt sets them anew when the
// window's flags change.
void AskForMotifHints(QWindow* window, uint32_t flags, uint32_t functions, uint32_t decorations);

// Puts the client area of the hidden `window` at `at` (screen coordinates) on the X server,
// whatever Qt holds as its geometry (X11 only).
void MoveNativeWindow(QWindow* window, QPoint at);

// The frame the window manager puts around `window`, as it reports it (_NET_FRAME_EXTENTS on
// X11, elsewhere what the platform knows); null margins while it has reported none.
QMargins FrameExtents(QWindow* window);

// Asks the window manager to report the frame `window` will get, also before it is shown
// (X11 only).
void RequestFrameExtents(QWindow* window);

// Calls `changed` on the UI thread, after the event that told it, each time the window
// manager (or anyone) changes one of `properties` of the native window that `widget` has at
// that moment (X11 only): the frame it reports, the state it gives the window.
class CWindowPropertyWatch : public QObject, public QAbstractNativeEventFilter {
public:
    CWindowPropertyWatch(QWidget* widget, std::initializer_list<const char*> properties,
                         std::function<void()> changed);
    ~CWindowPropertyWatch() override;
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    QPointer<QWidget> m_pWidget;
    std::function<void()> m_changed;
    std::vector<unsigned> m_atoms;  // empty when not on X11
};
