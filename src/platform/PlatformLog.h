// The logging category of the OS layer: "wirlex.platform". Warnings tell why a device
// could not be opened (info level: a port waited for is retried four times a second).
// Only warnings show by default; QT_LOGGING_RULES chooses, e.g.
// QT_LOGGING_RULES="wirlex.platform=true" for every level.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
