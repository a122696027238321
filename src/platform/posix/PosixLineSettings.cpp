/*
 * Translates between the line-state record and termios flags, working only on the structures
 * passed in. MakeRawLine sets the base that ApplyDcbToLine later builds on: the latter replaces
 * rate, framing, flow control and the XON/XOFF characters, and leaves the other raw settings
 * alone. DcbFromLine goes the other way, and RateTaken judges the rate read back after a change.
 */
#include "platform/posix/PosixLineSettings.h"

#include <termios.h>

namespace {

uint32_t DtrControl(const CommDcb& dcb) { return (dcb.Flags & DcbDtrControlMask) >> DcbDtrControlShift; }
uint32_t RtsControl(const CommDcb& dcb) { return (dcb.Flags & DcbRtsControlMask) >> DcbRtsControlShift; }

uint32_t SizeFlag(uint8_t byteSize)
{
    switch (byteSize) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

uint8_t ByteSizeOf(uint32_t controlFlags)
{
    switch (controlFlags & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
    }
}

}  // namespace

void MakeRawLine(LineTermios& line)
{
    line.InputFlags &= ~(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXANY
                         | IMAXBEL | IUTF8 | IXON | IXOFF);
    // INPCK turns on parity checking of input, and PARMRK marks the bad bytes in the stream.
    // IGNBRK, BRKINT and IGNPAR have to be off, or breaks and bad bytes would be dropped or turned
    // into a signal instead of marked.
    line.InputFlags |= PARMRK | INPCK;
    line.OutputFlags &= ~OPOST;
    line.LocalFlags &= ~(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE | ICANON | ISIG
                         | IEXTEN | XCASE | TOSTOP);
    line.ControlFlags |= CLOCAL | CREAD;
    // With CMSPAR left on, PARENB would mean mark or space parity, which DcbFromLine would report
    // as odd or even.
    line.ControlFlags &= ~CMSPAR;
    line.ControlChars[VMIN] = 1;
    line.ControlChars[VTIME] = 0;
}

CommDcb DcbFromLine(const LineTermios& line)
{
    CommDcb dcb;
    dcb.BaudRate = LineRate(line);
    dcb.ByteSize = ByteSizeOf(line.ControlFlags);
    if (line.ControlFlags & PARENB)
        dcb.Parity = (line.ControlFlags & PARODD) ? ODDPARITY : EVENPARITY;
    else
        dcb.Parity = NOPARITY;
    dcb.StopBits = (line.ControlFlags & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;

    // DTR handshake has no termios flag to read back, so DTR is reported as plainly enabled.
    uint32_t flags = DcbBinary | DTR_CONTROL_ENABLE << DcbDtrControlShift;
    if (line.ControlFlags & PARENB)
        flags |= DcbParity;
    if (line.ControlFlags & CRTSCTS)
        flags |= DcbOutxCtsFlow | RTS_CONTROL_HANDSHAKE << DcbRtsControlShift;
    else
        flags |= RTS_CONTROL_ENABLE << DcbRtsControlShift;
    if (line.InputFlags & IXON)
        flags |= DcbOutX;
    if (line.InputFlags & IXOFF)
        flags |= DcbInX;
    dcb.Flags = flags;
    dcb.XonChar = static_cast<char>(line.ControlChars[VSTART]);
    dcb.XoffChar = static_cast<char>(line.ControlChars[VSTOP]);
    return dcb;
}

bool DcbExpressible(const CommDcb& dcb)
{
    if (dcb.BaudRate < 1)
        return false;
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8)
        return false;
    // Mark and space are numbered above EVENPARITY, so this one bound refuses both.
    if (dcb.Parity > EVENPARITY)
        return false;
    if (dcb.StopBits != ONESTOPBIT && dcb.StopBits != TWOSTOPBITS)
        return false;
    if (DtrControl(dcb) > DTR_CONTROL_HANDSHAKE || RtsControl(dcb) > RTS_CONTROL_HANDSHAKE)
        return false;
    // With software flow control on, one character cannot both stop and start output.
    if ((dcb.Flags & (DcbOutX | DcbInX)) && dcb.XonChar == dcb.XoffChar)
        return false;
    return true;
}

bool ApplyDcbToLine(const CommDcb& dcb, LineTermios& line)
{
    if (!DcbExpressible(dcb))
        return false;
    SetLineRate(line, dcb.BaudRate);

    // Clears each field first, because CSIZE is a multi-bit field: OR-ing a new size onto an old
    // one could give a third size.
    uint32_t control = line.ControlFlags & ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    control |= SizeFlag(dcb.ByteSize);
    if (dcb.Parity == ODDPARITY)
        control |= PARENB | PARODD;
    else if (dcb.Parity == EVENPARITY)
        control |= PARENB;
    if (dcb.StopBits == TWOSTOPBITS)
        control |= CSTOPB;
    if (dcb.Flags & DcbOutxCtsFlow)
        control |= CRTSCTS;
    line.ControlFlags = control | CLOCAL | CREAD;

    line.InputFlags &= ~(IXON | IXOFF);
    if (dcb.Flags & DcbOutX)
        line.InputFlags |= IXON;
    if (dcb.Flags & DcbInX)
        line.InputFlags |= IXOFF;
    line.ControlChars[VSTART] = static_cast<uint8_t>(dcb.XonChar);
    line.ControlChars[VSTOP] = static_cast<uint8_t>(dcb.XoffChar);
    return true;
}

// Asked 115200 and reported 117000 differ by 1800; 1800 * 50 = 90000 is within 115200, so the rate
// was taken. Reported 9600 differs by 105600 and fails. The 64-bit difference keeps the product
// from overflowing.
bool RateTaken(uint32_t asked, uint32_t reported)
{
    const uint64_t difference = asked > reported ? asked - reported : reported - asked;
    // Within 2 %: far inside what two UARTs tolerate between them.
    return difference * 50 <= asked;
}
