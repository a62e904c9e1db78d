/*
 * A label acting as a link: mouse moves toggle the hover state and capture the mouse while it is
 * inside, a left-button release inside either emits linkClicked or opens the URL and then marks
 * the link visited, and painting uses the colour those states choose.
 */
#include "shell/MyHyperLink.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

CMyHyperLink::CMyHyperLink(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
}

void CMyHyperLink::SetLinkText(const QString& text)
{
    m_strLinkText = text;
    setText(text);
}

void CMyHyperLink::SetToolTipText(const QString& text)
{
    if (m_bTipEnabled)
        setToolTip(text);
}

void CMyHyperLink::PreSubclassWindow()
{
    if (text().isEmpty())
        setText(m_strLinkText);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setToolTip(QString());
}

QColor CMyHyperLink::CurrentColour() const
{
    // Visited outranks hover, so a clicked link keeps its visited colour under the mouse.
    if (m_bVisited)
        return m_crVisited;
    return m_bMouseOver ? m_crHover : m_crLink;
}

void CMyHyperLink::mouseMoveEvent(QMouseEvent* event)
{
    QLabel::mouseMoveEvent(event);
    const bool inside = rect().contains(event->position().toPoint());
    if (!m_bMouseOver && inside) {
        m_bMouseOver = true;
        repaint();
        // Capturing the mouse keeps move events coming after it leaves, so the exit branch below
        // is reached.
        grabMouse(Qt::PointingHandCursor);
    } else if (m_bMouseOver && !inside) {
        m_bMouseOver = false;
        releaseMouse();
        repaint();
    }
}

void CMyHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Releasing outside the rectangle after pressing inside cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        OnClicked();
}

void CMyHyperLink::OnClicked()
{
    if (m_bNotifyParent)
        emit linkClicked(objectName().toInt());
    else
        OpenUrl(m_strUrl);
    m_bVisited = true;
    update();
}

void CMyHyperLink::OpenUrl(const QString& url)
{
    if (!url.isEmpty())
        QDesktopServices::openUrl(QUrl(url));
}

void CMyHyperLink::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(CurrentColour());
    p.setFont(font());
    p.drawText(contentsRect(), int(alignment()), text());
}
