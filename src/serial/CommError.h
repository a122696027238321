// What a failure of the serial port component is, and the language its message is in.
// Kept apart from the component so that the message table below it does not need the
// component's own header.
#pragma once

#include <cstdint>

#include "platform/Errors.h"

enum TCommLanguage : uint8_t { clJapanese, clEnglish };

// Every failure of the component. what() is the message in UTF-8.
class ECommError : public EWirlexError {
public:
    using EWirlexError::EWirlexError;
};
