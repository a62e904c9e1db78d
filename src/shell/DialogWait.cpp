#include "shell/DialogWait.h"

#include <QApplication>
#include <QGuiApplication>

#include "platform/StringTable.h"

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

CDialogWait::CDialogWait(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("143");
    setWindowTitle("Please Wait");
    setModal(false);
    // 186 x 55 dialog units.
    setFixedSize(279, 88);
    m_text = new QLabel("Busy . . .", this);
    m_text->setObjectName("1133");
    m_text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_text->setWordWrap(true);
    m_text->setGeometry(10, 21, 258, 45);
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
    QWidget* over = m_pCentreOn ? m_pCentreOn.data() : parentWidget();
    if (over) {
        const QRect pr = over->geometry();
        move(pr.center() - rect().center());
    }
    show();
    raise();
    repaint();
    // The caller blocks the user interface next: let the window system map and paint the
    // box now. No user input is taken meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaint();
}

bool CDialogWait::DestroyWindow()
{
    if (m_bCursorSet) {
        QGuiApplication::restoreOverrideCursor();
        m_bCursorSet = false;
    }
    hide();
    return true;
}
