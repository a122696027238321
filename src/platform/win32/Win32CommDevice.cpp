/*
 * Runs one COM port through overlapped Win32 calls on a single handle. Calls that use the handle
 * hold FHandleLock shared for as long as they run, blocked waits included. Close raises FClosed
 * and the close event first, then takes the lock exclusively, ends what the system still holds and
 * closes the handle. A read outlives the call that started it, so its record sits in a ReadState
 * shared by FReads and the Win32PendingRead. Where both locks are needed, FHandleLock is taken
 * before FReadsLock.
 */
#include "platform/win32/Win32CommDriver.h"

#include <algorithm>
#include <cstring>
#include <string>

// The state record and the time-outs are handed to the system as they are.
static_assert(sizeof(CommDcb) == sizeof(DCB));
static_assert(sizeof(CommTimeouts) == sizeof(COMMTIMEOUTS));
// Equal sizes do not prove equal layouts. XonChar comes after the flag bits and the limits, so a
// shift in those fields stops the build here.
static_assert(offsetof(CommDcb, XonChar) == offsetof(DCB, XonChar));

// The system keeps the address of Overlapped while a read runs, so the record lives on the heap
// and cannot be copied. Result means something only once Finished is true.
struct Win32CommDevice::ReadState {
    OVERLAPPED Overlapped{};
    bool Finished = false;
    IoResult Result;

    ReadState() { Overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~ReadState()
    {
        if (Overlapped.hEvent)
            CloseHandle(Overlapped.hEvent);
    }
    ReadState(const ReadState&) = delete;
    ReadState& operator=(const ReadState&) = delete;
};

namespace {

// How an overlapped read or write ended, from the system's answer.
IoResult Outcome(bool succeeded, DWORD error, DWORD count)
{
    if (succeeded)
        return {IoStatus::Done, count};
    switch (error) {
    case ERROR_TIMEOUT:  // Wine's answer to a read whose time-out passed: it is over, short
        return {IoStatus::Done, count};
    case ERROR_OPERATION_ABORTED:
        return {IoStatus::Aborted, count};
    default:
        return {IoStatus::Failed, count};
    }
}

DWORD EscapeCode(CommEscape function)
{
    switch (function) {
    case CommEscape::SetRts: return SETRTS;
    case CommEscape::ClrRts: return CLRRTS;
    case CommEscape::SetDtr: return SETDTR;
    case CommEscape::ClrDtr: return CLRDTR;
    }
    return 0;
}

// How long Close waits for the system to end a pending event wait after the handle is
// closed; it ends at once on Windows and within Wine's polling period on Wine.
constexpr DWORD kWaitEndLimitMs = 2000;

// Events start unsignalled. The result is null on failure, which Open checks after construction.
HANDLE NewEvent(bool manualReset)
{
    return CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr);
}

}  // namespace

// A read started by StartRead; polled from the user-interface thread.
class Win32PendingRead final : public CommPendingRead {
public:
    Win32PendingRead(std::shared_ptr<Win32CommDevice> device, std::shared_ptr<Win32CommDevice::ReadState> state)
        : FDevice(std::move(device)), FState(std::move(state))
    {
    }

    ~Win32PendingRead() override
    {
        // Holding the lock shared keeps Close from closing the handle during the cancel. If Close
        // came first, it has already set Finished and the handle is not touched again.
        std::shared_lock lock(FDevice->FHandleLock);
        if (FState->Finished)
            return;
        // The system may still write into the caller's buffer: stop it and wait.
        CancelIoEx(FDevice->FHandle, &FState->Overlapped);
        // Cancelling only asks for the end; FinishRead blocks until the system has let go of the
        // buffer and the record.
        FDevice->FinishRead(*FState);
        FDevice->Unregister(FState);
    }

    IoResult Poll() override
    {
        std::shared_lock lock(FDevice->FHandleLock);
        if (FState->Finished)
            return FState->Result;
        if (FDevice->FClosed)
            return {IoStatus::Pending, 0};  // Close is about to finish it
        // The last argument FALSE makes this a look without waiting, so the polling thread is not
        // held up by a running read.
        DWORD count = 0;
        const bool done = GetOverlappedResult(FDevice->FHandle, &FState->Overlapped, &count, FALSE);
        const DWORD error = done ? ERROR_SUCCESS : GetLastError();
        if (!done && error == ERROR_IO_INCOMPLETE)
            return {IoStatus::Pending, 0};
        // The result is stored so that later polls return it without asking the system again, even
        // after the handle is closed.
        FState->Finished = true;
        FState->Result = Outcome(done, error, count);
        FDevice->Unregister(FState);
        return FState->Result;
    }

private:
    std::shared_ptr<Win32CommDevice> FDevice;
    std::shared_ptr<Win32CommDevice::ReadState> FState;
};

std::shared_ptr<Win32CommDevice> Win32CommDevice::Open(int portNo, DWORD* error)
{
    DWORD ignored = ERROR_SUCCESS;
    DWORD& why = error ? *error : ignored;
    why = ERROR_SUCCESS;
    // The device prefix is needed for ports above COM9, whose plain names do not open; port 12
    // becomes \\.\COM12.
    const std::wstring name = L"\\\\.\\COM" + std::to_wstring(portNo);
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        why = GetLastError();
        return nullptr;
    }
    // From here the device owns the handle, so the early return below needs no CloseHandle of its
    // own.
    std::shared_ptr<Win32CommDevice> device(new Win32CommDevice(handle));
    if (!device->FClosedEvent || !device->FCancelWaitEvent || !device->FWriteEvent || !device->FWaitEvent) {
        // The code is read before the device is destroyed, since its clean-up calls could change
        // it. A code of 0 is replaced so that a null result does not come with ERROR_SUCCESS.
        why = GetLastError();
        if (why == ERROR_SUCCESS)
            why = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;  // the destructor closes the handle
    }
    return device;
}

Win32CommDevice::Win32CommDevice(HANDLE handle)
    : FHandle(handle),
      FClosedEvent(NewEvent(true)),
      FCancelWaitEvent(NewEvent(false)),
      FWriteEvent(NewEvent(true)),
      FWaitEvent(NewEvent(true))
{
}

Win32CommDevice::~Win32CommDevice()
{
    // Close must run before the events go: it signals FClosedEvent and may wait on FWaitEvent.
    Close();
    for (HANDLE event : {FClosedEvent, FCancelWaitEvent, FWriteEvent, FWaitEvent}) {
        if (event)
            CloseHandle(event);
    }
}

void Win32CommDevice::Close()
{
    // Flag and event come before the lock. A blocked Write or WaitEvent holds the lock shared
    // until the event wakes it, so locking first would deadlock; the flag turns away calls that
    // get the lock afterwards.
    FClosed = true;
    if (FClosedEvent)
        SetEvent(FClosedEvent);  // blocked callers cancel their operations and leave
    std::unique_lock lock(FHandleLock);
    // A repeated Close, such as the destructor's after an explicit one, ends here.
    if (FHandle == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::shared_ptr<ReadState>> reads;
    {
        std::lock_guard readsLock(FReadsLock);
        reads.swap(FReads);
    }
    for (const std::shared_ptr<ReadState>& read : reads) {
        CancelIoEx(FHandle, &read->Overlapped);
        FinishRead(*read);
        // A read cut off by closing counts as failed even if it completed just before the cancel;
        // the byte count from FinishRead stays.
        read->Result.Status = IoStatus::Failed;
    }
    if (FWaitPending) {
        // Setting the mask ends the event wait on Windows and on Wine (whose driver
        // does not end it on CancelIoEx); closing the handle ends it in any case.
        SetCommMask(FHandle, 0);
        CancelIoEx(FHandle, &FWaitOverlapped);
    }
    CloseHandle(FHandle);
    FHandle = INVALID_HANDLE_VALUE;
    if (FWaitPending) {
        // The system writes the wait's record when it ends it; keep the record until then.
        WaitForSingleObject(FWaitEvent, kWaitEndLimitMs);
        FWaitPending = false;
    }
}

template <typename Call>
bool Win32CommDevice::WithHandle(Call call)
{
    // The lock is held through the call, so the handle stays open until it returns. Calls share
    // the lock and can therefore run beside a blocked Write or WaitEvent.
    std::shared_lock lock(FHandleLock);
    if (FClosed)
        return false;
    return call(FHandle);
}

bool Win32CommDevice::SetupComm(uint32_t inQueue, uint32_t outQueue)
{
    return WithHandle([&](HANDLE h) { return ::SetupComm(h, inQueue, outQueue) != FALSE; });
}

bool Win32CommDevice::Purge(uint32_t flags)
{
    return WithHandle([&](HANDLE h) { return PurgeComm(h, flags) != FALSE; });
}

bool Win32CommDevice::GetState(CommDcb& dcb)
{
    return WithHandle([&](HANDLE h) {
        DCB state{};
        state.DCBlength = sizeof(DCB);
        if (!GetCommState(h, &state))
            return false;
        // The caller's record is written only on success; after a failure it keeps its old
        // contents.
        std::memcpy(static_cast<void*>(&dcb), &state, sizeof(DCB));
        return true;
    });
}

bool Win32CommDevice::SetState(const CommDcb& dcb)
{
    return WithHandle([&](HANDLE h) {
        DCB state{};
        std::memcpy(&state, &dcb, sizeof(DCB));
        // The length is set after the copy, so whatever the caller left in that field does not
        // matter.
        state.DCBlength = sizeof(DCB);
        return SetCommState(h, &state) != FALSE;
    });
}

bool Win32CommDevice::GetTimeouts(CommTimeouts& timeouts)
{
    return WithHandle([&](HANDLE h) {
        COMMTIMEOUTS system{};
        if (!GetCommTimeouts(h, &system))
            return false;
        std::memcpy(static_cast<void*>(&timeouts), &system, sizeof(system));
        return true;
    });
}

bool Win32CommDevice::SetTimeouts(const CommTimeouts& timeouts)
{
    return WithHandle([&](HANDLE h) {
        COMMTIMEOUTS system{};
        std::memcpy(&system, &timeouts, sizeof(system));
        return SetCommTimeouts(h, &system) != FALSE;
    });
}

bool Win32CommDevice::SetMask(uint32_t mask)
{
    return WithHandle([&](HANDLE h) { return SetCommMask(h, mask) != FALSE; });
}

bool Win32CommDevice::AwaitOverlapped(OVERLAPPED& overlapped)
{
    // When both events are set, the wait reports the lower index, so a write that finished as the
    // device closed still counts as finished.
    const HANDLE events[2] = {overlapped.hEvent, FClosedEvent};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0)
        return true;
    CancelIoEx(FHandle, &overlapped);
    DWORD transferred = 0;
    // This blocks until the cancelled write has ended, because the record lies on the stack of
    // Write.
    GetOverlappedResult(FHandle, &overlapped, &transferred, TRUE);
    return false;
}

bool Win32CommDevice::WaitEvent(uint32_t& mask)
{
    mask = 0;
    std::shared_lock lock(FHandleLock);
    // This test also consumes a cancel that came while no wait was running: CancelWait followed by
    // WaitEvent returns false at once, and the WaitEvent after that waits normally.
    if (FClosed || WaitForSingleObject(FCancelWaitEvent, 0) == WAIT_OBJECT_0)
        return false;
    // A wait left over from a cancelled call is still using the record and the mask, so they are
    // reset only when none is pending.
    if (!FWaitPending) {
        FWaitOverlapped = OVERLAPPED{};
        FWaitOverlapped.hEvent = FWaitEvent;
        ResetEvent(FWaitEvent);
        FWaitMask = 0;
        if (WaitCommEvent(FHandle, &FWaitMask, &FWaitOverlapped)) {
            mask = FWaitMask;
            return true;
        }
        if (GetLastError() != ERROR_IO_PENDING)
            return false;
        FWaitPending = true;
    }
    const HANDLE events[3] = {FWaitEvent, FClosedEvent, FCancelWaitEvent};
    // An event that has arrived wins over a cancel set at the same moment. The cancel then stays
    // set and ends the next WaitEvent instead.
    if (WaitForMultipleObjects(3, events, FALSE, INFINITE) != WAIT_OBJECT_0)
        return false;  // the system's wait goes on: the next WaitEvent takes it up, Close ends it
    FWaitPending = false;
    DWORD unused = 0;
    if (!GetOverlappedResult(FHandle, &FWaitOverlapped, &unused, FALSE))
        return false;
    mask = FWaitMask;
    return true;
}

void Win32CommDevice::CancelWait()
{
    // Needs no handle lock, as it touches only the event, which lives until the destructor.
    SetEvent(FCancelWaitEvent);
}

bool Win32CommDevice::ClearError(uint32_t& errors, uint32_t& inQueue)
{
    errors = 0;
    inQueue = 0;
    return WithHandle([&](HANDLE h) {
        DWORD word = 0;
        COMSTAT status{};
        if (!ClearCommError(h, &word, &status))
            return false;
        errors = word;
        inQueue = status.cbInQue;
        return true;
    });
}

bool Win32CommDevice::Escape(CommEscape function)
{
    return WithHandle([&](HANDLE h) { return EscapeCommFunction(h, EscapeCode(function)) != FALSE; });
}

IoResult Win32CommDevice::Write(const uint8_t* data, std::size_t length)
{
    std::shared_lock lock(FHandleLock);
    if (FClosed)
        return {IoStatus::Failed, 0};
    OVERLAPPED overlapped{};
    overlapped.hEvent = FWriteEvent;
    // Lengths beyond a DWORD are clamped rather than wrapped: 4,294,967,297 bytes would wrap to 1
    // but are asked for as 4,294,967,295. The returned count tells how much was written.
    const DWORD asked = DWORD(std::min<std::size_t>(length, MAXDWORD));
    DWORD written = 0;
    if (!WriteFile(FHandle, data, asked, nullptr, &overlapped)) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING)
            return Outcome(false, error, 0);
        if (!AwaitOverlapped(overlapped)) {
            // The cancelled write has already ended, so this only fetches how many bytes went out
            // before the close.
            GetOverlappedResult(FHandle, &overlapped, &written, FALSE);
            return {IoStatus::Failed, written};
        }
    }
    const bool done = GetOverlappedResult(FHandle, &overlapped, &written, FALSE);
    return Outcome(done, done ? ERROR_SUCCESS : GetLastError(), written);
}

// Returns null when the read could not be started. A read that completes at once comes back
// already finished, so callers poll both kinds alike. The buffer must stay valid until the read
// has finished or its object is destroyed.
std::unique_ptr<CommPendingRead> Win32CommDevice::StartRead(uint8_t* buffer, std::size_t length)
{
    auto state = std::make_shared<ReadState>();
    if (!state->Overlapped.hEvent)
        return nullptr;
    std::shared_lock lock(FHandleLock);
    if (FClosed)
        return nullptr;
    const DWORD asked = DWORD(std::min<std::size_t>(length, MAXDWORD));
    if (!ReadFile(FHandle, buffer, asked, nullptr, &state->Overlapped)) {
        const DWORD error = GetLastError();
        if (error == ERROR_IO_PENDING) {
            // Other threads may hold FHandleLock shared at the same time, so the list needs its
            // own mutex. Registering before that lock is released ensures Close finds the read.
            std::lock_guard readsLock(FReadsLock);
            FReads.push_back(state);
            return std::make_unique<Win32PendingRead>(shared_from_this(), state);
        }
        // A time-out is a finished read, so it goes on to collect its count below.
        if (error != ERROR_TIMEOUT)
            return nullptr;
    }
    DWORD count = 0;
    const bool done = GetOverlappedResult(FHandle, &state->Overlapped, &count, FALSE);
    state->Finished = true;
    state->Result = Outcome(done, done ? ERROR_SUCCESS : GetLastError(), count);
    return std::make_unique<Win32PendingRead>(shared_from_this(), state);
}

// The caller must hold FHandleLock with the handle still open. Blocks until the read is over, so a
// read that may not end by itself is cancelled first.
void Win32CommDevice::FinishRead(ReadState& read)
{
    DWORD count = 0;
    const bool done = GetOverlappedResult(FHandle, &read.Overlapped, &count, TRUE);
    read.Finished = true;
    read.Result = Outcome(done, done ? ERROR_SUCCESS : GetLastError(), count);
}

void Win32CommDevice::Unregister(const std::shared_ptr<ReadState>& read)
{
    std::lock_guard lock(FReadsLock);
    // Entries are compared by pointer; a read that is not in the list leaves it unchanged.
    FReads.erase(std::remove(FReads.begin(), FReads.end(), read), FReads.end());
}
