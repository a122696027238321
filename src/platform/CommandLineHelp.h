// What the program's --help says about this system: an example of Qt's own options
// as this system's platform plugin takes them, where the settings file lies, and which
// devices are COM ports. Each system has its own text (posix/PosixCommandLineHelp.cpp,
// win32/Win32CommandLineHelp.cpp), so a Windows user never reads Linux's rules.
// Pure; any thread.
#pragma once

#include <QString>

// Plain ASCII lines, each ended by "\n" and at most 79 columns wide, with one empty
// line between the Qt options and the settings place.
QString SystemHelpText();
