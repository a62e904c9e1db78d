/*
 * Turns the arguments into a CommandLine and supplies the texts and the exit status that the
 * caller prints for it. Parsing stops at the first option, and that option alone decides the
 * action. Any program file named before the option is dropped. Otherwise the first argument that
 * is not an option becomes the program file.
 */
#include "platform/CommandLine.h"

#ifndef FENNICK_VERSION
#error "FENNICK_VERSION is the project's version"
#endif

CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    CommandLine line;
    bool options = true;
    for (const std::string& arg : args) {
        // After "--", every argument, even "-x" or a second "--", is taken as a file name.
        if (options && arg == "--") {
            options = false;
            continue;
        }
        // A lone "-" is no option, as everywhere.
        if (options && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--help" || arg == "-h") {
                line.action = CommandLine::Action::Help;
            } else if (arg == "--version") {
                line.action = CommandLine::Action::Version;
            } else {
                line.action = CommandLine::Action::Error;
                line.error = "fennick: unknown option '" + arg + "'";
            }
            // An option wins over a file named earlier: "prog.fnk --help" prints the help and
            // opens nothing.
            line.programFile.clear();
            return line;
        }
        // Only the first file counts: "a.fnk b.fnk" opens a.fnk and ignores b.fnk.
        if (line.programFile.empty())
            line.programFile = arg;
    }
    return line;
}

int ExitStatusOf(CommandLine::Action action)
{
    // Help and Version share Run's status 0; only Error gives 2.
    return action == CommandLine::Action::Error ? 2 : 0;
}

std::string UsageText()
{
    return "Usage: fennick [OPTION]... [--] [PROGRAM-FILE]\n"
           "Editor and remote control of a chain of Zelvar loudspeaker controllers.\n"
           "Opens PROGRAM-FILE (a Fennick program, *.fnk) at start-up when one is named.\n"
           "\n"
           "Options:\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "  --             end of the options: the next argument is the program file,\n"
           "                 also when it begins with '-'\n"
           "\n"
           "Environment:\n"
           "  FENNICK_HOME   the program folder (blk.ini, subcfg.dat, Speakers/,\n"
           "                 Programs/). By default $XDG_DATA_HOME/Tarvon/Fennick/\n"
           "                 (~/.local/share/Tarvon/Fennick/) for the installed program,\n"
           "                 else the folder of the executable\n"
           "  FENNICK_PORTS  colon-separated serial devices that stand for COM1..COM8\n"
           "                 (empty: none); by default the machine's serial devices\n"
           "  FENNICK_TRACE  file that receives the trace output, - for stderr;\n"
           "                 unset or empty: no trace\n";
}

std::string VersionText()
{
    // FENNICK_VERSION must be a string literal, because it is pasted between the other literals at
    // compile time.
    return "Fennick " FENNICK_VERSION "\n";
}

std::string UsageHint()
{
    return "Try 'fennick --help' for more information.\n";
}
