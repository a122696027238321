// The command line of the program: --help and --version, answered before any window or
// display connection is made, and a one-line error for anything unknown. Qt's own
// options (-platform, -style, -display and the rest) are let through for the
// application object to take. With no display and no platform chosen, the program says
// so and how to run it, instead of letting Qt abort. Main thread, before the
// application object exists.
#pragma once

#include <string>
#include <vector>

enum class TProgramAction {
    Run,      // start the window; the arguments go on to Qt
    Help,     // print the usage text, exit 0
    Version,  // print the version line, exit 0
    Error,    // print ErrorText on one line, exit 2
};

constexpr int ExitNoDisplay = 1;

struct TProgramOptions {
    TProgramAction Action = TProgramAction::Run;
    std::string ErrorText;
    // -platform or -display was given: Qt is told where to show the window, and the
    // environment's lack of a display is not ours to judge.
    bool DisplayChosen = false;
};

// Arguments without the program name.
TProgramOptions ParseProgramOptions(const std::vector<std::string>& args);

// Answers --help, --version and errors on stdout/stderr, and a missing display with
// ExitNoDisplay. Returns the exit code, or -1 when the program should go on and start
// its window.
int HandleCommandLine(int argc, char** argv);
