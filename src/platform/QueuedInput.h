// What every device that reads on a thread of its own shares (the local port on POSIX,
// the network device): the input queue the reader fills, the deadline of a read or a
// write from the time-outs, and a read that waits for the reader's bytes, with the
// time-out rules of CommDriver.h (total, interval, "return at once").
//
// Also the event mask, the wait for events, its cancel and the error word with the
// input count, which the reader's thread feeds.
//
// Header only; no thread of its own. A PendingReadOn<Core> works under its core's
// mutex except where a member says it takes it. Core must offer:
//   std::mutex Mutex; bool Closed; bool Gone;           (Closed/Gone guarded by Mutex)
//   std::vector<PendingReadOn<Core>*> Reads;            (oldest first, guarded by Mutex)
//   std::size_t TakeQueued(uint8_t* out, std::size_t length);  (called with Mutex held)
// and for the events, all guarded by Mutex: std::condition_variable Changed;
//   bool CancelRequested; uint32_t Mask, PendingEvents, Errors; uint64_t MaskGeneration;
//   ByteQueue Input.
#pragma once

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/CommDriver.h"

namespace queued_input {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

// A read's or a write's whole deadline from its time-outs: none when both are 0.
inline Deadline TotalDeadline(uint32_t multiplier, uint32_t constant, std::size_t length, Clock::time_point start)
{
    const uint64_t total = uint64_t(multiplier) * length + constant;
    if (total == 0)
        return std::nullopt;
    return start + std::chrono::milliseconds(total);
}

// Input bytes in arrival order, cheap at both ends: taken bytes are dropped from the
// front once they are more than `compactAfter` and half the storage.
class ByteQueue {
public:
    explicit ByteQueue(std::size_t compactAfter = 4096) : FCompactAfter(compactAfter) {}

    std::size_t Size() const { return FBytes.size() - FHead; }
    bool Empty() const { return Size() == 0; }
    void Append(const uint8_t* data, std::size_t length) { FBytes.insert(FBytes.end(), data, data + length); }
    std::size_t Take(uint8_t* out, std::size_t length)
    {
        const std::size_t count = std::min(length, Size());
        if (count > 0)  // an empty queue may have no storage at all
            std::memcpy(out, FBytes.data() + FHead, count);
        FHead += count;
        if (FHead == FBytes.size())
            Clear();
        else if (FHead > FCompactAfter && FHead * 2 > FBytes.size())
            Compact();
        return count;
    }
    void Clear()
    {
        FBytes.clear();
        FHead = 0;
    }

private:
    void Compact()
    {
        FBytes.erase(FBytes.begin(), FBytes.begin() + static_cast<std::ptrdiff_t>(FHead));
        FHead = 0;
    }
    std::size_t FCompactAfter;
    std::vector<uint8_t> FBytes;
    std::size_t FHead = 0;
};

// A read in progress. The reader thread fills its buffer while it is registered in the
// core's Reads; Poll decides, from the time-outs, when it is over.
template <class Core>
class PendingReadOn final : public CommPendingRead {
public:
    PendingReadOn(std::shared_ptr<Core> core, uint8_t* buffer, std::size_t length)
        : FCore(std::move(core)), FBuffer(buffer), FLength(length)
    {
    }

    // Takes the core's mutex.
    ~PendingReadOn() override
    {
        std::lock_guard lock(FCore->Mutex);
        Unregister();
    }

    // Takes the core's mutex.
    IoResult Poll() override
    {
        std::lock_guard lock(FCore->Mutex);
        if (FStatus != IoStatus::Pending)
            return {FStatus, FGot};
        const auto now = Clock::now();
        if (FCore->Closed)
            Finish(IoStatus::Failed);
        else if (FTotalDeadline && now >= *FTotalDeadline)
            Finish(IoStatus::Done);
        else if (FInterval && FGot > 0 && now - FLastByte >= *FInterval)
            Finish(IoStatus::Done);
        else if (FCore->Gone)
            Finish(FGot > 0 ? IoStatus::Done : IoStatus::Failed);
        return {FStatus, FGot};
    }

    // The rest is called with the core's mutex held.

    // Takes what is queued and decides whether the read is over at once. False when it
    // must wait for more bytes (then the caller registers it in the core's Reads).
    bool Begin(const CommTimeouts& timeouts)
    {
        const auto now = Clock::now();
        FGot = FCore->TakeQueued(FBuffer, FLength);
        const bool intervalAtOnce = timeouts.ReadIntervalTimeout == MAXDWORD;
        FTotalDeadline = TotalDeadline(timeouts.ReadTotalTimeoutMultiplier, timeouts.ReadTotalTimeoutConstant,
                                       FLength, now);
        if (!intervalAtOnce && timeouts.ReadIntervalTimeout != 0)
            FInterval = std::chrono::milliseconds(timeouts.ReadIntervalTimeout);
        FLastByte = now;
        if (FGot == FLength || (intervalAtOnce && (FGot > 0 || !FTotalDeadline))) {
            FStatus = IoStatus::Done;
            return true;
        }
        return false;
    }

    // Copies arrived bytes into the caller's buffer; returns how many it took.
    std::size_t Accept(const uint8_t* data, std::size_t length, Clock::time_point now)
    {
        const std::size_t count = std::min(length, FLength - FGot);
        if (count > 0) {
            std::memcpy(FBuffer + FGot, data, count);
            FLastByte = now;
        }
        FGot += count;
        if (FGot == FLength)
            FStatus = IoStatus::Done;
        return count;
    }

    bool Over() const { return FStatus != IoStatus::Pending; }
    bool HasBytes() const { return FGot > 0; }
    void Abort() { FStatus = IoStatus::Aborted; }
    void SetFailed() { FStatus = IoStatus::Failed; }

private:
    void Finish(IoStatus status)
    {
        FStatus = status;
        Unregister();
    }
    void Unregister()
    {
        auto& reads = FCore->Reads;
        reads.erase(std::remove(reads.begin(), reads.end(), this), reads.end());
    }

    std::shared_ptr<Core> FCore;
    uint8_t* FBuffer;
    std::size_t FLength;
    std::size_t FGot = 0;
    IoStatus FStatus = IoStatus::Pending;
    Deadline FTotalDeadline;
    std::optional<Clock::duration> FInterval;
    Clock::time_point FLastByte;
};

// CommDevice::SetMask: a new mask also ends a wait under way, with no event.
template <class Core>
bool SetEventMask(Core& core, uint32_t mask)
{
    std::lock_guard lock(core.Mutex);
    if (core.Closed)
        return false;
    core.Mask = mask;
    ++core.MaskGeneration;
    core.Changed.notify_all();
    return true;
}

// CommDevice::WaitEvent. Events that happened before the device went away are still
// reported; then a gone device ends every wait with false.
template <class Core>
bool WaitForEvent(Core& core, uint32_t& mask)
{
    mask = 0;
    std::unique_lock lock(core.Mutex);
    const uint64_t generation = core.MaskGeneration;
    core.Changed.wait(lock, [&] {
        return core.Closed || core.CancelRequested || (core.PendingEvents & core.Mask) || core.Gone
               || generation != core.MaskGeneration;
    });
    if (core.Closed)
        return false;
    if (core.CancelRequested) {
        core.CancelRequested = false;
        return false;
    }
    if (core.PendingEvents & core.Mask) {
        mask = core.PendingEvents & core.Mask;
        core.PendingEvents &= ~mask;
        return true;
    }
    return generation != core.MaskGeneration;  // a new mask ends the wait with no event
}

// CommDevice::CancelWait.
template <class Core>
void CancelEventWait(Core& core)
{
    std::lock_guard lock(core.Mutex);
    core.CancelRequested = true;
    core.Changed.notify_all();
}

// CommDevice::ClearError: the error bits since the last call and the bytes queued; false
// once closed, or gone with nothing left to read.
template <class Core>
bool TakeErrors(Core& core, uint32_t& errors, uint32_t& inQueue)
{
    std::lock_guard lock(core.Mutex);
    errors = 0;
    inQueue = 0;
    if (core.Closed || (core.Gone && core.Input.Empty()))
        return false;
    errors = core.Errors;
    core.Errors = 0;
    inQueue = static_cast<uint32_t>(std::min<std::size_t>(core.Input.Size(), UINT32_MAX));
    return true;
}

}  // namespace queued_input
