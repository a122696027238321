// An X11 or Wayland session names its display in the environment; Qt's platform plugins
// find it there, and so do we.
#include "platform/Display.h"

#include <cstdlib>

namespace {

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

std::string MissingDisplayMessage()
{
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM"))
        return {};
    return "no display found: neither DISPLAY nor WAYLAND_DISPLAY is set.\n"
           "Start it from a desktop session, or, for scripts and tests without a screen,\n"
           "with QT_QPA_PLATFORM=offscreen (or the option -platform offscreen).";
}
