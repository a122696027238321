// Decodes the byte stream of a terminal line with PARMRK marking (INPCK set; IGNBRK,
// BRKINT, IGNPAR, ISTRIP clear):
//   FF FF    a received data byte 0xFF
//   FF 00 00 a break (or a NUL received with a line error: the kernel writes both alike)
//   FF 00 x  the data byte x received with a framing or parity error
// Markers may be split across reads: the decoder keeps its state between calls.
//
// An FF followed by anything else cannot come from the kernel with these flags; should
// it happen (flags changed behind our back) both bytes are kept as data, so no byte is
// ever dropped or doubled by the decoder.
//
// Pure and single-threaded: the owner serialises calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ParmrkEvents {
    uint32_t Breaks = 0;
    uint32_t BadBytes = 0;   // data bytes marked with a framing or parity error

    bool operator==(const ParmrkEvents&) const = default;
};

class ParmrkDecoder {
public:
    // Appends the data bytes of `input` to `output` and returns the line events seen.
    // A marker that is not complete at the end of `input` is finished by the next call.
    ParmrkEvents Decode(const uint8_t* input, std::size_t length, std::vector<uint8_t>& output);

    // Forgets a partly received marker (after the input queue was flushed).
    void Reset() { FState = State::Data; }

    // True when no marker is partly received.
    bool Idle() const { return FState == State::Data; }

private:
    enum class State { Data, AfterMark, AfterMarkZero };
    State FState = State::Data;
};
