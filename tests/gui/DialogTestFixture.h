#pragma once
// Fixture of the dialog tests: an application with the simulated chain behind its port, a
// document with default values, and helpers to drive the dialogs offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "FakeUiServices.h"
#include "RigClock.h"
#include "SimLink.h"
#include "document/FennickDoc.h"
#include "link/FennickApp.h"
#include "platform/Settings.h"

class DialogHost : public IDocumentHost {
public:
    void UpdateAllViews(int hint) override { hints.push_back(hint); }
    void ProgramChangeOfFirstView(CFennickDoc&) override {}
    std::vector<int> hints;
};

struct DialogFixture : ::testing::Test {
    StepClock clock;
    MemorySettings settings;
    FakeUiServices ui;
    CFennickApp app{clock, settings, ui};
    SimChain chain;
    SimLink link{app, clock};
    DialogHost host;
    CFennickDoc doc{app};

    DialogFixture()
    {
        app.InitDefaults();
        app.ResetContData();
        link.AddPort(chain);
        app.SetSerialLink(&link);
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
    void TearDown() override
    {
        clock.Advance(0);  // the answers due by now
        for (int n = 0; n < CONT_MAX; ++n) {
            EXPECT_EQ(app.IsContWaiting(n), 0) << "unacknowledged command of controller " << n + 1;
            EXPECT_EQ(app.m_bRemoved[n], 0) << "message to channel " << n + 1 << " came back";
        }
    }

    // Online, the controllers in the chain, present and already sent their full data set.
    void Online(std::initializer_list<int> present)
    {
        GoOnlineOnChain(app, link, chain, present);
        for (int n : present)
            doc.SendContAll(n);
        link.TakeBytes();
    }
    // The messages written since the last call, as upper-case hex.
    std::vector<std::string> Sent()
    {
        std::vector<std::string> out;
        size_t i = 0;
        const auto b = link.TakeBytes();
        while (i < b.size()) {
            size_t len = 1;
            if (b[i] == 0xF0)
                while (i + len < b.size() && b[i + len - 1] != 0xF7)
                    ++len;
            else if ((b[i] & 0xF0) == 0x80)
                len = 3;
            else if ((b[i] & 0xF0) == 0xC0)
                len = 2;
            len = std::min(len, b.size() - i);
            std::string s;
            char hex[4];
            for (size_t k = i; k < i + len; ++k) {
                std::snprintf(hex, sizeof hex, "%s%02X", s.empty() ? "" : " ", b[k]);
                s += hex;
            }
            out.push_back(s);
            i += len;
        }
        return out;
    }
};

// Runs `action` on the next turn of the event loop, inside the modal dialog about to open.
inline void WhenModal(std::function<void(QWidget*)> action)
{
    QTimer::singleShot(0, [action] { action(QApplication::activeModalWidget()); });
}

inline QString Shot(QWidget* widget, const char* name)
{
    const QString path = QString("/tmp/fennick_%1.png").arg(name);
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
