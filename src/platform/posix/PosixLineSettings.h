// The line-state record (CommDcb) expressed as terminal settings, and back.
//
// What termios cannot express:
//   - 1.5 stop bits, mark and space parity, RTS toggling: refused;
//   - DTR/DSR flow control: no flag here; PosixCommDevice holds output while DSR is
//     low and keeps DTR raised;
//   - separate CTS output and RTS input flow control: CRTSCTS does both, set by
//     fOutxCtsFlow.
// Pure functions; any thread.
#pragma once

#include "platform/CommDriver.h"
#include "platform/posix/LinuxTermios.h"

// Raw, 8-bit clean, no echo, no line editing, no CR/LF translation, ignoring modem
// status for open and read (CLOCAL|CREAD), with PARMRK marking of breaks and bad bytes
// (decoded by ParmrkDecoder). Reads return as soon as one byte is there (VMIN 1).
void MakeRawLine(LineTermios& line);

// The record as the line is set now (used when the device is opened).
CommDcb DcbFromLine(const LineTermios& line);

// True when every field of `dcb` can be expressed on a terminal line.
bool DcbExpressible(const CommDcb& dcb);

// Puts the fields of `dcb` into `line`, keeping the raw settings. False, with `line`
// unchanged, when the record is not expressible.
bool ApplyDcbToLine(const CommDcb& dcb, LineTermios& line);

// True when the rate a device reports after setting `asked` is that rate. A UART
// reports what its divisor gives, so a small difference counts as taken; a driver that
// fell back to another rate does not.
bool RateTaken(uint32_t asked, uint32_t reported);
