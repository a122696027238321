// A file transfer as a state machine. It is fed what the other side sent and the
// passage of time, and answers with bytes to send and events. It reads no clock, starts
// no thread and owns no port: the caller passes "now" (milliseconds on any steady
// clock), writes TakeOutput() to the line, and calls Tick() again at NextDeadline().
// So a test drives a whole transfer, timeouts included, without waiting.
//
// One thread at a time. Once Finished(), every call but the getters and the Take
// functions is ignored; TakeOutput() may still hold the last bytes (a cancel) to send.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <vector>

#include "transfer/TransferTypes.h"

namespace transfer {

class TransferEngine {
public:
    virtual ~TransferEngine() = default;

    // Begins: a sender waits for the other side, a receiver asks it to start.
    virtual void Start(qint64 now) = 0;
    // Bytes that arrived from the other side.
    void Receive(QByteArrayView bytes, qint64 now);
    // Time has passed; call at NextDeadline() at the latest (earlier calls are harmless).
    void Tick(qint64 now);
    // Everything taken with TakeOutput() so far has left the port. Paced sending counts
    // its pauses from here; the block protocols do not need it.
    virtual void OutputDrained(qint64 now) { Q_UNUSED(now); }
    // Ends the transfer from our side: the other side is told (CAN CAN ...) and the
    // transfer fails with UserCancelled at once.
    void Cancel(qint64 now);
    // The port refused the bytes: the transfer fails with PortClosed, telling nobody.
    void PortFailed(qint64 now);

    // The bytes to send now, in order; empties the queue.
    QByteArray TakeOutput();
    // The events since the last call, in order.
    std::vector<TransferEvent> TakeEvents();
    // When Tick() is next needed; -1 when only received bytes (or OutputDrained) can
    // move the transfer on.
    qint64 NextDeadline() const;
    // True when the engine waits for the bytes it gave to leave the port before it
    // gives more (paced or large sends); the caller then calls OutputDrained().
    virtual bool WaitsForDrain() const { return false; }

    bool Finished() const { return FFinished; }
    bool Succeeded() const { return FFinished && FCause == TransferCause::None; }
    TransferCause Cause() const { return FCause; }
    int FailedBlock() const { return FFailedBlock; }
    const TransferProgress& Progress() const { return FProgress; }

    // What we send to cancel: enough CANs that a receiver in the middle of a block
    // still meets two of them after it, then as many backspaces to clear them from a
    // terminal that shows them.
    static QByteArray CancelSequence();

    // Holds what the engine answers to received bytes back for `ms` milliseconds (0:
    // answers go at once). Some peers clear their input right after they write, so an
    // answer that arrives at once can be thrown away with the rest.
    void SetTurnaround(qint64 ms) { FTurnaroundMs = ms; }

protected:
    virtual void OnBytes(QByteArrayView bytes, qint64 now) = 0;
    virtual void OnTick(qint64 now) = 0;

    void Send(QByteArrayView bytes) { FOutput.append(bytes); }
    void Send(char byte) { FOutput.append(byte); }
    void Emit(TransferEvent event) { FEvents.push_back(std::move(event)); }
    void EmitProgress();
    void SetDeadline(qint64 at) { FDeadline = at; }
    // Ends in success: Done.
    void Succeed();
    // Ends in failure: the other side is told with CAN CAN when `tellPeer`.
    void Fail(TransferCause cause, int block = 0, bool tellPeer = true);
    // Called once when the transfer ends either way, before the final event.
    virtual void OnFinished() {}
    // False for a transfer without a protocol, where CANs would only be more data.
    virtual bool TellsPeerOnFailure() const { return true; }

    TransferProgress FProgress;

private:
    QByteArray FOutput;
    QByteArray FHeld;  // answers waiting for the turnaround
    qint64 FHeldUntil = -1;
    qint64 FTurnaroundMs = 0;
    std::vector<TransferEvent> FEvents;
    qint64 FDeadline = -1;
    bool FFinished = false;
    TransferCause FCause = TransferCause::None;
    int FFailedBlock = 0;
};

// Counts a peer's cancel: two CANs in a row where a control byte is expected.
class CancelWatch {
public:
    // True when `byte` completes CAN CAN.
    bool Feed(char byte);
    void Reset() { FSeen = false; }

private:
    bool FSeen = false;
};

}  // namespace transfer
