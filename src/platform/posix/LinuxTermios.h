// The Linux line-settings ioctls that <termios.h> cannot express: arbitrary bit rates
// (termios2 with BOTHER) and the UART's line-event counters (TIOCGICOUNT).
//
// The kernel's headers and the C library's <termios.h> declare clashing types, so the
// kernel side lives in LinuxTermios.cpp alone and this header speaks in a neutral
// record. Flag words and control-character indexes are the kernel's; they have the same
// values as the <termios.h> constants (IXON, CRTSCTS, VSTART, ...), so callers use those.
//
// Every function is a single ioctl on `fd`; any thread. Failure returns false with errno
// set by the ioctl.
#pragma once

#include <cstdint>

constexpr int LineControlCharCount = 19;

struct LineTermios {
    uint32_t InputFlags = 0;
    uint32_t OutputFlags = 0;
    uint32_t ControlFlags = 0;
    uint32_t LocalFlags = 0;
    uint8_t Discipline = 0;
    uint8_t ControlChars[LineControlCharCount] = {};
    uint32_t InputSpeed = 0;   // bits per second, as the kernel reports it
    uint32_t OutputSpeed = 0;
};

// TCGETS2: the whole line state, speeds in bits per second.
bool ReadLineTermios(int fd, LineTermios& line);
// TCSETS2 (takes effect at once). The speed is whatever SetLineRate put in `line`.
bool WriteLineTermios(int fd, const LineTermios& line);

// Puts `rate` into the record: a standard rate as its B-constant, any other as BOTHER
// with the number itself. Input follows output.
void SetLineRate(LineTermios& line, uint32_t rate);
// The output rate in bits per second.
uint32_t LineRate(const LineTermios& line);

// Cumulative line-event counters of a UART (TIOCGICOUNT).
struct LineCounters {
    int Frame = 0;
    int Overrun = 0;
    int Parity = 0;
    int Break = 0;
    int BufferOverrun = 0;  // the kernel's own receive buffer overflowed
};

// False with errno ENOTTY (or EINVAL) on devices that keep no counters: ptys, pl2303.
bool ReadLineCounters(int fd, LineCounters& counters);
