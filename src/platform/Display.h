// Whether the program can expect a window system before it makes its application
// object: Qt aborts without a word of use when its platform plugin finds no display,
// so the program looks first and explains. Main thread, before the application object.
#pragma once

#include <string>

// A message for the user when no display can be reached and nothing chose a platform
// for Qt (the QT_QPA_PLATFORM environment variable); empty when a display is there, or
// on a system where every desktop session has one. One implementation per OS backend.
std::string MissingDisplayMessage();
