// The texts of every failure the serial port component raises, in both languages.
#pragma once

#include <QString>

#include "serial/CommError.h"

// The message as the user sees it, in `language`.
QString CommMessageText(CommMessage message, TCommLanguage language);

// An ECommError carrying that message.
ECommError CommFailure(CommMessage message, TCommLanguage language);
