/*
 * Runs each byte through a three-state machine that parts data bytes from line markers. The state
 * lasts between calls, while the returned counts cover one call only.
 */
#include "platform/ParmrkDecoder.h"

namespace {
constexpr uint8_t Mark = 0xFF;
}

ParmrkEvents ParmrkDecoder::Decode(const uint8_t* input, std::size_t length, std::vector<uint8_t>& output)
{
    ParmrkEvents events;
    // A hint, not a bound: an FF pending from the previous call followed by 41 appends two bytes
    // for one read.
    output.reserve(output.size() + length);
    for (std::size_t i = 0; i < length; ++i) {
        const uint8_t byte = input[i];
        switch (FState) {
        case State::Data:
            if (byte == Mark)
                FState = State::AfterMark;
            else
                output.push_back(byte);
            break;
        case State::AfterMark:
            if (byte == Mark) {
                output.push_back(Mark);
                FState = State::Data;
            } else if (byte == 0) {
                FState = State::AfterMarkZero;
            } else {
                // Not a marker after all: keep both bytes as data.
                output.push_back(Mark);
                output.push_back(byte);
                FState = State::Data;
            }
            break;
        case State::AfterMarkZero:
            // FF 00 41 appends 41 and counts a bad byte; FF 00 00 appends nothing.
            if (byte == 0) {
                ++events.Breaks;
            } else {
                ++events.BadBytes;
                output.push_back(byte);
            }
            FState = State::Data;
            break;
        }
    }
    return events;
}
