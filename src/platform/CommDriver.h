// The serial driver as the port component needs it.
//
// A small interface of our own in the shape of a classic communications driver: a
// device handle with a line-state record, queue sizes, purges, time-outs, an event
// mask with a wait, an error word with an input count, modem-line switching, and
// reads and writes that either complete at once or complete later.
//
// Implementations: PosixCommDriver (termios, real devices and pseudo-terminals),
// Win32CommDriver (the Windows communications API) and a scripted driver used only by
// tests.
//
// Threads. One CommDevice is used by three threads at once: the user-interface thread
// (settings, purges, reads, line switching), the transmit worker (Write) and the
// receive worker (WaitEvent, ClearError). Every member is safe to call concurrently
// with every other, except that at most one Write and one WaitEvent run at a time.
// Close() may be called from any thread while the others are blocked inside the
// device: it wakes them, and every later call fails without touching the OS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/OpenFailure.h"

// Line-state record. Field meanings follow the classic 28-byte device control block.
struct CommDcb {
    uint32_t DCBlength = 28;
    uint32_t BaudRate = 0;
    uint32_t Flags = 0;       // see the Dcb* flag constants below
    uint16_t wReserved = 0;
    uint16_t XonLim = 0;
    uint16_t XoffLim = 0;
    uint8_t ByteSize = 8;
    uint8_t Parity = 0;       // 0 none, 1 odd, 2 even (3 mark, 4 space are refused here)
    uint8_t StopBits = 0;     // 0 one, 1 one and a half, 2 two
    char XonChar = 17;
    char XoffChar = 19;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
    uint16_t wReserved1 = 0;
};

// Bits of CommDcb::Flags.
constexpr uint32_t DcbBinary = 0x0001;
constexpr uint32_t DcbParity = 0x0002;
constexpr uint32_t DcbOutxCtsFlow = 0x0004;
constexpr uint32_t DcbOutxDsrFlow = 0x0008;
constexpr uint32_t DcbDtrControlShift = 4;     // two bits
constexpr uint32_t DcbDtrControlMask = 0x0030;
constexpr uint32_t DcbDsrSensitivity = 0x0040;
constexpr uint32_t DcbTxContinueOnXoff = 0x0080;
constexpr uint32_t DcbOutX = 0x0100;
constexpr uint32_t DcbInX = 0x0200;
constexpr uint32_t DcbErrorChar = 0x0400;
constexpr uint32_t DcbNull = 0x0800;
constexpr uint32_t DcbRtsControlShift = 12;    // two bits
constexpr uint32_t DcbRtsControlMask = 0x3000;
constexpr uint32_t DcbAbortOnError = 0x4000;

// The names below are also macros of <windows.h>, with the same values. Each is defined
// here only when that header has not defined it already, so a Windows backend compiles
// whichever of the two it includes first.
#ifndef DTR_CONTROL_DISABLE
constexpr uint32_t DTR_CONTROL_DISABLE = 0;
#endif
#ifndef DTR_CONTROL_ENABLE
constexpr uint32_t DTR_CONTROL_ENABLE = 1;
#endif
#ifndef DTR_CONTROL_HANDSHAKE
constexpr uint32_t DTR_CONTROL_HANDSHAKE = 2;
#endif
#ifndef RTS_CONTROL_DISABLE
constexpr uint32_t RTS_CONTROL_DISABLE = 0;
#endif
#ifndef RTS_CONTROL_ENABLE
constexpr uint32_t RTS_CONTROL_ENABLE = 1;
#endif
#ifndef RTS_CONTROL_HANDSHAKE
constexpr uint32_t RTS_CONTROL_HANDSHAKE = 2;
#endif
#ifndef RTS_CONTROL_TOGGLE
constexpr uint32_t RTS_CONTROL_TOGGLE = 3;
#endif

#ifndef NOPARITY
constexpr uint8_t NOPARITY = 0;
#endif
#ifndef ODDPARITY
constexpr uint8_t ODDPARITY = 1;
#endif
#ifndef EVENPARITY
constexpr uint8_t EVENPARITY = 2;
#endif
#ifndef ONESTOPBIT
constexpr uint8_t ONESTOPBIT = 0;
#endif
#ifndef ONE5STOPBITS
constexpr uint8_t ONE5STOPBITS = 1;
#endif
#ifndef TWOSTOPBITS
constexpr uint8_t TWOSTOPBITS = 2;
#endif

#ifndef MAXDWORD
constexpr uint32_t MAXDWORD = 0xFFFFFFFFu;
#endif

struct CommTimeouts {
    uint32_t ReadIntervalTimeout = 0;
    uint32_t ReadTotalTimeoutMultiplier = 0;
    uint32_t ReadTotalTimeoutConstant = 0;
    uint32_t WriteTotalTimeoutMultiplier = 0;
    uint32_t WriteTotalTimeoutConstant = 0;
};

// Purge flags.
#ifndef PURGE_TXABORT
constexpr uint32_t PURGE_TXABORT = 0x0001;
#endif
#ifndef PURGE_RXABORT
constexpr uint32_t PURGE_RXABORT = 0x0002;
#endif
#ifndef PURGE_TXCLEAR
constexpr uint32_t PURGE_TXCLEAR = 0x0004;
#endif
#ifndef PURGE_RXCLEAR
constexpr uint32_t PURGE_RXCLEAR = 0x0008;
#endif

// Event mask bits.
#ifndef EV_RXCHAR
constexpr uint32_t EV_RXCHAR = 0x0001;
#endif
#ifndef EV_BREAK
constexpr uint32_t EV_BREAK = 0x0040;
#endif
#ifndef EV_ERR
constexpr uint32_t EV_ERR = 0x0080;
#endif

// Error word bits.
#ifndef CE_RXOVER
constexpr uint32_t CE_RXOVER = 0x0001;
#endif
#ifndef CE_OVERRUN
constexpr uint32_t CE_OVERRUN = 0x0002;
#endif
#ifndef CE_RXPARITY
constexpr uint32_t CE_RXPARITY = 0x0004;
#endif
#ifndef CE_FRAME
constexpr uint32_t CE_FRAME = 0x0008;
#endif
#ifndef CE_BREAK
constexpr uint32_t CE_BREAK = 0x0010;
#endif
#ifndef CE_TXFULL
constexpr uint32_t CE_TXFULL = 0x0100;
#endif

// Modem-line switching.
enum class CommEscape { SetRts, ClrRts, SetDtr, ClrDtr };

// How a read or write ended.
enum class IoStatus {
    Done,        // completed; Count bytes moved (a write cut short by its time-out is Done)
    Pending,     // still running (reads only: poll again)
    Aborted,     // cancelled by a purge; Count bytes moved before that
    Failed,      // the device refused or went away; Count bytes moved before that
};

struct IoResult {
    IoStatus Status = IoStatus::Failed;
    std::size_t Count = 0;
};

// A read in progress. Created by CommDevice::StartRead; polled by its owner from the
// user-interface thread. Each read has its own state, so reads may nest.
class CommPendingRead {
public:
    virtual ~CommPendingRead() = default;
    // Never blocks. Done: Count bytes are in the caller's buffer. Pending: poll again.
    // Aborted/Failed: the read is over.
    virtual IoResult Poll() = 0;
};

class CommDevice {
public:
    virtual ~CommDevice() = default;

    // Releases the device. Wakes every thread blocked in it; later calls fail.
    virtual void Close() = 0;

    // Every bool below is true when the call did what it says. False means the device
    // is closed, has gone away, or refused the call; what each false leaves is told
    // beside it. A false never throws and never closes the device.

    // Sizes the queues. False: closed, gone, or the sizes refused; the old sizes stay.
    virtual bool SetupComm(uint32_t inQueue, uint32_t outQueue) = 0;
    // Aborts and/or clears as `flags` say. False: closed, gone (a gone device still has
    // its queues cleared and its pending I/O aborted), or the OS refused.
    virtual bool Purge(uint32_t flags) = 0;
    // False: closed (or the OS could not read the state); `dcb` is left as it was.
    virtual bool GetState(CommDcb& dcb) = 0;
    // Applies the whole record. False: closed, gone, or a field refused (a rate the
    // device cannot make included); the line keeps its previous settings.
    virtual bool SetState(const CommDcb& dcb) = 0;
    // False: closed (or the OS could not read them); `timeouts` is left as it was.
    virtual bool GetTimeouts(CommTimeouts& timeouts) = 0;
    // False: closed (or the OS refused them); the old time-outs stay.
    virtual bool SetTimeouts(const CommTimeouts& timeouts) = 0;
    // False: closed (or the OS refused); the old mask stays.
    virtual bool SetMask(uint32_t mask) = 0;

    // Blocks until an event of the mask happens or CancelWait()/Close() is called.
    // EV_RXCHAR is reported only when bytes arrived since the previous wait returned;
    // unread bytes alone never complete a wait. Returns true with the events in `mask`,
    // or false with mask 0 when cancelled or when the device failed (gone away).
    virtual bool WaitEvent(uint32_t& mask) = 0;
    // Makes the current (or the next) WaitEvent return false at once. Any thread.
    virtual void CancelWait() = 0;

    // Returns the line-error word collected since the last call (and clears it), and
    // the number of bytes a read would return now. False when the device is gone.
    virtual bool ClearError(uint32_t& errors, uint32_t& inQueue) = 0;

    // Raises or drops a modem line. True also where the device has no such line (on
    // POSIX a pseudo-terminal, or a driver that does not support switching it).
    // False: closed, gone, or the OS refused; the line is as it was.
    virtual bool Escape(CommEscape function) = 0;

    // Transmit worker only. Blocks until the bytes are written, the write time-out
    // passes (Done with a short count), a TX purge aborts it (Aborted) or the device
    // fails (Failed).
    virtual IoResult Write(const uint8_t* data, std::size_t length) = 0;

    // Starts a read of up to `length` bytes into `buffer` (which must stay valid until
    // the read is over). Completes at once when bytes are queued; otherwise when
    // `length` bytes arrived or the read time-out passed. Returns nullptr on failure.
    virtual std::unique_ptr<CommPendingRead> StartRead(uint8_t* buffer, std::size_t length) = 0;
};

// Opens devices by port number.
class CommDriver {
public:
    virtual ~CommDriver() = default;
    // Opens COM<portNo> exclusively. nullptr when the port is missing, in use or refused.
    virtual std::shared_ptr<CommDevice> Open(int portNo) = 0;
    // Open, and on failure why it failed, as far as the driver can tell; a driver that
    // cannot tell leaves `failure` unknown (Cause None).
    virtual std::shared_ptr<CommDevice> OpenExplained(int portNo, OpenFailure& failure)
    {
        failure = OpenFailure{};
        return Open(portNo);
    }
};

// The driver the program uses on this OS (PosixCommDriver on Linux, Win32CommDriver on
// Windows).
std::shared_ptr<CommDriver> DefaultCommDriver();
