// What a failure of the serial port component is, and the language its message is in.
// Kept apart from the component so that the message table below it does not need the
// component's own header.
#pragma once

#include <cstdint>

#include "platform/Errors.h"
#include "platform/OpenFailure.h"

enum TCommLanguage : uint8_t { clJapanese, clEnglish };

// Which of the component's messages a failure is: its identity, whatever the language.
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

// Every failure of the component. what() is the message in UTF-8; Code() says which
// message it is, and for CannotOpen, OpenCause() says why the device would not open
// (None when the driver could not tell, and for every other message), so a caller can
// act on a failure without reading its text.
class ECommError : public EWirlexError {
public:
    ECommError(CommMessage code, const QString& message) : EWirlexError(message), FCode(code) {}
    ECommError(CommMessage code, const QString& message, const QString& detail, OpenFailureCause cause)
        : EWirlexError(message, detail), FCode(code), FOpenCause(cause)
    {
    }
    CommMessage Code() const { return FCode; }
    OpenFailureCause OpenCause() const { return FOpenCause; }

private:
    CommMessage FCode;
    OpenFailureCause FOpenCause = OpenFailureCause::None;
};
