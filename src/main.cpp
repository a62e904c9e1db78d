#include <QApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "shell/Desktop.h"
#include "shell/FennickShell.h"

#ifndef FENNICK_APP_ID
#error "FENNICK_APP_ID names the desktop entry of the package"
#endif

namespace {

// Writes the answer to --help or --version. An answer that did not reach its reader (a full
// disk, a closed output) is an error, as for every command-line tool: status 1.
int Answer(const std::string& text, int status)
{
    errno = 0;
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::fclose(stdout) == 0)
        return status;
    std::fprintf(stderr, "fennick: write error: %s\n",
                 std::generic_category().message(errno != 0 ? errno : EIO).c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The command line is answered before anything else: no display, settings, lock or
    // program folder is needed for --help, --version or a wrong option.
    const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
    case CommandLine::Action::Run:
        break;
    case CommandLine::Action::Help:
        return Answer(UsageText(), ExitStatusOf(line.action));
    case CommandLine::Action::Version:
        return Answer(VersionText(), ExitStatusOf(line.action));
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
    // The desktop (a Wayland compositor) matches the windows to the desktop entry by it.
    QGuiApplication::setDesktopFileName(FENNICK_APP_ID);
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
