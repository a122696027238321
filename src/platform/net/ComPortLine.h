// The line-state record (CommDcb) as COM-PORT-OPTION settings, and the commands that
// take a server from one set of settings to another. Pure functions; any thread.
//
// Mapping: rate as is; 5 to 8 data bits; parity none/odd/even/mark/space; one, one and a
// half or two stop bits; flow control hardware when CTS output flow or RTS handshake is
// on, else DSR when DSR output flow is on, else XON/XOFF when either XON/XOFF flag is on,
// else none; DTR raised unless DTR control is disabled; RTS raised unless disabled, and
// left to the server's flow control under RTS handshake. RTS toggling is refused, as on
// a local line.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/CommDriver.h"

struct ComPortSettings {
    uint32_t BaudRate = 0;
    uint8_t DataSize = 8;
    uint8_t Parity = 1;    // SET-PARITY value
    uint8_t StopSize = 1;  // SET-STOPSIZE value
    uint8_t Flow = 1;      // SET-CONTROL flow value
    bool Dtr = true;
    bool Rts = true;
    bool RtsByFlow = false;  // RTS belongs to hardware flow control

    bool operator==(const ComPortSettings&) const = default;
};

// nullopt when a field cannot be expressed.
std::optional<ComPortSettings> ComPortSettingsFromDcb(const CommDcb& dcb);

// One command: its code and value (SET-BAUDRATE carries four bytes, the rest one).
struct ComPortRequest {
    uint8_t Command = 0;
    uint32_t Value = 0;

    bool operator==(const ComPortRequest&) const = default;
};

// The commands that change what differs from `before` (everything when there is no
// before), in the order rate, data size, parity, stop size, flow, DTR, RTS.
std::vector<ComPortRequest> ComPortRequestsFor(const std::optional<ComPortSettings>& before,
                                              const ComPortSettings& after);

// The bytes of one request as they go on the wire.
std::vector<uint8_t> EncodeComPortRequest(const ComPortRequest& request);

// True when the server's answer to `request` says it took the value. The server
// answers SET-CONTROL with the state it set, which is the value asked for.
bool ComPortAnswerMatches(const ComPortRequest& request, uint32_t answer);
