#pragma once
// Watches the paint events a widget gets from outside: how many, and how many of them cover
// no more than a region the caller names (the LED segments that a limiter report repaints).
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <functional>

class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* widget, std::function<QRegion()> within)
        : m_pWidget(widget), m_within(std::move(within))
    {
        widget->installEventFilter(this);
    }
    ~PaintWatch() override
    {
        if (m_pWidget)
            m_pWidget->removeEventFilter(this);
    }
    int paints = 0;  // every paint event
    int inside = 0;  // those whose region lies inside `within`

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_pWidget && event->type() == QEvent::Paint) {
            ++paints;
            if (static_cast<QPaintEvent*>(event)->region().subtracted(m_within()).isEmpty())
                ++inside;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_pWidget;
    std::function<QRegion()> m_within;
};
