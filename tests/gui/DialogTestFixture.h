#pragma once
// Fixture of the dialog tests: the chain rig (ChainRig) with a document of default values, and
// helpers to drive the dialogs offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QProxyStyle>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ChainRig.h"
#include "HexMessages.h"
#include "TestFolder.h"
#include "document/FennickDoc.h"

class DialogHost : public IDocumentHost {
public:
    void UpdateAllViews(int hint) override { hints.push_back(hint); }
    void ProgramChangeOfFirstView(CFennickDoc&) override {}
    std::vector<int> hints;
};

struct DialogFixture : ::testing::Test, ChainRig {
    DialogHost host;
    CFennickDoc doc{app};

    DialogFixture()
    {
        app.m_nFileVersion = 2;
        app.m_bOnline = 0;
        app.m_bAutoSend = 1;
        app.m_nDelayMode = 2;  // milliseconds
        doc.SetHost(&host);
        doc.LoadContDefault();
        doc.m_bValid = 1;
        app.m_pActiveDoc = &doc;
    }
    ~DialogFixture() override { app.m_pActiveDoc = nullptr; }
    // Every message the test sent was taken and acknowledged by its controller.
    void TearDown() override { ExpectAllAcknowledged(); }

    // Online, the controllers in the chain, present and already sent their full data set.
    void Online(std::initializer_list<int> present)
    {
        ChainRig::Online(present);
        for (int n : present)
            doc.SendContAll(n);
        link.TakeBytes();
    }
    // The messages written since the last call, as upper-case hex.
    std::vector<std::string> Sent() { return HexMessages(link.TakeBytes()); }
};

// Runs `action` on the next turn of the event loop, inside the modal dialog about to open.
inline void WhenModal(std::function<void(QWidget*)> action)
{
    QTimer::singleShot(0, [action] { action(QApplication::activeModalWidget()); });
}

// Saves a screenshot of `widget` as <name>.png in the test's folder; returns its path.
inline QString Shot(QWidget* widget, const char* name)
{
    const QString path = QString("%1/%2.png").arg(TestFolder(), name);
    widget->grab().save(path);
    return path;
}

template <class T>
T* Child(QWidget* parent, int id)
{
    return parent->findChild<T*>(QString::number(id));
}

inline void KeyClick(QWidget* widget, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Shows `dialog` as the active window, so that focus changes take effect at once.
inline void ShowActive(QWidget* dialog)
{
    dialog->show();
    dialog->activateWindow();
    QApplication::setActiveWindow(dialog);
}

// Shows `dialog` as the active window, gives `target` the focus (the dialog itself when
// null) and presses Enter where the focus then is, as the keyboard does. Returns the widget
// that had the focus.
inline QWidget* PressEnter(QWidget* dialog, QWidget* target)
{
    ShowActive(dialog);
    (target ? target : dialog)->setFocus(Qt::TabFocusReason);
    QWidget* focus = QApplication::focusWidget();
    KeyClick(focus ? focus : dialog, Qt::Key_Return);
    return focus;
}

// "open" while `dialog` is shown, else how it ended: "OK" or "Cancel".
inline std::string DialogState(const QDialog& dialog)
{
    if (dialog.isVisible())
        return "open";
    return dialog.result() == QDialog::Accepted ? "OK" : "Cancel";
}

inline void Click(QWidget* widget, QPoint pos, Qt::MouseButton button)
{
    const QPointF global = widget->mapToGlobal(QPointF(pos));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), global, button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), global, button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

inline void RightClick(QWidget* widget, QPoint pos) { Click(widget, pos, Qt::RightButton); }

// One turn of each running timer of `widget` (a held slider's page timer): time passes
// only here, as far as the widget can tell.
inline void TickTimers(QWidget* widget)
{
    for (QTimer* timer : widget->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
        if (timer->isActive()) {
            QTimerEvent tick(timer->timerId());
            QCoreApplication::sendEvent(timer, &tick);
        }
    }
}

// Holds `button` down at `at` (coordinates of `widget`, whose window is shown) as the window
// system delivers it, for `ticks` turns of the widget's timers (`afterFirstTick` runs after
// the first), moves to `moveTo` when given, and lets go there; then `ticks` more turns pass.
inline void HoldButton(QWidget* widget, Qt::MouseButton button, QPoint at, int ticks,
                       std::optional<QPoint> moveTo = std::nullopt,
                       const std::function<void()>& afterFirstTick = {})
{
    QWindow* window = widget->window()->windowHandle();
    auto inWindow = [widget](QPoint p) { return widget->mapTo(widget->window(), p); };
    QTest::mousePress(window, button, Qt::NoModifier, inWindow(at));
    for (int i = 0; i < ticks; ++i) {
        TickTimers(widget);
        if (i == 0 && afterFirstTick)
            afterFirstTick();
    }
    if (moveTo)
        QTest::mouseMove(window, inWindow(*moveTo));
    QTest::mouseRelease(window, button, Qt::NoModifier, inWindow(moveTo.value_or(at)));
    for (int i = 0; i < ticks; ++i)
        TickTimers(widget);
}

// The thumb rectangle `slider` shows at `position` (its position is left as it was).
template <class Slider>
QRect ThumbAt(Slider* slider, int position)
{
    QSignalBlocker block(slider);
    const int kept = slider->value();
    slider->setValue(position);
    const QRect thumb = slider->ThumbRect();
    slider->setValue(kept);
    return thumb;
}

// The style in use, then the others a slider is tried under: it must act alike under each.
inline std::vector<QString> SliderStyles()
{
    // A started program leaves its proxy of the style behind, which has no name of its own.
    QStyle* inUse = QApplication::style();
    if (auto* proxy = qobject_cast<QProxyStyle*>(inUse))
        inUse = proxy->baseStyle();
    std::vector<QString> names{inUse->name()};
    for (const char* other : {"fusion", "windows"})
        if (names.front().compare(QLatin1String(other), Qt::CaseInsensitive) != 0)
            names.push_back(other);
    return names;
}
