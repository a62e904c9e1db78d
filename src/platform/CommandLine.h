#pragma once
#include <string>
#include <vector>

// The program's command line: fennick [OPTION]... [--] [PROGRAM-FILE]. It is read before the
// window system is asked for anything, so --help, --version and a wrong option need no
// display and touch no settings, lock or program folder.
struct CommandLine {
    enum class Action {
        Run,      // start; programFile is the program to open ("" for none)
        Help,     // print UsageText() to stdout, exit 0 (1 when it cannot be written)
        Version,  // print VersionText() to stdout, exit 0 (1 when it cannot be written)
        Error,    // print `error` and the usage hint to stderr, exit 2
    };
    Action action = Action::Run;
    std::string programFile;
    std::string error;
};

// The arguments without the program's name. Options count up to "--"; the first argument
// that is no option is the program file (further ones are ignored, as before).
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The exit status of each action.
int ExitStatusOf(CommandLine::Action action);

std::string UsageText();
// "Fennick" and the version of the build.
std::string VersionText();
// The second line of an error: where the usage is found.
std::string UsageHint();
