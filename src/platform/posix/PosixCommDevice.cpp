/*
 * Drives a serial line or pty through one reader thread and the callers' own threads, which share
 * a Core. The reader polls the device, decodes the marked input and hands bytes first to pending
 * reads, then to a bounded queue; writes run on the calling thread and wait in poll. Core's mutex
 * guards the shared state, and two eventfds break the polls that a condition variable cannot
 * reach. Closing first refuses new users and wakes the waiting ones, then waits for them to leave
 * and joins the reader, and closes the descriptors last.
 */
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/ParmrkDecoder.h"
#include "platform/QueuedInput.h"
#include "platform/posix/LinuxTermios.h"
#include "platform/posix/PosixCommDriver.h"
#include "platform/posix/PosixErrno.h"
#include "platform/posix/PosixLineSettings.h"

using queued_input::ByteQueue;
using queued_input::Clock;
using queued_input::Deadline;
using queued_input::TotalDeadline;

namespace {

// Also the limit in force until SetupComm is called.
constexpr std::size_t MinimumQueueLimit = 64 * 1024;
// Queue sizes are advice to a driver. A size near the integer limit (or a negative one
// read as unsigned) would let the queue take gigabytes, all handed over by one read;
// beyond this the kernel's buffer and flow control hold the rest, as they do whenever
// the queue is full.
constexpr std::size_t MaximumQueueLimit = 256 * 1024;
// The most that one read takes, and so the longest stretch of input handled under a single lock.
constexpr std::size_t ReadChunk = 4096;
// DSR is looked at this often while output is on hold, so a write resumes up to about 10 ms after
// the line rises.
constexpr int DsrCheckMs = 10;
// Upper bound of one nap in DrainOutput, so that output which leaves sooner than estimated, for
// instance after a flush, is noticed soon.
constexpr int DrainCheckMaxMs = 50;

// Adds one to the eventfd's count, which stays readable until drained. A signal sent before the
// other side polls is therefore kept.
void Signal(int eventFd)
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(eventFd, &one, sizeof one);
}

// Takes the whole count at once, so several signals end as one wake-up. The eventfds are
// non-blocking: with nothing to take the read simply fails.
void Drain(int eventFd)
{
    uint64_t value = 0;
    [[maybe_unused]] const ssize_t got = ::read(eventFd, &value, sizeof value);
}

// Milliseconds until `deadline`, rounded up so that a poll that long reaches it; -1
// (wait without end) when there is none.
int MillisecondsUntil(const Deadline& deadline)
{
    if (!deadline)
        return -1;
    const auto left = *deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    // With 0.2 ms left this gives 1; rounding down would give 0 and make the callers spin until
    // the deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // A day is 86,400,000 ms and fits an int. WaitOutput checks the clock after a timeout and
    // polls again, so the cap does not shorten a longer deadline.
    return static_cast<int>(std::min<int64_t>(ms, 24 * 3600 * 1000));
}

// Extracts a bit field: flags 0x25 with mask 0x30 and shift 4 give 2.
uint32_t ControlValue(uint32_t flags, uint32_t mask, uint32_t shift) { return (flags & mask) >> shift; }

}  // namespace

using PosixPendingRead = queued_input::PendingReadOn<PosixCommDevice::Core>;

// Held by shared_ptr and also handed to each pending read, so it can outlive the device object.
// Its member functions take Mutex themselves only where they do I/O or wait; Deliver,
// CollectLineErrors, MarkGone, TakeQueued expect the caller to hold it if the reader is running.
struct PosixCommDevice::Core {
    // Fixed from open to close; the descriptors are closed only after every user left.
    int Fd = -1;
    int WakeFd = -1;     // wakes the reader thread
    int TxAbortFd = -1;  // wakes a blocked Write
    // False on devices without modem lines, such as ptys; DSR flow control and the DTR and RTS
    // switches are then skipped.
    bool HasModemLines = false;
    bool HasCounters = false;
    LineCounters Counters;  // reader thread only: the last counts seen

    std::mutex Mutex;
    // Signalled for new input, errors, hang-up and close, and when the last descriptor user leaves
    // after a close. Waiters must test their own condition again after each wake-up.
    std::condition_variable Changed;

    // Everything below is guarded by Mutex.
    bool Closed = false;
    // The device hung up or failed. It is never reset: bytes already queued can still be read, but
    // writes fail.
    bool Gone = false;
    // Calls now using the descriptors outside the lock, counted by FdUse. Close waits for zero.
    int FdUsers = 0;
    CommDcb Dcb;
    CommTimeouts Timeouts;
    std::size_t QueueLimit = MinimumQueueLimit;
    // True while the reader polls without asking for input because the queue is full. Whoever
    // makes room clears it and signals WakeFd; otherwise the reader would sleep on while the
    // kernel holds bytes.
    bool ReaderPaused = false;
    ByteQueue Input;
    // Keeps its state from one read to the next, since a marker sequence can be split between two
    // reads.
    ParmrkDecoder Decoder;
    // Not owned: StartRead gives the objects to its caller, and the list holds those still waiting
    // for bytes.
    std::vector<PosixPendingRead*> Reads;  // oldest first
    uint32_t Mask = 0;
    uint32_t PendingEvents = 0;
    uint64_t MaskGeneration = 0;
    bool CancelRequested = false;
    uint32_t Errors = 0;
    // A count, not a flag: each Write compares it with the value it started from, so a purge stops
    // the writes under way and leaves later ones alone.
    uint64_t TxAbortGeneration = 0;

    void ReaderLoop();
    void ReadInput(std::vector<uint8_t>& raw, std::vector<uint8_t>& decoded);
    uint32_t CollectLineErrors(const ParmrkEvents& events, bool& sawBreak);
    void Deliver(const std::vector<uint8_t>& decoded, uint32_t errors, bool sawBreak);
    void MarkGone();
    std::size_t TakeQueued(uint8_t* out, std::size_t length);
    void ApplyModemLines(const CommDcb& dcb);

    // Elapsed means that capMs ran out before the deadline, which tells a periodic check to look
    // again. Woken says only that TxAbortFd was signalled; WriteStopped then finds out whether
    // this write has to end.
    enum class WaitOutcome { DeviceReady, Woken, Elapsed, DeadlinePassed, Hangup };
    WaitOutcome WaitOutput(short deviceEvents, const Deadline& deadline, int capMs);
    std::optional<IoResult> WriteStopped(uint64_t generation, std::size_t done);
    IoResult Write(const uint8_t* data, std::size_t length);
    std::optional<IoResult> WaitForDsr(const Deadline& deadline, uint64_t generation, std::size_t done);
    IoResult DrainOutput(const Deadline& deadline, uint64_t generation, std::size_t done, uint32_t rate);
};

namespace {

// Keeps the descriptor open while a call uses it outside the lock.
class FdUse {
public:
    // Closed is tested and the user counted under one lock, so Close either sees this user or has
    // already turned it away.
    explicit FdUse(PosixCommDevice::Core& core) : FCore(core)
    {
        std::lock_guard lock(core.Mutex);
        FOk = !core.Closed;
        if (FOk)
            ++core.FdUsers;
    }
    ~FdUse()
    {
        if (!FOk)
            return;
        std::lock_guard lock(FCore.Mutex);
        // Only Close waits for the count, and it sets Closed before waiting, so other calls need
        // no notification.
        if (--FCore.FdUsers == 0 && FCore.Closed)
            FCore.Changed.notify_all();
    }
    // A copy would lower the count twice and let Close go on while a call still uses the
    // descriptor.
    FdUse(const FdUse&) = delete;
    FdUse& operator=(const FdUse&) = delete;
    explicit operator bool() const { return FOk; }

private:
    PosixCommDevice::Core& FCore;
    bool FOk = false;
};

}  // namespace

// ---- Reader thread -----------------------------------------------------------------

void PosixCommDevice::Core::ReaderLoop()
{
    // Both buffers are reused for each read, so steady input needs no allocation as long as
    // decoding yields no more than a chunk.
    std::vector<uint8_t> raw(ReadChunk);
    std::vector<uint8_t> decoded;
    decoded.reserve(ReadChunk);
    for (;;) {
        bool watchDevice = false;
        bool wantInput = false;
        {
            std::lock_guard lock(Mutex);
            if (Closed)
                return;
            // After a hang-up the descriptor would report POLLHUP on every poll and the loop would
            // spin. Only WakeFd is watched then, until Close ends the thread.
            watchDevice = !Gone;
            wantInput = Input.Size() < QueueLimit;
            // Set under the same lock as the size check. Room made after this point is followed by
            // a signal, which the poll below sees even if it has not started yet.
            ReaderPaused = watchDevice && !wantInput;
        }
        // A full queue leaves the bytes to the kernel (and its flow control): the device
        // is then watched only for hang-ups, which poll reports whatever we ask for.
        pollfd fds[2] = {{WakeFd, POLLIN, 0}, {watchDevice ? Fd : -1, short(wantInput ? POLLIN : 0), 0}};
        if (poll(fds, 2, -1) < 0) {
            if (ClassifyErrno(errno) != ErrnoOutcome::Interrupted) {
                std::lock_guard lock(Mutex);
                MarkGone();
            }
            continue;
        }
        if (fds[0].revents & POLLIN)
            Drain(WakeFd);
        const short device = fds[1].revents;
        // Input goes before the hang-up test because both can be reported together; the last bytes
        // are read first, and a later round marks the device gone.
        if (device & POLLIN) {
            ReadInput(raw, decoded);
        } else if (device & (POLLHUP | POLLERR | POLLNVAL)) {
            std::lock_guard lock(Mutex);
            MarkGone();
        }
    }
}

// The read happens under the lock (it never blocks: O_NONBLOCK), so a purge can never
// fall between taking bytes from the kernel and queueing them.
void PosixCommDevice::Core::ReadInput(std::vector<uint8_t>& raw, std::vector<uint8_t>& decoded)
{
    std::lock_guard lock(Mutex);
    // Checked again because the lock was free since the poll: the device may have been closed in
    // between, or the queue limit lowered.
    if (Closed || Gone || Input.Size() >= QueueLimit)
        return;
    // Never reads more than fits: with a limit of 65536 and 65000 bytes queued, 536 are asked for
    // and the rest stays in the kernel.
    const std::size_t room = std::min(raw.size(), QueueLimit - Input.Size());
    const ssize_t got = ::read(Fd, raw.data(), room);
    if (got == 0) {
        MarkGone();  // end of file on a terminal: hung up
        return;
    }
    if (got < 0) {
        const ErrnoOutcome outcome = ClassifyErrno(errno);
        // Interrupted and WouldBlock leave nothing lost, and the next poll decides. Other errors
        // count as the loss of the device.
        if (outcome != ErrnoOutcome::Interrupted && outcome != ErrnoOutcome::WouldBlock)
            MarkGone();
        return;
    }
    decoded.clear();
    const ParmrkEvents events = Decoder.Decode(raw.data(), static_cast<std::size_t>(got), decoded);
    bool sawBreak = false;
    const uint32_t errors = CollectLineErrors(events, sawBreak);
    Deliver(decoded, errors, sawBreak);
}

// Counters tell frame, parity and overrun errors apart; without them the markers in the
// stream are all there is (and overruns go unseen).
uint32_t PosixCommDevice::Core::CollectLineErrors(const ParmrkEvents& events, bool& sawBreak)
{
    uint32_t errors = 0;
    LineCounters now;
    // Should reading the counters fail this time, the markers serve as the fallback.
    if (HasCounters && ReadLineCounters(Fd, now)) {
        // Compared for difference, not for greater, so a counter that wraps around still shows as
        // changed. The first comparison is against the counts Open read, which keeps older errors
        // out.
        if (now.Frame != Counters.Frame)
            errors |= CE_FRAME;
        if (now.Parity != Counters.Parity)
            errors |= CE_RXPARITY;
        if (now.Overrun != Counters.Overrun || now.BufferOverrun != Counters.BufferOverrun)
            errors |= CE_OVERRUN;
        sawBreak = now.Break != Counters.Break || events.Breaks > 0;
        Counters = now;
        return errors;
    }
    // A marker says only that a byte was bad, not why. With parity enabled it is taken for a
    // parity error, without parity it can only be a framing error.
    if (events.BadBytes > 0)
        errors |= Dcb.Parity != NOPARITY ? CE_RXPARITY : CE_FRAME;
    sawBreak = events.Breaks > 0;
    return errors;
}

// Runs under Mutex. Bytes go to the pending reads before the queue, which keeps them in arrival
// order: with 10 bytes and reads that accept 4 and 3, the last 3 are queued.
void PosixCommDevice::Core::Deliver(const std::vector<uint8_t>& decoded, uint32_t errors, bool sawBreak)
{
    const auto now = Clock::now();
    const uint8_t* data = decoded.data();
    std::size_t left = decoded.size();
    // Pending reads first, oldest first, as a driver completes queued read requests.
    for (auto it = Reads.begin(); it != Reads.end() && left > 0;) {
        const std::size_t taken = (*it)->Accept(data, left, now);
        data += taken;
        left -= taken;
        if ((*it)->Over())
            it = Reads.erase(it);
        else
            ++it;
    }
    if (left > 0)
        Input.Append(data, left);
    if (Input.Size() > QueueLimit)
        errors |= CE_RXOVER;  // cannot happen: reads never ask for more than the room left

    // Set even when pending reads took all the bytes: the event reports arrival, not what is left
    // in the queue.
    if (!decoded.empty())
        PendingEvents |= EV_RXCHAR;
    if (sawBreak) {
        errors |= CE_BREAK;
        PendingEvents |= EV_BREAK;
    }
    if (errors & (CE_OVERRUN | CE_RXPARITY | CE_FRAME | CE_RXOVER))
        PendingEvents |= EV_ERR;
    // Accumulates until the errors are taken through ClearError, so one that occurs between two
    // calls is not overwritten by a later read.
    Errors |= errors;
    // A break needs no test of its own, since it has put CE_BREAK into errors.
    if (!decoded.empty() || errors != 0)
        Changed.notify_all();
}

// Needs Mutex held. The notification lets waiters see the loss instead of waiting for input that
// will not come.
void PosixCommDevice::Core::MarkGone()
{
    Gone = true;
    Changed.notify_all();
}

// Needs Mutex held. Taking bytes is what makes room, so a paused reader is restarted from here;
// clearing the flag keeps further calls from signalling again.
std::size_t PosixCommDevice::Core::TakeQueued(uint8_t* out, std::size_t length)
{
    const std::size_t count = Input.Take(out, length);
    if (ReaderPaused && Input.Size() < QueueLimit) {
        ReaderPaused = false;
        Signal(WakeFd);
    }
    return count;
}

// ---- Output ------------------------------------------------------------------------

PosixCommDevice::Core::WaitOutcome PosixCommDevice::Core::WaitOutput(short deviceEvents, const Deadline& deadline,
                                                                     int capMs)
{
    // Waits for the device, an abort signal, the deadline or capMs, whichever comes first.
    // deviceEvents 0 leaves the device out of the poll, and a negative capMs means no cap.
    for (;;) {
        int timeout = MillisecondsUntil(deadline);
        if (capMs >= 0 && (timeout < 0 || capMs < timeout))
            timeout = capMs;
        pollfd fds[2] = {{TxAbortFd, POLLIN, 0}, {deviceEvents ? Fd : -1, deviceEvents, 0}};
        if (poll(fds, 2, timeout) < 0) {
            if (ClassifyErrno(errno) == ErrnoOutcome::Interrupted)
                continue;
            return WaitOutcome::Hangup;
        }
        // The abort signal is tested before the device, so a purge or close is noticed even while
        // the device keeps accepting output.
        if (fds[0].revents & POLLIN) {
            Drain(TxAbortFd);
            return WaitOutcome::Woken;
        }
        if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))
            return WaitOutcome::Hangup;
        if (fds[1].revents)
            return WaitOutcome::DeviceReady;
        // Tested before the cap: a nap that ends at the deadline must count as the deadline, or
        // the caller would start another round.
        if (deadline && Clock::now() >= *deadline)
            return WaitOutcome::DeadlinePassed;
        if (capMs >= 0)
            return WaitOutcome::Elapsed;
    }
}

// Tells a real abort from a stale or unrelated signal; nullopt means carry on. `done` goes into
// the result so that the caller learns how much was written before the stop.
std::optional<IoResult> PosixCommDevice::Core::WriteStopped(uint64_t generation, std::size_t done)
{
    std::lock_guard lock(Mutex);
    if (Closed || Gone)
        return IoResult{IoStatus::Failed, done};
    if (generation != TxAbortGeneration)
        return IoResult{IoStatus::Aborted, done};
    return std::nullopt;
}

// Returns after the bytes have left the device, not when the kernel took them. A timeout is not a
// failure: it gives Done with the count so far, as a COM write does.
IoResult PosixCommDevice::Core::Write(const uint8_t* data, std::size_t length)
{
    FdUse use(*this);
    if (!use)
        return {IoStatus::Failed, 0};
    // Drain before taking the generation: a purge after this point both changes the
    // generation and wakes the poll below.
    Drain(TxAbortFd);
    uint64_t generation = 0;
    Deadline deadline;
    bool dsrFlow = false;
    uint32_t rate = 0;
    {
        std::lock_guard lock(Mutex);
        if (Closed || Gone)
            return {IoStatus::Failed, 0};
        generation = TxAbortGeneration;
        // One deadline covers the DSR holds, the writing and the final drain together.
        deadline = TotalDeadline(Timeouts.WriteTotalTimeoutMultiplier, Timeouts.WriteTotalTimeoutConstant, length,
                                 Clock::now());
        // Settings are copied once, so a SetState during this write takes effect for the next one.
        dsrFlow = HasModemLines && (Dcb.Flags & DcbOutxDsrFlow);
        rate = Dcb.BaudRate;
    }

    std::size_t done = 0;
    while (done < length) {
        // Asked before each chunk, because the device can lower DSR between two of them.
        if (dsrFlow) {
            if (auto stopped = WaitForDsr(deadline, generation, done))
                return *stopped;
        }
        // The descriptor is non-blocking, so this may take only part of the data; the loop goes on
        // from data + done.
        const ssize_t written = ::write(Fd, data + done, length - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0) {
            const ErrnoOutcome outcome = ClassifyErrno(errno);
            if (outcome == ErrnoOutcome::Interrupted)
                continue;
            if (outcome != ErrnoOutcome::WouldBlock) {
                if (outcome == ErrnoOutcome::DeviceGone) {
                    std::lock_guard lock(Mutex);
                    MarkGone();
                }
                return {IoStatus::Failed, done};
            }
        }
        // Reached when the kernel's buffer is full, or when write took nothing without an error.
        switch (WaitOutput(POLLOUT, deadline, -1)) {
        case WaitOutcome::DeadlinePassed:
            return {IoStatus::Done, done};
        case WaitOutcome::Hangup: {
            std::lock_guard lock(Mutex);
            MarkGone();
            return {IoStatus::Failed, done};
        }
        case WaitOutcome::Woken:
            // A signal from before this write's generation was read changes nothing, and the loop
            // simply tries again.
            if (auto stopped = WriteStopped(generation, done))
                return *stopped;
            break;
        default:
            break;
        }
    }
    return DrainOutput(deadline, generation, done, rate);
}

// Output on hold while the device keeps DSR low (DTR/DSR flow control). Nothing signals
// a DSR change that a poll could wait for, so the line is looked at every few ms.
std::optional<IoResult> PosixCommDevice::Core::WaitForDsr(const Deadline& deadline, uint64_t generation,
                                                          std::size_t done)
{
    for (;;) {
        int lines = 0;
        // If the lines cannot be read, output goes ahead, and the write itself reports a lost
        // device.
        if (ioctl(Fd, TIOCMGET, &lines) != 0 || (lines & TIOCM_DSR))
            return std::nullopt;
        // With no device events the wait ends only through the abort signal, the 10 ms cap or the
        // deadline.
        switch (WaitOutput(0, deadline, DsrCheckMs)) {
        case WaitOutcome::DeadlinePassed:
            return IoResult{IoStatus::Done, done};
        case WaitOutcome::Woken:
            if (auto stopped = WriteStopped(generation, done))
                return stopped;
            break;
        default:
            break;
        }
    }
}

// A write is complete when the device has sent it, not when the kernel took it:
// whoever switches RTS after a write relies on that. Ptys report an empty queue.
IoResult PosixCommDevice::Core::DrainOutput(const Deadline& deadline, uint64_t generation, std::size_t done,
                                            uint32_t rate)
{
    for (;;) {
        int queued = 0;
        // A device that cannot report its queue counts as drained; waiting on it would have no end
        // condition.
        if (ioctl(Fd, TIOCOUTQ, &queued) != 0 || queued <= 0)
            return {IoStatus::Done, done};
        // Ten bits per byte on the line, in milliseconds, plus one against rounding down. 32 bytes
        // at 115200 give 3 ms; 96 bytes at 9600 give 101 ms, which the cap cuts to 50. The lower
        // bound of 1 avoids a division by zero.
        const uint64_t sendMs = uint64_t(queued) * 10 * 1000 / std::max<uint32_t>(rate, 1) + 1;
        const int napMs = static_cast<int>(std::min<uint64_t>(sendMs, DrainCheckMaxMs));
        switch (WaitOutput(0, deadline, napMs)) {
        case WaitOutcome::DeadlinePassed:
            // The time ran out with bytes still in the kernel. They count as written, because the
            // kernel has them and will go on sending.
            return {IoStatus::Done, done};
        case WaitOutcome::Woken:
            if (auto stopped = WriteStopped(generation, done))
                return *stopped;
            break;
        default:
            break;
        }
    }
}

// Anything but DISABLE raises the line, the handshake modes included. DTR enabled and RTS disabled
// give raise = TIOCM_DTR and drop = TIOCM_RTS.
void PosixCommDevice::Core::ApplyModemLines(const CommDcb& dcb)
{
    if (!HasModemLines)
        return;
    int raise = 0;
    int drop = 0;
    const uint32_t dtr = ControlValue(dcb.Flags, DcbDtrControlMask, DcbDtrControlShift);
    (dtr == DTR_CONTROL_DISABLE ? drop : raise) |= TIOCM_DTR;
    const uint32_t rts = ControlValue(dcb.Flags, DcbRtsControlMask, DcbRtsControlShift);
    (rts == RTS_CONTROL_DISABLE ? drop : raise) |= TIOCM_RTS;
    // TIOCMBIS and TIOCMBIC touch only the bits given, so a line that stays up is not dropped for
    // a moment.
    ioctl(Fd, TIOCMBIS, &raise);
    ioctl(Fd, TIOCMBIC, &drop);
}

// ---- The device ----------------------------------------------------------------------

std::shared_ptr<PosixCommDevice> PosixCommDevice::Open(const std::string& path, int* error)
{
    int ignored = 0;
    int& why = error ? *error : ignored;
    why = 0;
    // O_NONBLOCK also keeps open from waiting for carrier on a modem line, and O_NOCTTY keeps the
    // terminal from becoming the process's controlling one.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = errno;
        return nullptr;
    }
    // The errno of the step that failed, kept across the cleanup's own calls.
    auto fail = [fd, &why](bool exclusive) -> std::shared_ptr<PosixCommDevice> {
        why = errno != 0 ? errno : EIO;
        // The exclusive mark belongs to the terminal, not to this descriptor, so it has to be
        // removed before the close.
        if (exclusive)
            ioctl(fd, TIOCNXCL);
        ::close(fd);
        return nullptr;
    };
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return fail(false);
    // flock works on regular files too, so the type is checked before anything is locked or set.
    if (!S_ISCHR(info.st_mode)) {
        errno = ENOTTY;
        return fail(false);
    }
    // The lock first: should another owner hold the device, its TIOCEXCL stays untouched.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(false);
    // flock binds only programs that ask for it; TIOCEXCL makes further opens fail for ordinary
    // ones that do not.
    if (ioctl(fd, TIOCEXCL) != 0)
        return fail(false);

    LineTermios line;
    if (!ReadLineTermios(fd, line))
        return fail(true);
    MakeRawLine(line);
    // Read back after writing, so that the first Dcb describes what the driver really set.
    if (!WriteLineTermios(fd, line) || !ReadLineTermios(fd, line))
        return fail(true);

    auto core = std::make_shared<Core>();
    core->Fd = fd;
    int lines = 0;
    core->HasModemLines = ioctl(fd, TIOCMGET, &lines) == 0;
    // Also stores the starting counts against which the reader compares.
    core->HasCounters = ReadLineCounters(fd, core->Counters);
    core->Dcb = DcbFromLine(line);
    core->WakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    core->TxAbortFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (core->WakeFd < 0 || core->TxAbortFd < 0) {
        if (core->WakeFd >= 0)
            ::close(core->WakeFd);
        if (core->TxAbortFd >= 0)
            ::close(core->TxAbortFd);
        return fail(true);
    }
    // From here on the device owns the descriptors, so the error path must no longer call fail(),
    // which would close fd a second time.
    std::shared_ptr<PosixCommDevice> device(new PosixCommDevice(core));
    try {
        // The raw pointer is enough: Close joins the thread, and the destructor calls Close while
        // FCore still holds the Core.
        device->FReader = std::thread([raw = core.get()] { raw->ReaderLoop(); });
    } catch (const std::system_error&) {
        return nullptr;  // the destructor closes everything
    }
    pthread_setname_np(device->FReader.native_handle(), "wirlex-rx");
    return device;
}

PosixCommDevice::PosixCommDevice(std::shared_ptr<Core> core) : FCore(std::move(core)) {}

PosixCommDevice::~PosixCommDevice()
{
    Close();
}

// Can be called repeatedly and from several threads: FCloseLock lets one through at a time, and
// later calls find Fd at -1. It returns when no thread uses the descriptors any more.
void PosixCommDevice::Close()
{
    std::lock_guard closing(FCloseLock);
    Core& core = *FCore;
    {
        std::unique_lock lock(core.Mutex);
        if (core.Fd < 0)
            return;
        // Has to come before the signals and the wait: from here FdUse turns new calls away, so
        // the user count can only fall.
        core.Closed = true;
        for (PosixPendingRead* read : core.Reads)
            read->SetFailed();
        core.Reads.clear();
        core.Changed.notify_all();
    }
    // Wakes the reader out of its endless poll and a blocked Write out of WaitOutput; the
    // notification above reaches only waiters on Changed.
    Signal(core.WakeFd);
    Signal(core.TxAbortFd);
    {
        std::unique_lock lock(core.Mutex);
        // Closing earlier would let the system give the same descriptor number to another file
        // while a call still uses it.
        core.Changed.wait(lock, [&] { return core.FdUsers == 0; });
    }
    if (FReader.joinable())
        FReader.join();
    ioctl(core.Fd, TIOCNXCL);
    ::close(core.Fd);  // also releases the flock
    ::close(core.WakeFd);
    ::close(core.TxAbortFd);
    std::lock_guard lock(core.Mutex);
    core.Fd = core.WakeFd = core.TxAbortFd = -1;
}

bool PosixCommDevice::SetupComm(uint32_t inQueue, uint32_t /*outQueue: the kernel sizes its own*/)
{
    std::lock_guard lock(FCore->Mutex);
    if (FCore->Closed || FCore->Gone)
        return false;
    // 1024 becomes 65536, 100000 stays, and a million becomes 262144. Lowering the limit drops
    // nothing: the reader just pauses until the queue has shrunk below it.
    FCore->QueueLimit = std::clamp<std::size_t>(inQueue, MinimumQueueLimit, MaximumQueueLimit);
    if (FCore->ReaderPaused && FCore->Input.Size() < FCore->QueueLimit) {
        FCore->ReaderPaused = false;
        Signal(FCore->WakeFd);
    }
    return true;
}

bool PosixCommDevice::Purge(uint32_t flags)
{
    Core& core = *FCore;
    FdUse use(core);
    if (!use)
        return false;
    if (flags & PURGE_TXABORT) {
        {
            std::lock_guard lock(core.Mutex);
            // Changed before the signal, so that a Write woken by it already finds the new
            // generation and ends as Aborted.
            ++core.TxAbortGeneration;
        }
        Signal(core.TxAbortFd);
    }
    if (flags & PURGE_TXCLEAR)
        tcflush(core.Fd, TCOFLUSH);
    std::lock_guard lock(core.Mutex);
    if (flags & PURGE_RXABORT) {
        // Each read is ended before it leaves the list; Deliver can no longer reach it afterwards.
        for (PosixPendingRead* read : core.Reads)
            read->Abort();
        core.Reads.clear();
    }
    if (flags & PURGE_RXCLEAR) {
        // The kernel's buffer and the queue are emptied under one lock, which ReadInput needs too,
        // so no old byte slips through between the two.
        tcflush(core.Fd, TCIFLUSH);
        core.Input.Clear();
        // The rest of a half-decoded marker may have just been flushed; the old state would
        // misread the next bytes.
        core.Decoder.Reset();
        // No size check is needed here: the queue is empty and the limit is at least 64 KiB.
        if (core.ReaderPaused) {
            core.ReaderPaused = false;
            Signal(core.WakeFd);
        }
    }
    return !core.Gone;
}

bool PosixCommDevice::GetState(CommDcb& dcb)
{
    std::lock_guard lock(FCore->Mutex);
    if (FCore->Closed)
        return false;
    dcb = FCore->Dcb;
    return true;
}

// All or nothing for the line settings: if the rate is not taken, the old ones are written back
// and Dcb stays unchanged. The ioctls run outside Mutex, with FdUse keeping the descriptor open.
bool PosixCommDevice::SetState(const CommDcb& dcb)
{
    Core& core = *FCore;
    FdUse use(core);
    if (!use || !DcbExpressible(dcb))
        return false;
    LineTermios before;
    if (!ReadLineTermios(core.Fd, before))
        return false;
    // Starts from the current state, so whatever ApplyDcbToLine does not set keeps its value.
    LineTermios wanted = before;
    ApplyDcbToLine(dcb, wanted);
    if (!WriteLineTermios(core.Fd, wanted))
        return false;
    // Drivers take rates they cannot make and quietly set another: read it back.
    LineTermios actual;
    if (!ReadLineTermios(core.Fd, actual) || !RateTaken(dcb.BaudRate, LineRate(actual))) {
        WriteLineTermios(core.Fd, before);
        return false;
    }
    core.ApplyModemLines(dcb);
    std::lock_guard lock(core.Mutex);
    // Stored last, so GetState returns these settings only after the device took them.
    core.Dcb = dcb;
    return true;
}

bool PosixCommDevice::GetTimeouts(CommTimeouts& timeouts)
{
    std::lock_guard lock(FCore->Mutex);
    if (FCore->Closed)
        return false;
    timeouts = FCore->Timeouts;
    return true;
}

bool PosixCommDevice::SetTimeouts(const CommTimeouts& timeouts)
{
    std::lock_guard lock(FCore->Mutex);
    if (FCore->Closed)
        return false;
    FCore->Timeouts = timeouts;
    return true;
}

bool PosixCommDevice::SetMask(uint32_t mask) { return queued_input::SetEventMask(*FCore, mask); }

bool PosixCommDevice::WaitEvent(uint32_t& mask) { return queued_input::WaitForEvent(*FCore, mask); }

void PosixCommDevice::CancelWait() { queued_input::CancelEventWait(*FCore); }

bool PosixCommDevice::ClearError(uint32_t& errors, uint32_t& inQueue)
{
    return queued_input::TakeErrors(*FCore, errors, inQueue);
}

// Switches a line by hand, independent of the stored Dcb, which is not changed.
bool PosixCommDevice::Escape(CommEscape function)
{
    Core& core = *FCore;
    FdUse use(core);
    if (!use)
        return false;
    if (!core.HasModemLines)
        return true;  // nothing to switch (a pty)
    int bits = 0;
    unsigned long request = TIOCMBIS;
    switch (function) {
    case CommEscape::SetRts: bits = TIOCM_RTS; break;
    case CommEscape::ClrRts: bits = TIOCM_RTS; request = TIOCMBIC; break;
    case CommEscape::SetDtr: bits = TIOCM_DTR; break;
    case CommEscape::ClrDtr: bits = TIOCM_DTR; request = TIOCMBIC; break;
    }
    if (ioctl(core.Fd, request, &bits) == 0)
        return true;
    // A driver that lacks the request counts as success, like a device without modem lines; other
    // errors are reported.
    return ClassifyErrno(errno) == ErrnoOutcome::NotSupported;
}

IoResult PosixCommDevice::Write(const uint8_t* data, std::size_t length)
{
    return FCore->Write(data, length);
}

// The caller owns the result and must keep the buffer valid while the read is pending, since the
// reader thread writes into it. Null means that the device is closed, or gone with nothing left to
// read.
std::unique_ptr<CommPendingRead> PosixCommDevice::StartRead(uint8_t* buffer, std::size_t length)
{
    Core& core = *FCore;
    // Built before the lock is taken, so an early return destroys it after the lock is released.
    auto read = std::make_unique<PosixPendingRead>(FCore, buffer, length);
    std::lock_guard lock(core.Mutex);
    if (core.Closed || (core.Gone && core.Input.Empty()))
        return nullptr;
    // Begin and the entry into the list happen under one lock; bytes arriving between them would
    // otherwise go to the queue and miss this read. A read already finished by Begin is not
    // listed.
    if (!read->Begin(core.Timeouts)) {
        if (core.Gone && !read->HasBytes())
            return nullptr;
        core.Reads.push_back(read.get());
    }
    return read;
}
