/*
 * Defines the platform logging category, with warnings as its default threshold.
 */
#include "platform/PlatformLog.h"

Q_LOGGING_CATEGORY(lcPlatform, "wirlex.platform", QtWarningMsg)
