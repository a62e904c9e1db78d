#include "shell/QtUiServices.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QMainWindow>
#include <QStatusBar>
#include <QThread>
#include <QWindow>

#include "platform/StringTable.h"
#include "platform/Trace.h"
#include "shell/DialogWait.h"
#include "shell/QtText.h"
#include "shell/TitleBar.h"

QtUiServices::QtUiServices() = default;

QtUiServices::~QtUiServices() = default;

void QtUiServices::SetMainWindow(QMainWindow* window)
{
    m_pMain = window;
    qApp->removeEventFilter(this);
    if (window)
        qApp->installEventFilter(this);
}

QWidget* QtUiServices::OwnerWindow(const QWidget* except) const
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != except && modal->isVisible())
        return modal;
    return m_pMain.data();
}

bool QtUiServices::eventFilter(QObject* watched, QEvent* event)
{
    // A modal dialog opened without a parent belongs to the window the user works in, as
    // the platform's modal dialogs do: the window manager keeps it above that window (a
    // dialog opened from a dialog above the one that opened it) and never raises the main
    // window over it. Qt would make it a transient of the whole application instead.
    if (event->type() == QEvent::Show) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->isWindow() && dialog->isModal() && !dialog->parentWidget() &&
            dialog->windowHandle() && !dialog->windowHandle()->transientParent()) {
            if (QWidget* owner = OwnerWindow(dialog); owner && owner->windowHandle())
                dialog->windowHandle()->setTransientParent(owner->windowHandle());
        }
    }
    return QObject::eventFilter(watched, event);
}

bool QtUiServices::IsUiThread() const
{
    return QThread::currentThread() == qApp->thread();
}

QMessageBox::Icon QtUiServices::IconOfType(unsigned type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::Warning;  // exclamation, also for a type naming no icon
    }
}

QMessageBox::StandardButtons QtUiServices::ButtonsOfType(unsigned type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
    case MB_YESNOCANCEL: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
    }
}

QMessageBox::StandardButton QtUiServices::DefaultButtonOfType(unsigned type)
{
    const bool second = (type & MB_DEFBUTTON2) != 0;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return second ? QMessageBox::Cancel : QMessageBox::Ok;
    case MB_YESNO:
    case MB_YESNOCANCEL: return second ? QMessageBox::No : QMessageBox::Yes;
    default: return QMessageBox::Ok;
    }
}

int QtUiServices::AnswerOfButton(int button)
{
    switch (button) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return IDOK;
    }
}

Qt::WindowFlags QtUiServices::WindowFlagsOfType(unsigned type)
{
    return DialogFlags((type & MB_TYPEMASK) != MB_YESNO);
}

void QtUiServices::AnswerBoxesUnseen()
{
    m_bAnswerUnseen = true;
}

void QtUiServices::FitCaption(QMessageBox& box)
{
    // The box's layout keeps it at least as wide as a spacer of the caption's width.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    grid->addItem(
        new QSpacerItem(CaptionWidth(&box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
        grid->rowCount(), 0, 1, grid->columnCount());
}

int QtUiServices::ShowBox(const std::string& text, const std::string& caption, unsigned type)
{
    if (m_bAnswerUnseen) {
        DebugTrace("Box nicht gezeigt, Standardantwort: %s\n", text.c_str());
        return AnswerOfButton(DefaultButtonOfType(type));
    }
    // The box belongs to the window the user works in, so that the window manager keeps it
    // with that window instead of raising the main window over an open dialog.
    QMessageBox box(IconOfType(type), UiText(caption), UiText(text), ButtonsOfType(type),
                    OwnerWindow());
    box.setTextFormat(Qt::PlainText);  // names in the text (files, speakers) show as they are
    box.setWindowFlags(WindowFlagsOfType(type));
    KeepTitleBar(&box);
    box.setDefaultButton(DefaultButtonOfType(type));
    FitCaption(box);
    const bool cursorOverridden = QGuiApplication::overrideCursor() != nullptr;
    if (cursorOverridden)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const int button = box.exec();
    if (cursorOverridden)
        QGuiApplication::restoreOverrideCursor();
    if (m_bAnswerUnseen)  // the box was left unanswered when the program began to end
        return AnswerOfButton(DefaultButtonOfType(type));
    if (button == QMessageBox::Cancel && (type & MB_TYPEMASK) == MB_OK)
        return IDOK;
    return AnswerOfButton(button);
}

int QtUiServices::MessageBox(const std::string& text, unsigned type)
{
    return MessageBoxCaption(text, LoadStringId(57344), type);
}

int QtUiServices::MessageBoxCaption(const std::string& text, const std::string& caption,
                                    unsigned type)
{
    if (IsUiThread())
        return ShowBox(text, caption, type);
    auto request = std::make_shared<Request>();
    request->text = text;
    request->caption = caption;
    request->type = type;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.push_back(request);
    }
    NotifyRequestQueued();  // a UI thread blocked in a wait serves it from there
    QMetaObject::invokeMethod(this, &QtUiServices::ServeRequests, Qt::QueuedConnection);
    std::unique_lock<std::mutex> guard(m_lock);
    m_served.wait(guard, [&] { return request->done; });
    return request->answer;
}

void QtUiServices::ServeRequests()
{
    if (!IsUiThread())
        return;
    for (;;) {
        std::shared_ptr<Request> request;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_requests.empty())
                return;
            request = m_requests.front();
            m_requests.pop_front();
        }
        const int answer = ShowBox(request->text, request->caption, request->type);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            request->answer = answer;
            request->done = true;
        }
        m_served.notify_all();
    }
}

void QtUiServices::SetStatusText(const std::string& text)
{
    const QString qtext = UiText(text);
    if (!IsUiThread()) {
        QMetaObject::invokeMethod(this, [this, qtext] { SetStatusText(qtext.toStdString()); },
                                  Qt::QueuedConnection);
        return;
    }
    if (m_pMain)
        m_pMain->statusBar()->showMessage(qtext);
}

void QtUiServices::ShowWaitBox(const std::string& text)
{
    if (!IsUiThread())
        return;
    if (!m_pWait)
        m_pWait = std::make_unique<CDialogWait>();
    m_pWait->SetCentreOn(m_pMain.data());
    m_pWait->SetOwner(OwnerWindow(m_pWait.get()));
    m_pWait->ShowText(UiText(text));
}

void QtUiServices::HideWaitBox()
{
    if (IsUiThread() && m_pWait)
        m_pWait->DestroyWindow();
}

bool QtUiServices::IsWaitBoxShown() const
{
    return m_pWait && m_pWait->isVisible();
}

void QtUiServices::SetViewUpdater(std::function<void(int)> updater)
{
    m_ViewUpdater = std::move(updater);
}

void QtUiServices::UpdateAllViews(int hint)
{
    // Reports come from the receive and scan threads: the views are updated on the UI thread.
    QMetaObject::invokeMethod(
        this,
        [this, hint] {
            if (m_ViewUpdater)
                m_ViewUpdater(hint);
        },
        Qt::QueuedConnection);
}

void QtUiServices::RedrawMainWindow()
{
    if (IsUiThread() && m_pMain)
        m_pMain->repaint();
}
