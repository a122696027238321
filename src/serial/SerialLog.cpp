/*
 * Defines the lcSerial category; by default, messages below warning level are off.
 */
#include "serial/SerialLog.h"

Q_LOGGING_CATEGORY(lcSerial, "wirlex.serial", QtWarningMsg)
