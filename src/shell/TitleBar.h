#pragma once
#include <QWidget>
#include <cstdint>

// What a window asks of the window manager's title bar: its buttons and whether it may be
// resized; and how wide the window must be for the title bar to show its whole caption.

// Motif window manager hints (_MOTIF_WM_HINTS): which of functions and decorations count,
// the functions the window manager offers, the decorations it draws.
struct TitleBarHints {
    uint32_t flags = 0;
    uint32_t functions = 0;
    uint32_t decorations = 0;
};

// A dialog's or a box's flags: a title bar with a close button, or with no button at all.
Qt::WindowFlags DialogFlags(bool closeButton);

// The hints of a window with these flags: title bar and border; a close, minimise or
// maximise button (and what it does) only when the flags ask for it; no window menu (Qt
// adds Qt::WindowSystemMenuHint to any button); resizing only when the window is not of
// fixed size.
TitleBarHints TitleBarHintsOf(Qt::WindowFlags flags, bool fixedSize);

// From now on, each time `window` is shown: a dialog of fixed size is first widened to the
// width its caption needs, then the window manager is asked for the title bar of its flags
// (X11 only: Qt's own hints offer resizing and, to a window without buttons, every
// decoration).
void KeepTitleBar(QWidget* window);

// A dialog's flags and title bar, kept from then on (DialogFlags, KeepTitleBar).
void SetDialogTitleBar(QWidget* dialog, bool closeButton);

// The width a window needs for its caption in a bold face beside the most a title bar puts
// there: an icon and three buttons.
int CaptionWidth(const QWidget* window);

// Widens a window of fixed size to CaptionWidth when it is narrower; its controls move
// along to stay centred.
void FitToCaption(QWidget* window);
