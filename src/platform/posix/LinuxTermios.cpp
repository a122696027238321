// Kernel headers only: <termios.h> must not be included in this file.
#include "platform/posix/LinuxTermios.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cstring>
#include <linux/serial.h>
#include <sys/ioctl.h>

// The memcpy calls below copy sizeof c_cc bytes between the two arrays; a different kernel array
// size would overrun one of them, so it stops the build.
static_assert(sizeof(termios2::c_cc) == LineControlCharCount);

namespace {

struct StandardRate {
    uint32_t Rate;
    uint32_t Code;
};

constexpr StandardRate StandardRates[] = {
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200},
    {300, B300}, {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400},
    {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
    {500000, B500000}, {576000, B576000}, {921600, B921600}, {1000000, B1000000},
    {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000},
    {4000000, B4000000},
};

}  // namespace

// `line` is written only after the ioctl succeeded, so a failure leaves the caller's record as it
// was.
bool ReadLineTermios(int fd, LineTermios& line)
{
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    line.InputFlags = t.c_iflag;
    line.OutputFlags = t.c_oflag;
    line.ControlFlags = t.c_cflag;
    line.LocalFlags = t.c_lflag;
    line.Discipline = t.c_line;
    std::memcpy(line.ControlChars, t.c_cc, sizeof t.c_cc);
    line.InputSpeed = t.c_ispeed;
    line.OutputSpeed = t.c_ospeed;
    return true;
}

// Replaces the whole line state, not single settings. Start from a record filled by
// ReadLineTermios, or the fields left at zero switch those settings off.
bool WriteLineTermios(int fd, const LineTermios& line)
{
    termios2 t{};
    t.c_iflag = line.InputFlags;
    t.c_oflag = line.OutputFlags;
    t.c_cflag = line.ControlFlags;
    t.c_lflag = line.LocalFlags;
    t.c_line = line.Discipline;
    std::memcpy(t.c_cc, line.ControlChars, sizeof t.c_cc);
    t.c_ispeed = line.InputSpeed;
    t.c_ospeed = line.OutputSpeed;
    return ioctl(fd, TCSETS2, &t) == 0;
}

// Changes the record only; nothing reaches the device before WriteLineTermios. 115200 is in the
// table and becomes B115200, while 250000 is not and becomes BOTHER with 250000 in both speed
// fields.
void SetLineRate(LineTermios& line, uint32_t rate)
{
    // CIBAUD zero makes the input rate follow the output rate.
    line.ControlFlags &= ~(CBAUD | CIBAUD);
    uint32_t code = BOTHER;
    for (const StandardRate& standard : StandardRates) {
        if (standard.Rate == rate) {
            code = standard.Code;
            break;
        }
    }
    // The old rate bits were cleared above; OR-ing into them would mix two codes into a third.
    line.ControlFlags |= code;
    line.InputSpeed = rate;
    line.OutputSpeed = rate;
}

// BOTHER is tested first because the table has no entry for it: the number then stands in
// OutputSpeed alone.
uint32_t LineRate(const LineTermios& line)
{
    const uint32_t code = line.ControlFlags & CBAUD;
    if (code == BOTHER)
        return line.OutputSpeed;
    for (const StandardRate& standard : StandardRates) {
        if (standard.Code == code)
            return standard.Rate;
    }
    // A code outside the table, such as B0, falls back to the speed the kernel reported.
    return line.OutputSpeed;
}

// The counts are totals, so a caller finds new events by comparing with an earlier reading.
bool ReadLineCounters(int fd, LineCounters& counters)
{
    serial_icounter_struct icount{};
    if (ioctl(fd, TIOCGICOUNT, &icount) != 0)
        return false;
    counters.Frame = icount.frame;
    counters.Overrun = icount.overrun;
    counters.Parity = icount.parity;
    counters.Break = icount.brk;
    counters.BufferOverrun = icount.buf_overrun;
    return true;
}
