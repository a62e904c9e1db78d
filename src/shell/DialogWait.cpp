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
// How long a shown box may take to be mapped and exposed by the window manager.
const int EXPOSE_WAIT_MS = 500;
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
}

void CDialogWait::WaitUntilExposed()
{
    // Under a window manager a shown window is mapped and exposed some time after show():
    // process the window system's events (no user input) until then, within a short bound,
    // so that the text is on screen before the caller blocks the user interface.
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(EXPOSE_WAIT_MS);
    while (!m_bExposed && bound.isActive())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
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
    QWidget* over = m_pCentreOn ? m_pCentreOn.data() : parentWidget();
    if (over) {
        const QRect pr = over->geometry();
        move(pr.center() - rect().center());
    }
    // A window manager may have minimised it while it was last shown: it comes back normal.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!isVisible()) {
        create();
        windowHandle()->removeEventFilter(this);
        windowHandle()->installEventFilter(this);
        if (m_pOwner)
            windowHandle()->setTransientParent(m_pOwner->window()->windowHandle());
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
