/*
 * Defines the category behind lcUi; debug and info messages are off by default.
 */
#include "ui/app/UiLog.h"

Q_LOGGING_CATEGORY(lcUi, "wirlex.ui", QtWarningMsg)
