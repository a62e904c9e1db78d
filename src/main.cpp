#include <QApplication>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "shell/Desktop.h"
#include "shell/FennickShell.h"

int main(int argc, char** argv)
{
    // The command line is answered before anything else: no display, settings, lock or
    // program folder is needed for --help, --version or a wrong option.
    const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
    case CommandLine::Action::Run:
        break;
    case CommandLine::Action::Help:
        std::fputs(UsageText().c_str(), stdout);
        return ExitStatusOf(line.action);
    case CommandLine::Action::Version:
        std::fputs(VersionText().c_str(), stdout);
        return ExitStatusOf(line.action);
    case CommandLine::Action::Error:
        std::fprintf(stderr, "%s\n%s", line.error.c_str(), UsageHint().c_str());
        return ExitStatusOf(line.action);
    }

    // A write beyond the file size limit fails and is reported instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    ChooseDesktopPlatform();
    // Qt gets no argument of the command line: every option was read above, and a program
    // file after "--" may look like one of Qt's.
    int qtArgc = 1;
    QApplication qapp(qtArgc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    CFennickShell shell(ProcessClock());
    shell.SetQuitHandler([] { QApplication::quit(); });

    const bool started = shell.InitInstance(line.programFile);
    int code = 0;
    if (started)
        code = qapp.exec();
    shell.ExitInstance();
    return code;
}
