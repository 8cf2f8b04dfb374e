/*
 * Turns the arguments and three environment strings into a single StartDecision, leaving all
 * printing, exiting and window creation to the caller. A leading --summary or --report has to make
 * up the whole command line and is settled first. Otherwise one pass sorts the arguments into
 * requests for a text, a design file and Qt options looked up in fixed tables. The pass also notes
 * the platform and whether a display was named, and the last step weighs both against the
 * environment. The first refusal or text request met ends the pass, so the order of the arguments
 * decides the answer.
 */
#include "CommandLine.h"

#include <algorithm>
#include <array>

#ifndef KALVOR_VERSION
#error "KALVOR_VERSION must be defined by the build"
#endif

namespace kalvor {

namespace {

constexpr std::string_view programName = "kalvor";

constexpr std::string_view helpText =
    "Usage: kalvor [Qt option...] [FILE]\n"
    "       kalvor --summary FILE\n"
    "       kalvor --report FILE -o OUT.pdf\n"
    "Kalvor designs the optimal regulator of a second-order plant (W(s) = (b1 s + b0) /\n"
    "(s^2 + a2 s + a1), criterion: the integral of q y^2 + u^2). Everything is typed into\n"
    "its windows; the interface is Russian.\n"
    "\n"
    "  FILE         a design (.kalvor) to open at start: its texts fill the windows\n"
    "  --summary FILE\n"
    "               print the summary of the design in FILE as JSON (the Riccati solution,\n"
    "               the stabilising solution, the gains, the optimal loop, the stable range\n"
    "               of m, the criterion and the tuning) and exit; needs no display\n"
    "  --report FILE -o OUT.pdf\n"
    "               write the report of the design in FILE (the summary with the three\n"
    "               pictures as the windows draw them) to OUT.pdf and exit; needs no display;\n"
    "               an OUT ending in .html or .htm is written as one HTML file instead\n"
    "  --help       show this text and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Qt's standard options are passed on to Qt, for example -platform offscreen,\n"
    "-display :1, -style Fusion, -reverse.\n";

// Qt's standard options of QGuiApplication, QApplication and the X11 platform, as Qt reads
// them: one dash or two, a value in the next argument or, where Qt accepts it, after "=".
constexpr std::array<std::string_view, 15> qtOptionsWithValue = {"platform",
                                                                 "platformpluginpath",
                                                                 "platformtheme",
                                                                 "plugin",
                                                                 "qwindowgeometry",
                                                                 "qwindowicon",
                                                                 "qwindowtitle",
                                                                 "session",
                                                                 "display",
                                                                 "geometry",
                                                                 "title",
                                                                 "icon",
                                                                 "name",
                                                                 "style",
                                                                 "stylesheet"};
constexpr std::array<std::string_view, 5> qtOptionsWithoutValue = {"reverse", "widgetcount",
                                                                   "nograb", "dograb", "sync"};
// These names count here only with "=" attached: -style=Fusion is one argument, while -style
// Fusion is matched by the table of options with a value and takes two. A name found in this table
// alone, qmljsdebugger, is refused without "=".
constexpr std::array<std::string_view, 3> qtOptionsWithEqualsValue = {"style", "stylesheet",
                                                                      "qmljsdebugger"};

template <std::size_t size>
bool contains(const std::array<std::string_view, size> &names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The option's name without its dashes, or an empty view for an argument that is no option.
std::string_view optionName(std::string_view argument) {
    // A lone dash gives an empty name, which is in none of the tables, so decideStart refuses it
    // as unknown.
    if (argument.size() < 2 || argument[0] != '-')
        return {};
    argument.remove_prefix(argument[1] == '-' ? 2 : 1);
    return argument;
}

// The platform plugins that open windows on a display server.
bool needsDisplay(std::string_view platform) {
    // Only the first entry of a list counts, without its parameters: "xcb:x;offscreen" is cut to
    // "xcb". With neither separator the whole text stays.
    platform = platform.substr(0, platform.find_first_of(";:"));
    // An empty name leaves the choice of platform to Qt and is counted as needing a display. The
    // prefix test also covers names such as wayland-egl.
    return platform.empty() || platform == "xcb" || platform.starts_with("wayland");
}

// Takes the bare message and adds the program's name and the newline, so callers pass neither.
// Code 2 stands for wrong arguments, code 1 for a missing display.
StartDecision refuse(int exitCode, std::string line) {
    return {StartAction::Refuse, exitCode, std::string(programName) + ": " + line + "\n"};
}

} // namespace

StartDecision decideStart(const std::vector<std::string_view> &arguments,
                          const DisplayEnvironment &environment) {
    // The environment's platform is only the starting value: each -platform met later replaces it,
    // so the last one decides.
    std::string_view platform = environment.qpaPlatform;
    bool displayArgument = false;
    std::string designFile;
    // Tested in the first place only; further on, --summary falls through to the unknown
    // arguments. A file name that is empty or begins with a dash is refused, so "--summary --help"
    // gets the usage line and no file is tried.
    if (!arguments.empty() && arguments[0] == "--summary") {
        if (arguments.size() != 2 || arguments[1].empty() || arguments[1][0] == '-')
            return refuse(2, "--summary takes one design file: kalvor --summary FILE.kalvor");
        return {StartAction::PrintSummary, 0, {}, std::string(arguments[1])};
    }
    if (!arguments.empty() && arguments[0] == "--report") {
        const auto isFile = [](std::string_view a) { return !a.empty() && a[0] != '-'; };
        if (arguments.size() != 4 || !isFile(arguments[1]) || arguments[2] != "-o" ||
            !isFile(arguments[3]))
            return refuse(2, "--report takes a design file and -o with the report's file: "
                             "kalvor --report FILE.kalvor -o OUT.pdf");
        return {
            StartAction::WriteReport, 0, {}, std::string(arguments[1]), std::string(arguments[3])};
    }
    // The index is also moved inside the loop, when an option takes the next argument as its
    // value.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--version")
            return {StartAction::PrintText, 0,
                    std::string(programName) + " " + KALVOR_VERSION + "\n"};
        if (argument == "--help")
            return {StartAction::PrintText, 0, std::string(helpText)};

        if (!argument.empty() && argument[0] != '-') {
            if (!designFile.empty())
                return refuse(2, "more than one file given ('" + designFile + "', '" +
                                     std::string(argument) + "'); a design opens one at a time");
            designFile = argument;
            continue;
        }
        const std::string_view name = optionName(argument);
        const std::size_t equals = name.find('=');
        // This test comes before the plain tables because the name still carries its value:
        // "style=Fusion" is cut at 5 to "style" here, but would match no whole entry below.
        if (equals != std::string_view::npos &&
            contains(qtOptionsWithEqualsValue, name.substr(0, equals)))
            continue;
        if (contains(qtOptionsWithoutValue, name))
            continue;
        if (contains(qtOptionsWithValue, name)) {
            if (i + 1 == arguments.size())
                return refuse(2, "option '" + std::string(argument) + "' needs a value");
            // The next argument is consumed whatever it looks like: in "-title --help" the second
            // word is the title, and no help is printed.
            const std::string_view value = arguments[++i];
            if (name == "platform")
                platform = value;
            else if (name == "display")
                displayArgument = true;
            continue;
        }
        return refuse(2, "unknown argument '" + std::string(argument) +
                             "' (the program takes no options of its own; see --help)");
    }

    // A refusal needs all four conditions. A -display argument is enough to pass, as is either
    // environment variable, and a platform such as offscreen passes without them.
    if (needsDisplay(platform) && !displayArgument && environment.display.empty() &&
        environment.waylandDisplay.empty())
        return refuse(1, "no graphical display (DISPLAY or WAYLAND_DISPLAY is not set)");
    // The defaults already say OpenWindows with exit code 0 and no text, so only the file,
    // possibly empty, is filled in.
    StartDecision decision;
    decision.designFile = std::move(designFile);
    return decision;
}

std::string unusedArgumentLine(std::string_view argument) {
    return std::string(programName) + ": argument '" + std::string(argument) +
           "' is not used by the platform plugin\n";
}

} // namespace kalvor
