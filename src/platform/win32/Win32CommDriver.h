// The serial driver on Windows: the system's communications API on \\.\COM<n>.
//
// The component's driver interface was shaped after this API, so the device is thin:
// the state record and the time-outs are the system's DCB and COMMTIMEOUTS byte for
// byte, SetupComm, PurgeComm, ClearCommError and EscapeCommFunction are called as they
// stand, and reads, writes and event waits are overlapped operations on one handle
// opened with FILE_FLAG_OVERLAPPED and share mode 0 (so the open is exclusive, as the
// system makes it). Line errors and breaks come as the system's driver reports them.
//
// Write waits on its operation's event together with the device's close event; when
// closed, it cancels its operation and waits for it to end, so its OVERLAPPED record
// never outlives the call. WaitEvent also wakes on the cancel event, but leaves the
// system's event wait running in a record of the device's own: the next WaitEvent
// takes it up, and Close ends it (mask 0, then the handle closed) before the record
// goes. So a cancel never depends on the driver cancelling an event wait, which Wine's
// does not do. A pending read keeps its record until it is over: its owner polls
// it, its destructor cancels it, and Close() cancels and finishes every read still
// pending before it closes the handle.
//
// Read time-outs are the system's: with ReadIntervalTimeout MAXDWORD queued bytes
// complete a read at once, and with none queued the read completes when its length has
// arrived or the total time-out passed. A read whose time-out passed with nothing is
// Done with 0 bytes, also where the system reports it as ERROR_TIMEOUT (Wine does).
//
// Threads: as CommDriver.h says. Close() from any thread wakes every blocked caller,
// waits until they have left the device and closes the handle; destruction closes too.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>
#include <windows.h>

#include "platform/CommDriver.h"

class Win32PendingRead;

class Win32CommDevice final : public CommDevice, public std::enable_shared_from_this<Win32CommDevice> {
public:
    // Opens \\.\COM<portNo> exclusively and overlapped. nullptr when the port is
    // missing, in use or refused; then `error`, when given, holds the system's code of
    // the step that failed (GetLastError()).
    static std::shared_ptr<Win32CommDevice> Open(int portNo, DWORD* error = nullptr);

    ~Win32CommDevice() override;
    Win32CommDevice(const Win32CommDevice&) = delete;
    Win32CommDevice& operator=(const Win32CommDevice&) = delete;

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

private:
    friend class Win32PendingRead;
    struct ReadState;

    explicit Win32CommDevice(HANDLE handle);

    // Runs `call` on the handle unless the device is closed (then false).
    template <typename Call>
    bool WithHandle(Call call);
    // Waits for a write started on the handle; false when the close event came first,
    // after the write was cancelled and had ended.
    bool AwaitOverlapped(OVERLAPPED& overlapped);
    void FinishRead(ReadState& read);
    void Unregister(const std::shared_ptr<ReadState>& read);

    HANDLE FHandle;
    HANDLE FClosedEvent;        // manual reset: set once by Close
    HANDLE FCancelWaitEvent;    // auto reset: consumed by the wait it ends
    HANDLE FWriteEvent;         // the transmit worker's operation (one Write at a time)
    HANDLE FWaitEvent;          // the receive worker's operation (one WaitEvent at a time)
    OVERLAPPED FWaitOverlapped{};  // the event wait's record, kept while the system holds it
    DWORD FWaitMask = 0;           // where the system puts the events of that wait
    bool FWaitPending = false;     // a system event wait is running (receive worker, or Close)
    std::atomic<bool> FClosed{false};
    std::shared_mutex FHandleLock;  // shared: a call uses the handle; unique: Close
    std::mutex FReadsLock;
    std::vector<std::shared_ptr<ReadState>> FReads;  // reads still pending
};

class Win32CommDriver final : public CommDriver {
public:
    std::shared_ptr<CommDevice> Open(int portNo) override;
    // The same, and on failure why (see OpenFailure.h): a number below 1 is
    // NoPortChosen, anything else the system's error code told apart. Failures are
    // logged to wirlex.platform.
    std::shared_ptr<CommDevice> OpenExplained(int portNo, OpenFailure& failure) override;
};
