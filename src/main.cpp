#include <QApplication>
#include <csignal>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "shell/Desktop.h"
#include "shell/FennickShell.h"

int main(int argc, char** argv)
{
    // A write beyond the file size limit fails and is reported instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    ChooseDesktopPlatform();
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    CFennickShell shell(ProcessClock());
    shell.SetQuitHandler([] { QApplication::quit(); });

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    const bool started = shell.InitInstance(args);
    int code = 0;
    if (started)
        code = qapp.exec();
    shell.ExitInstance();
    return code;
}
