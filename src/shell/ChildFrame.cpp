#include "shell/ChildFrame.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QThread>

#include "platform/Trace.h"
#include "shell/FennickView.h"
#include "shell/Images.h"
#include "shell/QtText.h"

CChildFrame::CChildFrame(std::unique_ptr<CFennickDoc> doc, CViewHandlePool& pool,
                         CFrameClock& frames)
    : m_pDoc(std::move(doc))
{
    DebugTrace("CChildFrame Konstruktor\n");
    DebugTrace("CChildFrame::PreCreateWindow\n");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(LoadIconResource(129));
    m_pView = new CFennickView(m_pDoc->App(), *m_pDoc, pool, frames, this);
    setWidget(m_pView);
    m_pDoc->SetHost(this);
}

CChildFrame::~CChildFrame()
{
    DebugTrace("CChildFrame Destruktor\n");
    m_pDoc->SetHost(nullptr);
    delete m_pView;  // before the document it shows
    m_pView = nullptr;
}

void CChildFrame::SetPathName(const std::string& path)
{
    m_strPathName = path;
}

void CChildFrame::SetTitle(const QString& title)
{
    // The title is the file name as it is, without a modified mark: the window is never put
    // in Qt's modified state, whose title bar would turn every "[*]" of the name into "*".
    m_strTitle = title;
    setWindowTitle(TitleText(title));
}

void CChildFrame::UpdateAllViews(int hint)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, hint] { UpdateAllViews(hint); }, Qt::QueuedConnection);
        return;
    }
    if (m_pView)
        m_pView->OnUpdate(hint);
}

void CChildFrame::ProgramChangeOfFirstView(CFennickDoc&)
{
    if (m_pView)
        m_pView->ProgramChange();
}

void CChildFrame::SetWaitCursor(bool on)
{
    ShowWaitCursor(on);
}

void CChildFrame::ShowWaitCursor(bool on)
{
    if (on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    if (onQueryClose && !onQueryClose(*this)) {
        event->ignore();
        return;
    }
    // The view goes with the window now, before the next window is activated: its
    // destruction forgets the active view, and the activation that follows records the next.
    delete m_pView;
    m_pView = nullptr;
    QMdiSubWindow::closeEvent(event);
    if (onClosed)
        onClosed(*this);
}
