#pragma once
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "ChainRig.h"
#include "TestFolder.h"

// An application on the chain rig, the defaults, the reset and the stored settings done,
// offline.
struct AppFixture : ChainRig {
    AppFixture()
    {
        app.m_nFileVersion = 2;
        app.ReadSettings();
        app.m_bOnline = 0;
    }
    // Lists only the present controllers, with these channels present.
    void ShowPresent(std::initializer_list<int> channels)
    {
        app.m_bShowPresentOnly = 1;
        for (int n : channels)
            app.m_bPresent[n] = 1;
    }
    void ShowPresentCount(int count)
    {
        app.m_bShowPresentOnly = 1;
        for (int n = 0; n < count; ++n)
            app.m_bPresent[n] = 1;
    }
};

// Saves a screenshot as <name>.png in the test's folder for a look by eye; returns its path.
inline QString SaveShot(const QImage& image, const char* name)
{
    const QString path = QString("%1/%2.png").arg(TestFolder(), name);
    image.save(path);
    return path;
}

// Processes events until `done` holds; false when it still does not after a generous bound
// (a window manager maps, stacks and activates windows some time after the request).
inline bool WaitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer bound(10000);
    QTimer tick;  // wakes the wait below now and then to look again
    tick.start(5);
    while (!done()) {
        if (bound.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Waits until the window system has exposed the window of `w` (offscreen: at once).
inline bool WaitExposed(QWidget* w)
{
    return WaitUntil([w] { return w->windowHandle() && w->windowHandle()->isExposed(); });
}
