// The logging category of the windows: "wirlex.ui". Every error report shown to the
// user is also logged here, and so are the lost device and the automatic reconnection.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcUi)
