// Placeholder until the POSIX driver exists.
#include "platform/CommDriver.h"

std::shared_ptr<CommDriver> DefaultCommDriver() { return nullptr; }
