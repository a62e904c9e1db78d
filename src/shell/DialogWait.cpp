#include "shell/DialogWait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "platform/StringTable.h"
#include "shell/Desktop.h"
#include "shell/TitleBar.h"

std::string WaitBoxText(unsigned id, int arg)
{
    std::string text = LoadStringId(id);
    if (arg != 0) {
        const size_t pos = text.find("%s");
        if (pos != std::string::npos)
            text.replace(pos, 2, 1, static_cast<char>('0' + (arg % 10)));
    }
    return text;
}

namespace {
// 186 x 55 dialog units; the text at (7, 13, 172, 28).
const QSize BOX_SIZE(279, 88);
const QRect TEXT_RECT(10, 21, 258, 45);
// How long a shown box may take to be mapped and exposed by the window manager, and how long
// the window manager may take to tell the frame it will put around it.
const int EXPOSE_WAIT_MS = 500;
const int FRAME_WAIT_MS = 500;
} // namespace

CDialogWait::CDialogWait(QWidget* parent)
    : QDialog(parent)
{
    // A caption without system menu, minimise, maximise or close buttons.
    SetDialogTitleBar(this, false);
    setObjectName("143");
    setWindowTitle("Please Wait");
    setModal(false);
    setFixedSize(BOX_SIZE);
    m_text = new QLabel("Busy . . .", this);
    m_text->setObjectName("1133");
    m_text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_text->setWordWrap(true);
    m_text->setGeometry(TEXT_RECT);
}

void CDialogWait::FitText()
{
    // The box grows downwards when the text needs more lines than the template's height.
    const int textHeight = std::max(TEXT_RECT.height(), m_text->heightForWidth(TEXT_RECT.width()));
    m_text->setGeometry(TEXT_RECT.adjusted(0, 0, 0, textHeight - TEXT_RECT.height()));
    setFixedSize(BOX_SIZE.width(), BOX_SIZE.height() + textHeight - TEXT_RECT.height());
    // As wide as its caption needs now, not only once shown: it is placed before that.
    FitToCaption(this);
}

namespace {

// Processes the window system's events (no user input) until `done` holds, or for at most
// `boundMs`.
template <class Done>
void ProcessEventsUntil(Done done, int boundMs)
{
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(boundMs);
    while (!done() && bound.isActive())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
}

} // namespace

void CDialogWait::WaitUntilExposed()
{
    // Under a window manager a shown window is mapped and exposed some time after show():
    // wait for that, within a short bound, so that the text is on screen before the caller
    // blocks the user interface.
    ProcessEventsUntil([this] { return m_bExposed; }, EXPOSE_WAIT_MS);
}

QMargins CDialogWait::Frame()
{
    create();
    QWindow* window = windowHandle();
    QMargins frame = FrameExtents(window);
    if (!frame.isNull() || !WindowManagerRunning())
        return frame;
    // Not shown yet under this window manager: ask it which frame the box will get, with the
    // title bar the box asks for, and wait for the answer (a short bound: one that does not
    // answer leaves the box placed as if it had no frame).
    const TitleBarHints hints = TitleBarHintsOf(windowFlags(), true);
    AskForMotifHints(window, hints.flags, hints.functions, hints.decorations);
    RequestFrameExtents(window);
    ProcessEventsUntil([&] { return !(frame = FrameExtents(window)).isNull(); }, FRAME_WAIT_MS);
    return frame;
}

void CDialogWait::Place()
{
    QWidget* over = m_pCentreOn ? m_pCentreOn.data() : parentWidget();
    if (!over)
        return;
    // The frame is centred on the window: the position goes to the client area inside it,
    // which every window manager takes as it is (a frame's position each reads its own way,
    // and Qt moves the window again once it learns the frame).
    const QMargins frame = Frame();
    const QSize outer = size().grownBy(frame);
    const QRect on = over->frameGeometry();
    const QPoint corner(on.x() + (on.width() - outer.width()) / 2,
                        on.y() + (on.height() - outer.height()) / 2);
    const QPoint client = corner + QPoint(frame.left(), frame.top());
    setGeometry(QRect(client, size()));
    // A window manager that let the hidden box go may have left its frame's origin as its
    // place (metacity), which Qt may not have heard of: the native window is put there too.
    if (!isVisible())
        MoveNativeWindow(windowHandle(), client);
}

bool CDialogWait::eventFilter(QObject* watched, QEvent* event)
{
    // An exposure of this showing, not one left over from an earlier showing.
    if (watched == windowHandle() && event->type() == QEvent::Expose)
        m_bExposed = windowHandle()->isExposed();
    return QDialog::eventFilter(watched, event);
}

void CDialogWait::Show(unsigned id, int arg)
{
    ShowText(QString::fromStdString(WaitBoxText(id, arg)));
}

void CDialogWait::ShowText(const QString& text)
{
    if (!m_bCursorSet) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_bCursorSet = true;
    }
    m_text->setText(text);
    FitText();
    const bool shown = isVisible();
    if (!shown) {
        create();
        windowHandle()->removeEventFilter(this);
        windowHandle()->installEventFilter(this);
        if (m_pOwner)
            windowHandle()->setTransientParent(m_pOwner->window()->windowHandle());
    }
    Place();
    // A window manager may have minimised it while it was last shown: it comes back normal.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!shown) {
        m_bExposed = false;
        show();
        WaitUntilExposed();
    }
    raise();
    repaint();
    // Hand the painted pixels to the window system before the caller blocks.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool CDialogWait::DestroyWindow()
{
    if (m_bCursorSet) {
        QGuiApplication::restoreOverrideCursor();
        m_bCursorSet = false;
    }
    // A window manager may keep a minimised or rolled-up box's state, or its rolled-up title
    // bar, when it is hidden: the next showing makes a new native window.
    const bool folded = isVisible() && FoldedByWindowManager(windowHandle());
    hide();
    if (folded)
        destroy();
    return true;
}

void CDialogWait::closeEvent(QCloseEvent* event)
{
    // A window manager may offer to close it: it goes only with the procedure that shows it.
    event->ignore();
}
