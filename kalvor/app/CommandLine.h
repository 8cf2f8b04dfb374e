#pragma once

// The program's command line, read before the application object exists: Kalvor takes no
// options of its own but --version, --help, --summary and --report, passes Qt's standard
// options on to Qt, and takes one argument that is no option: a design file to open at start.

#include <string>
#include <string_view>
#include <vector>

namespace kalvor {

// What a start does with its command line and environment.
enum class StartAction {
    OpenWindows,  // create the application and its windows
    PrintText,    // print `text` to standard output and exit with `exitCode` (0)
    Refuse,       // print `text` (one line) to standard error and exit with `exitCode`
    PrintSummary, // print the summary of the design `designFile` as JSON, without a display
    WriteReport,  // write the report of the design `designFile` to `outputFile`, no display
};

struct StartDecision {
    StartAction action = StartAction::OpenWindows;
    int exitCode = 0;
    std::string text;         // ends with a newline when not empty
    std::string designFile{}; // to open at start (OpenWindows), empty for none
    std::string outputFile{}; // the report to write (WriteReport)
};

// The environment variables that decide whether a window system can be reached.
struct DisplayEnvironment {
    std::string_view qpaPlatform;    // QT_QPA_PLATFORM
    std::string_view display;        // DISPLAY
    std::string_view waylandDisplay; // WAYLAND_DISPLAY
};

// Decides from the arguments after the program's name. "--summary FILE" alone asks for the
// summary of a design, "--report FILE -o OUT.pdf" alone for its report. An argument that does not
// begin with a dash is the design file. Exit code 2 for an option that is neither --version, --help
// nor one of Qt's standard options and for a second file, exit code 1 when the chosen platform
// needs a display and none is set.
StartDecision decideStart(const std::vector<std::string_view> &arguments,
                          const DisplayEnvironment &environment);

// The line for an argument that the application object left unused: its platform plugin
// does not take it (-display without X11, for one).
std::string unusedArgumentLine(std::string_view argument);

} // namespace kalvor
