// The logging category of the serial port component: "wirlex.serial": an open that
// failed, with its cause (info level), and a device that went away while open
// (warning).
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSerial)
