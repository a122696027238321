// The serial driver on Linux: termios on the device's file descriptor.
//
// PosixCommDriver opens COM<n> through SerialPorts (the ports folder links and the
// kernel's serial devices). A PosixCommDevice is one open device; it keeps the
// promises of CommDriver.h, and in particular:
//
// Opening. O_RDWR|O_NOCTTY|O_NONBLOCK|O_CLOEXEC, then exclusive: TIOCEXCL keeps other
// users out, flock(LOCK_EX|LOCK_NB) keeps out root and this process's own second open
// (root ignores TIOCEXCL). The line goes raw at once (see PosixLineSettings.h); the
// state record starts as the line's settings.
//
// Input. One reader thread per device polls the descriptor and a wake-up eventfd, reads
// into a bounded queue (the SetupComm input size within 64 KiB to 256 KiB), decodes break and bad-byte
// markers (ParmrkDecoder) and collects line errors (TIOCGICOUNT where the device keeps
// counters). When the queue is full it stops reading, so the kernel's buffer and flow
// control hold the rest; a read that drains the queue resumes it. ClearError's input
// count is therefore exactly what a read returns now. Pending reads are served first,
// in the order they were started.
//
// Read time-outs. With ReadIntervalTimeout MAXDWORD: queued bytes complete a read at
// once (at most its length); with none queued the read completes when its length has
// arrived or the total time-out (multiplier * length + constant) passed, with what
// arrived; with a total time-out of 0 it completes at once, possibly with nothing.
// Other interval values: the read also completes when that many milliseconds pass
// between two bytes after the first.
//
// Events. Events are collected while nobody waits and reported by the next wait:
// EV_RXCHAR when bytes arrived since the last wait returned it, EV_BREAK for a break,
// EV_ERR for a line error. SetMask completes a wait in progress with mask 0 (true).
//
// Output. Write blocks the calling thread: it writes, then waits until the device has
// sent its output queue (so RTS switched after a write brackets the data on the wire),
// within WriteTotalTimeoutMultiplier * length + WriteTotalTimeoutConstant ms (0: no
// time-out; Done with the count accepted when it passes). With DTR/DSR flow control on
// a device with modem lines, output waits while DSR is low, within the same time-out.
//
// Device lost. A hang-up or I/O error marks the device gone: the current wait returns
// false, later waits fail at once, writes fail; bytes already queued can still be read
// (ClearError reports them), after that reads fail. Nothing spins.
//
// Threads: as CommDriver.h says. Close() from any thread wakes every blocked caller,
// joins the reader thread, drops exclusivity and closes the descriptor; destruction
// closes too.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/CommDriver.h"

class PosixCommDevice final : public CommDevice {
public:
    // Opens the character device at `path` exclusively. nullptr when it is missing, not
    // a terminal, in use, or its line cannot be set raw; `error` (when given) then holds
    // the errno of the step that failed (EWOULDBLOCK: another owner holds the lock).
    static std::shared_ptr<PosixCommDevice> Open(const std::string& path, int* error = nullptr);

    ~PosixCommDevice() override;
    PosixCommDevice(const PosixCommDevice&) = delete;
    PosixCommDevice& operator=(const PosixCommDevice&) = delete;

    void Close() override;
    bool SetupComm(uint32_t inQueue, uint32_t outQueue) override;
    bool Purge(uint32_t flags) override;
    bool GetState(CommDcb& dcb) override;
    bool SetState(const CommDcb& dcb) override;
    bool GetTimeouts(CommTimeouts& timeouts) override;
    bool SetTimeouts(const CommTimeouts& timeouts) override;
    bool SetMask(uint32_t mask) override;
    bool WaitEvent(uint32_t& mask) override;
    void CancelWait() override;
    bool ClearError(uint32_t& errors, uint32_t& inQueue) override;
    bool Escape(CommEscape function) override;
    IoResult Write(const uint8_t* data, std::size_t length) override;
    std::unique_ptr<CommPendingRead> StartRead(uint8_t* buffer, std::size_t length) override;

    struct Core;  // shared with the reader thread and pending reads

private:
    explicit PosixCommDevice(std::shared_ptr<Core> core);

    std::shared_ptr<Core> FCore;
    std::thread FReader;
    std::mutex FCloseLock;
};

class PosixCommDriver final : public CommDriver {
public:
    // COM<portNo> as SerialPorts::DevicePath resolves it (default roots).
    std::shared_ptr<CommDevice> Open(int portNo) override;
    // The same, and on failure why (see OpenFailure.h). A number below 1 is
    // NoPortChosen. A COM<n> with no device is NotPresent, naming the link's target
    // when a dangling link is left in the ports folder; a link left out of the list
    // because its target is there but no serial port is NotSerialPort. Failures are
    // logged to wirlex.platform.
    std::shared_ptr<CommDevice> OpenExplained(int portNo, OpenFailure& failure) override;
};
