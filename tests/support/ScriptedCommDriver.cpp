/*
 * Plays a serial driver in memory and logs what is asked of it. The driver and the devices it
 * opens share one script that holds the log, the port sets and the refusals under its own lock;
 * each device keeps its line state under a second lock, with one condition variable for blocked
 * waits and writes. Where both locks are held at once, the script's is taken first. A device call
 * is logged on entry, so one that blocks is already in the log while it sleeps.
 */
#include "ScriptedCommDriver.h"

#include <algorithm>
#include <utility>

namespace {
ScriptedCall Call(std::string name, uint32_t a = 0, uint32_t b = 0)
{
    ScriptedCall call;
    call.Name = std::move(name);
    call.A = a;
    call.B = b;
    return call;
}
}  // namespace

void ScriptedScript::Record(ScriptedCall call)
{
    // Taken before waiting for the lock, so it shows when the call was made, not when the log was
    // free. Two threads racing here may be stored in the opposite order to their times.
    call.At = ScriptedClock::now();
    std::lock_guard lock(Lock);
    Calls.push_back(std::move(call));
}

ScriptedCommDriver::ScriptedCommDriver() : FScript(std::make_shared<ScriptedScript>()) {}

std::shared_ptr<CommDevice> ScriptedCommDriver::Open(int portNo)
{
    FScript->Record(Call("Open", static_cast<uint32_t>(portNo)));
    {
        // The test and the claim share one lock, so two threads opening the same port cannot both
        // succeed. A failed attempt is still in the log.
        std::lock_guard lock(FScript->Lock);
        if (FScript->MissingPorts.count(portNo) || FScript->BusyPorts.count(portNo))
            return nullptr;
        FScript->BusyPorts.insert(portNo);
    }
    auto device = std::make_shared<ScriptedCommDevice>(FScript, portNo);
    std::lock_guard lock(FScript->Lock);
    // Keeps the latest device alive, so a test can inspect it after the code under test has
    // dropped it.
    FLast = device;
    return device;
}

void ScriptedCommDriver::SetMissing(int portNo)
{
    std::lock_guard lock(FScript->Lock);
    FScript->MissingPorts.insert(portNo);
}

// An empty function lifts the refusal, because SetState tests it before calling.
void ScriptedCommDriver::RefuseState(std::function<bool(const CommDcb&)> refuse)
{
    std::lock_guard lock(FScript->Lock);
    FScript->RefuseState = std::move(refuse);
}

void ScriptedCommDriver::RefuseSetupComm(bool refuse)
{
    std::lock_guard lock(FScript->Lock);
    FScript->RefuseSetupComm = refuse;
}

void ScriptedCommDriver::RefuseTimeouts(bool refuse)
{
    std::lock_guard lock(FScript->Lock);
    FScript->RefuseTimeouts = refuse;
}

// An empty set selects every call. The result is a copy made under the lock, so it stays valid
// while other threads go on logging.
std::vector<ScriptedCall> ScriptedCommDriver::Calls(const std::set<std::string>& names) const
{
    std::lock_guard lock(FScript->Lock);
    std::vector<ScriptedCall> calls;
    for (const ScriptedCall& call : FScript->Calls) {
        if (names.empty() || names.count(call.Name))
            calls.push_back(call);
    }
    return calls;
}

void ScriptedCommDriver::ClearCalls()
{
    std::lock_guard lock(FScript->Lock);
    FScript->Calls.clear();
}

std::shared_ptr<ScriptedCommDevice> ScriptedCommDriver::LastDevice() const
{
    std::lock_guard lock(FScript->Lock);
    return FLast;
}

// ---------------------------------------------------------------------------------

ScriptedCommDevice::ScriptedCommDevice(std::shared_ptr<ScriptedScript> script, int portNo)
    : FScript(std::move(script)), FPortNo(portNo)
{
    // A driver's own idea of the line, with recognisable values in the fields no
    // setting touches.
    FDcb.BaudRate = 1200;
    FDcb.Flags = DcbBinary;
    FDcb.ErrorChar = '?';
    FDcb.EofChar = 0x1A;
    FDcb.EvtChar = 0x7E;
    FDcb.wReserved1 = 0x5A5A;
}

// Must be called without FLock held: it takes the script's lock, and the reverse nesting of the
// one in SetupComm and SetTimeouts could deadlock.
void ScriptedCommDevice::Record(ScriptedCall call)
{
    FScript->Record(std::move(call));
}

void ScriptedCommDevice::Close()
{
    Record(Call("Close"));
    {
        std::lock_guard lock(FLock);
        // A repeated Close is logged but stops here; otherwise it could free a port that a newer
        // device has claimed since.
        if (FClosed)
            return;
        FClosed = true;
        // Wakes a blocked WaitEvent and any held Write, which both then fail.
        FChanged.notify_all();
    }
    std::lock_guard lock(FScript->Lock);
    FScript->BusyPorts.erase(FPortNo);
}

bool ScriptedCommDevice::SetupComm(uint32_t inQueue, uint32_t outQueue)
{
    Record(Call("SetupComm", inQueue, outQueue));
    std::lock_guard scriptLock(FScript->Lock);
    std::lock_guard lock(FLock);
    return !FClosed && !FScript->RefuseSetupComm;
}

bool ScriptedCommDevice::Purge(uint32_t flags)
{
    Record(Call("Purge", flags));
    std::lock_guard lock(FLock);
    if (FClosed)
        return false;
    if (flags & (PURGE_TXABORT | PURGE_TXCLEAR)) {
        // A count, not a flag: each held Write compares it with the value it saw on entry, so a
        // purge aborts every write held now and none that starts later.
        ++FTxPurges;
        FChanged.notify_all();
    }
    if (flags & (PURGE_RXABORT | PURGE_RXCLEAR))
        FInput.clear();
    return true;
}

bool ScriptedCommDevice::GetState(CommDcb& dcb)
{
    Record(Call("GetState"));
    std::lock_guard lock(FLock);
    if (FClosed)
        return false;
    dcb = FDcb;
    return true;
}

bool ScriptedCommDevice::SetState(const CommDcb& dcb)
{
    ScriptedCall call = Call("SetState");
    call.Dcb = dcb;
    Record(call);
    std::function<bool(const CommDcb&)> refuse;
    {
        std::lock_guard scriptLock(FScript->Lock);
        // The function is copied and then run with no lock held, so it may itself call the driver
        // or this device. A refused record leaves FDcb as it was.
        refuse = FScript->RefuseState;
    }
    if (refuse && refuse(dcb))
        return false;
    std::lock_guard lock(FLock);
    if (FClosed)
        return false;
    FDcb = dcb;
    return true;
}

bool ScriptedCommDevice::GetTimeouts(CommTimeouts& timeouts)
{
    Record(Call("GetTimeouts"));
    std::lock_guard lock(FLock);
    // Filled in even on a closed device, where only the result tells the caller so.
    timeouts = FTimeouts;
    return !FClosed;
}

bool ScriptedCommDevice::SetTimeouts(const CommTimeouts& timeouts)
{
    ScriptedCall call = Call("SetTimeouts");
    call.Timeouts = timeouts;
    Record(call);
    std::lock_guard scriptLock(FScript->Lock);
    std::lock_guard lock(FLock);
    if (FClosed || FScript->RefuseTimeouts)
        return false;
    // A read takes its deadline from these values when it starts, so a change affects later reads
    // only.
    FTimeouts = timeouts;
    return true;
}

bool ScriptedCommDevice::SetMask(uint32_t mask)
{
    Record(Call("SetMask", mask));
    std::lock_guard lock(FLock);
    FMask = mask;
    return !FClosed;
}

bool ScriptedCommDevice::WaitEvent(uint32_t& mask)
{
    Record(Call("WaitEvent"));
    std::unique_lock lock(FLock);
    // Events raised before the call end it at once, since FEvents keeps them until a wait consumes
    // them.
    FChanged.wait(lock, [&] { return FClosed || FCancelWait || FFailWaits || (FEvents & FMask); });
    mask = 0;
    if (FClosed || FCancelWait || FFailWaits) {
        // A cancel ends one wait only, and one made while nobody waits ends the next. FClosed and
        // FFailWaits stay set and fail every later wait too.
        FCancelWait = false;
        return false;
    }
    mask = FEvents & FMask;
    // Drops events outside the mask as well: with EV_RXCHAR | EV_ERR raised and a mask of
    // EV_RXCHAR, the caller gets EV_RXCHAR and EV_ERR is forgotten.
    FEvents = 0;
    return true;
}

void ScriptedCommDevice::CancelWait()
{
    Record(Call("CancelWait"));
    std::lock_guard lock(FLock);
    FCancelWait = true;
    FChanged.notify_all();
}

bool ScriptedCommDevice::ClearError(uint32_t& errors, uint32_t& inQueue)
{
    Record(Call("ClearError"));
    std::lock_guard lock(FLock);
    if (FClosed)
        return false;
    errors = FErrors;
    // Reading resets the word, so an error is reported once; the same error set twice between two
    // calls is still one bit.
    FErrors = 0;
    inQueue = static_cast<uint32_t>(FInput.size());
    return true;
}

bool ScriptedCommDevice::Escape(CommEscape function)
{
    ScriptedCall call = Call("Escape");
    call.Escape = function;
    Record(call);
    std::lock_guard lock(FLock);
    if (FClosed)
        return false;
    switch (function) {
    case CommEscape::SetRts: FRts = true; break;
    case CommEscape::ClrRts: FRts = false; break;
    case CommEscape::SetDtr: FDtr = true; break;
    case CommEscape::ClrDtr: FDtr = false; break;
    }
    return true;
}

// Ends in one of three ways: with a scripted result, after waiting at the gate, or straight
// through when the gate is open. The caller's data must stay valid throughout, because it is
// copied only at the end.
IoResult ScriptedCommDevice::Write(const uint8_t* data, std::size_t length)
{
    Record(Call("Write", static_cast<uint32_t>(length)));
    IoResult result;
    {
        std::unique_lock lock(FLock);
        FWriteLengths.push_back(length);
        // A scripted result bypasses the gate and the closed check, and serves one write. Its
        // Count must not exceed length, since that many bytes are read from data.
        if (FScripted) {
            FScripted = false;
            result = FScriptedResult;
            FErrors |= FScriptedErrors;
            FWritten.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(result.Count));
        } else {
            const uint64_t purges = FTxPurges;
            ++FHeldWrites;
            FChanged.notify_all();
            // Sleeps only while the gate is held. On waking, a close outranks a purge, and a purge
            // outranks a release.
            FChanged.wait(lock, [&] { return FClosed || !FHold || FReleases > 0 || FTxPurges != purges; });
            --FHeldWrites;
            if (FClosed) {
                result = {IoStatus::Failed, 0};
            } else if (FTxPurges != purges) {
                result = {IoStatus::Aborted, 0};
            } else {
                // A release is spent only at a held gate: with three writes held, ReleaseWrites(2)
                // lets two through and the third stays.
                if (FHold)
                    --FReleases;
                FWritten.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
                result = {IoStatus::Done, length};
            }
        }
    }
    // Logged after FLock is free, as Record needs the script's lock.
    Record(Call("WriteEnd", static_cast<uint32_t>(result.Status), static_cast<uint32_t>(result.Count)));
    return result;
}

// A read in flight, advanced only by Poll, which never sleeps. It keeps the device alive, but the
// buffer is the caller's and must last until the read has ended.
class ScriptedPendingRead : public CommPendingRead {
public:
    // Any queued bytes finish the read here, even fewer than asked for: 3 queued of 10 wanted
    // gives Done with 3. If none are queued, Poll waits for all 10 or the deadline.
    ScriptedPendingRead(std::shared_ptr<ScriptedCommDevice> device, uint8_t* buffer, std::size_t length)
        : FDevice(std::move(device)), FBuffer(buffer), FLength(length)
    {
        std::lock_guard lock(FDevice->FLock);
        ++FDevice->FActiveReads;
        FDeadline = ScriptedClock::now() + std::chrono::milliseconds(FDevice->FTimeouts.ReadTotalTimeoutConstant);
        // Bytes already queued complete the read at once.
        if (!FDevice->FInput.empty() || length == 0)
            FResult = Take(std::min(length, FDevice->FInput.size()));
    }

    ~ScriptedPendingRead() override
    {
        std::lock_guard lock(FDevice->FLock);
        --FDevice->FActiveReads;
    }

    // Takes no lock, as StartRead calls it before handing the read out. It also overrides a read
    // the constructor had already completed.
    void Fail() { FResult = {IoStatus::Failed, 0}; }

    IoResult Poll() override
    {
        std::lock_guard lock(FDevice->FLock);
        // Once settled, the same result is returned on every further call and no more bytes are
        // taken.
        if (FResult.Status != IoStatus::Pending)
            return FResult;
        if (FDevice->FClosed)
            return FResult = {IoStatus::Failed, 0};
        if (FDevice->FInput.size() >= FLength)
            return FResult = Take(FLength);
        // Passing the deadline is not a failure: the read ends as Done with what is queued,
        // possibly 0 bytes.
        if (ScriptedClock::now() >= FDeadline)
            return FResult = Take(FDevice->FInput.size());
        return FResult;
    }

private:
    // count must not exceed the queued bytes, because front() on an empty deque is undefined.
    IoResult Take(std::size_t count)  // device lock held
    {
        for (std::size_t i = 0; i < count; ++i) {
            FBuffer[i] = FDevice->FInput.front();
            FDevice->FInput.pop_front();
        }
        return {IoStatus::Done, count};
    }

    std::shared_ptr<ScriptedCommDevice> FDevice;
    uint8_t* FBuffer;
    std::size_t FLength;
    ScriptedClock::time_point FDeadline;
    IoResult FResult{IoStatus::Pending, 0};
};

std::unique_ptr<CommPendingRead> ScriptedCommDevice::StartRead(uint8_t* buffer, std::size_t length)
{
    Record(Call("StartRead", static_cast<uint32_t>(length)));
    bool failWhilePending = false;
    {
        std::lock_guard lock(FLock);
        // The exchange makes the failure serve one read; it is used up even if the device is
        // closed.
        const ReadFailure failure = std::exchange(FReadFailure, ReadFailure::None);
        if (FClosed || failure == ReadFailure::AtStart)
            return nullptr;
        failWhilePending = failure == ReadFailure::WhilePending;
    }
    // Built outside the block above because the constructor takes FLock again, which would
    // deadlock.
    auto read = std::make_unique<ScriptedPendingRead>(shared_from_this(), buffer, length);
    if (failWhilePending)
        read->Fail();
    return read;
}

// Events raised before a wait merge into one mask. All sleepers are notified, since waits and
// writes share the condition variable.
void ScriptedCommDevice::Raise(uint32_t mask)
{
    FEvents |= mask;
    FChanged.notify_all();
}

void ScriptedCommDevice::Receive(const QByteArray& bytes)
{
    std::lock_guard lock(FLock);
    FInput.insert(FInput.end(), bytes.begin(), bytes.end());
    Raise(EV_RXCHAR);
}

void ScriptedCommDevice::LineErrors(uint32_t errors)
{
    std::lock_guard lock(FLock);
    FErrors |= errors;
    Raise(EV_ERR);
}

void ScriptedCommDevice::Break()
{
    std::lock_guard lock(FLock);
    FErrors |= CE_BREAK;
    Raise(EV_BREAK);
}

void ScriptedCommDevice::Signal(uint32_t mask)
{
    std::lock_guard lock(FLock);
    Raise(mask);
}

// All three changes are made under one lock, so WaitEvent cannot return with only some of them.
void ScriptedCommDevice::ErrorsBreakAndReceive(uint32_t errors, const QByteArray& bytes)
{
    std::lock_guard lock(FLock);
    FErrors |= errors | CE_BREAK;
    FInput.insert(FInput.end(), bytes.begin(), bytes.end());
    Raise(EV_ERR | EV_BREAK | EV_RXCHAR);
}

void ScriptedCommDevice::FailWaits()
{
    std::lock_guard lock(FLock);
    FFailWaits = true;
    FChanged.notify_all();
}

void ScriptedCommDevice::SetErrorWord(uint32_t errors)
{
    std::lock_guard lock(FLock);
    FErrors |= errors;
}

void ScriptedCommDevice::FailNextRead(ReadFailure failure)
{
    std::lock_guard lock(FLock);
    FReadFailure = failure;
}

// Opening the gate lets every held write through without spending releases.
void ScriptedCommDevice::HoldWrites(bool hold)
{
    std::lock_guard lock(FLock);
    FHold = hold;
    FChanged.notify_all();
}

void ScriptedCommDevice::ReleaseWrites(int count)
{
    std::lock_guard lock(FLock);
    // Releases add up, and may be given before the writes they are meant for.
    FReleases += count;
    FChanged.notify_all();
}

void ScriptedCommDevice::ScriptNextWrite(IoResult result, uint32_t errors)
{
    std::lock_guard lock(FLock);
    FScripted = true;
    FScriptedResult = result;
    FScriptedErrors = errors;
}

bool ScriptedCommDevice::WaitForHeldWrite(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(FLock);
    // FHeldWrites also counts writes just passing an open gate, hence the test of FHold.
    return FChanged.wait_for(lock, timeout, [&] { return FHeldWrites > 0 && FHold; });
}

QByteArray ScriptedCommDevice::Written() const
{
    std::lock_guard lock(FLock);
    return FWritten;
}

std::vector<std::size_t> ScriptedCommDevice::WriteLengths() const
{
    std::lock_guard lock(FLock);
    return FWriteLengths;
}

bool ScriptedCommDevice::IsClosed() const
{
    std::lock_guard lock(FLock);
    return FClosed;
}

bool ScriptedCommDevice::Rts() const
{
    std::lock_guard lock(FLock);
    return FRts;
}

bool ScriptedCommDevice::Dtr() const
{
    std::lock_guard lock(FLock);
    return FDtr;
}

int ScriptedCommDevice::ActiveReads() const
{
    std::lock_guard lock(FLock);
    return FActiveReads;
}
