#pragma once
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>

#include "FakeClock.h"
#include "FakeUiServices.h"
#include "link/Serial.h"
#include "platform/Settings.h"
#include "shell/FennickShell.h"

// A started program without serial port, with its own lock and program folders.
template <class Ui = FakeUiServices, class Clock = FakeClock>
struct StartedShell {
    QTemporaryDir dir;
    Clock clock;
    MemorySettings settings;
    Ui ui;
    std::unique_ptr<CFennickShell> shell;

    StartedShell()
    {
        setenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit().constData(), 1);
        setenv("FENNICK_HOME", (dir.path() + "/").toLocal8Bit().constData(), 1);
        QDir(dir.path()).mkdir("Programs");
        shell = std::make_unique<CFennickShell>(clock, settings, ui);
        shell->Serial().SetPortTable({});
        EXPECT_TRUE(shell->InitInstance({}));
    }
    ~StartedShell()
    {
        shell.reset();
        unsetenv("FENNICK_HOME");
    }
    CFennickApp& App() { return shell->App(); }
};

// Runs the event loop as the main loop does until `done` holds. Nothing wakes it but what
// the program itself posts, and a hang guard after a generous bound, which fails the wait.
inline bool LoopUntil(const std::function<bool()>& done)
{
    bool hung = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&hung] { hung = true; });
    guard.start(10000);
    while (!done() && !hung)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// Runs the main loop until something leaves it (a termination signal); a hang guard ends
// it with 1 after a generous bound. The loop's exit code.
inline int ExecUntilLeft()
{
    QTimer hangGuard;
    hangGuard.setSingleShot(true);
    QObject::connect(&hangGuard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    hangGuard.start(20000);
    return QCoreApplication::exec();
}

// Lets the event loop handle `turns` queued calls one by one, each time passing the point
// where it would go to sleep.
inline void TurnLoop(int turns = 3)
{
    for (int i = 0; i < turns; ++i) {
        bool handled = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&handled] { handled = true; }, Qt::QueuedConnection);
        while (!handled)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Runs `action` once, on the UI thread, when the event loop next is about to sleep.
inline void OnNextSleep(std::function<void()> action)
{
    auto* dispatcher = QAbstractEventDispatcher::instance();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                   [connection, action = std::move(action)] {
                                       QObject::disconnect(*connection);
                                       action();
                                   });
}
