// A Windows desktop session always has its display; there is nothing to look for.
#include "platform/Display.h"

std::string MissingDisplayMessage()
{
    return {};
}
