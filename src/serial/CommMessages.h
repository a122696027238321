// The texts of every failure the serial port component raises, in both languages.
#pragma once

#include <QString>

#include "serial/CommError.h"

enum class CommMessage {
    AlreadyOpen,
    CannotOpen,
    TransThread,
    ReceiveThread,
    BitRate,
    CharSize,
    ParityBit,
    StopBit,
    FlowCtrl,
    Timeouts,
    XonChar,
    XoffChar,
    BufferSizes,
};

// The message as the user sees it, in `language`.
QString CommMessageText(CommMessage message, TCommLanguage language);

// An ECommError carrying that message.
ECommError CommFailure(CommMessage message, TCommLanguage language);
