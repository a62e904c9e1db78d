#pragma once

// What the desktop tells the shell: which windowing platform to run on and whether a window
// manager decides which window is active.

class QWindow;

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
