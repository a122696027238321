// A driver played by the test, for what a pseudo-terminal cannot do: refused settings,
// line errors and breaks, writes held in flight, and the exact order of every call.
//
// Every call of every device is recorded, with the time it was made. The line side
// (Receive, Break, LineErrors, Signal) and the write gate (HoldWrites, ReleaseWrites)
// may be driven from any thread. Devices open exclusively: a port is busy until its
// device is closed.
#pragma once

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/CommDriver.h"

using ScriptedClock = std::chrono::steady_clock;

struct ScriptedCall {
    std::string Name;         // the CommDevice member, "Open", or "WriteEnd" when a write returns
    uint32_t A = 0;           // SetupComm in-queue, Purge flags, SetMask mask, Write length, Open port
    uint32_t B = 0;           // SetupComm out-queue, WriteEnd count
    CommDcb Dcb;              // SetState
    CommTimeouts Timeouts;    // SetTimeouts
    CommEscape Escape = CommEscape::SetRts;
    ScriptedClock::time_point At;
};

class ScriptedCommDevice;

// What the driver and its devices share: the call record and the refusals.
struct ScriptedScript {
    mutable std::mutex Lock;
    std::vector<ScriptedCall> Calls;
    std::set<int> MissingPorts;
    std::set<int> BusyPorts;
    // SetState returns false for a record this accepts.
    std::function<bool(const CommDcb&)> RefuseState;
    bool RefuseSetupComm = false;
    bool RefuseTimeouts = false;

    void Record(ScriptedCall call);
};

class ScriptedCommDriver : public CommDriver {
public:
    ScriptedCommDriver();
    std::shared_ptr<CommDevice> Open(int portNo) override;

    // The script. Set refusals before the call they should hit.
    void SetMissing(int portNo);
    void RefuseState(std::function<bool(const CommDcb&)> refuse);
    void RefuseSetupComm(bool refuse);
    void RefuseTimeouts(bool refuse);

    // The record, in call order; optionally only the calls named.
    std::vector<ScriptedCall> Calls(const std::set<std::string>& names = {}) const;
    void ClearCalls();

    // The device opened last (nullptr before the first Open).
    std::shared_ptr<ScriptedCommDevice> LastDevice() const;

private:
    std::shared_ptr<ScriptedScript> FScript;
    std::shared_ptr<ScriptedCommDevice> FLast;
};

class ScriptedCommDevice : public CommDevice, public std::enable_shared_from_this<ScriptedCommDevice> {
public:
    ScriptedCommDevice(std::shared_ptr<ScriptedScript> script, int portNo);

    // CommDevice.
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

    // The line side.
    void Receive(const QByteArray& bytes);      // queues bytes, raises EV_RXCHAR
    void LineErrors(uint32_t errors);           // adds to the error word, raises EV_ERR
    void Break();                               // adds CE_BREAK, raises EV_BREAK
    void Signal(uint32_t mask);                 // raises events and nothing else
    // One wake-up with errors, a break and bytes at once.
    void ErrorsBreakAndReceive(uint32_t errors, const QByteArray& bytes);
    void FailWaits();                           // WaitEvent fails at once from now on
    void SetErrorWord(uint32_t errors);         // adds to the error word, raises nothing

    // The write gate. While held, each Write blocks until released, purged or closed.
    void HoldWrites(bool hold);
    void ReleaseWrites(int count);              // lets that many held writes complete
    // The next Write ends with this result (its Count bytes counted as written) after
    // setting the error word.
    void ScriptNextWrite(IoResult result, uint32_t errors);
    // The next read fails: when it is started (no pending read at all), or when it is
    // first polled.
    enum class ReadFailure { None, AtStart, WhilePending };
    void FailNextRead(ReadFailure failure);
    // Waits (up to `timeout`) until a Write is blocked at the gate.
    bool WaitForHeldWrite(std::chrono::milliseconds timeout);

    QByteArray Written() const;
    std::vector<std::size_t> WriteLengths() const;
    bool IsClosed() const;
    bool Rts() const;
    bool Dtr() const;
    int ActiveReads() const;

private:
    friend class ScriptedPendingRead;
    void Record(ScriptedCall call);
    void Raise(uint32_t mask);  // FLock held

    std::shared_ptr<ScriptedScript> FScript;
    const int FPortNo;

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    bool FClosed = false;
    CommDcb FDcb;
    CommTimeouts FTimeouts;
    uint32_t FMask = 0;
    uint32_t FEvents = 0;
    bool FCancelWait = false;
    bool FFailWaits = false;
    uint32_t FErrors = 0;
    std::deque<uint8_t> FInput;
    bool FRts = false;
    bool FDtr = false;
    bool FHold = false;
    int FReleases = 0;
    int FHeldWrites = 0;
    uint64_t FTxPurges = 0;
    bool FScripted = false;
    IoResult FScriptedResult;
    uint32_t FScriptedErrors = 0;
    QByteArray FWritten;
    std::vector<std::size_t> FWriteLengths;
    int FActiveReads = 0;
    ReadFailure FReadFailure = ReadFailure::None;
};
