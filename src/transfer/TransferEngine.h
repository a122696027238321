// A file transfer as a state machine. It is fed what the other side sent and the
// passage of time, and answers with bytes to send and events. It reads no clock, starts
// no thread and owns no port: the caller passes "now" (milliseconds on any steady
// clock), writes TakeOutput() to the line, and calls Tick() again at NextDeadline().
// So a test drives a whole transfer, timeouts included, without waiting.
//
// One thread at a time. Once Finished(), the transfer is over, but its tail is not: the
// far side may still be sending the rest of a block, answering a block it got, or
// replying to our cancel. While InTail(), the caller goes on feeding received bytes
// (Receive), "now" (Tick at NextDeadline) and the drain of our bytes (OutputDrained).
// The engine takes what is its protocol's and nothing else: the first byte that is no
// part of it ends the tail and comes back by TakeUnclaimed(), for the caller to show.
// After our cancel it answers each turn of the far side (a receiver's ACK, NAK or 'C',
// a sender's block end or EOT) with the cancel again, as many peers throw away their
// pending input right after they answer a block and lose a cancel sent once; and when
// the far side then goes quiet for QuietRetellMs (it lost that one too, in the same
// throw-away, and now waits for data, reading), it is told once more. The tail
// ends after TailQuietMs of quiet from both sides, at TailLimitMs after the end at the
// latest, or at once for a transfer without a protocol.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <vector>

#include "transfer/TransferTypes.h"

namespace transfer {

// Counts a peer's cancel: two CANs in a row where a control byte is expected.
class CancelWatch {
public:
    // True when `byte` completes CAN CAN.
    bool Feed(char byte);
    void Reset() { FSeen = false; }

private:
    bool FSeen = false;
};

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
    // its pauses from here; the block protocols use it only in the tail, whose quiet
    // counts from the moment our last cancel has left.
    virtual void OutputDrained(qint64 now) { NoteTailActivity(now); }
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

    // After the end: the far side's tail is still taken (see above).
    bool InTail() const { return FInTail; }
    // Received bytes the tail did not take, in order (empty while none); the tail is
    // over once there are any.
    QByteArray TakeUnclaimed() { return std::exchange(FUnclaimed, QByteArray()); }
    // After our cancel, until the far side had a turn we answered with the cancel again
    // (or it cancelled too, or went quiet for PeerTurnQuietMs after our bytes left): a
    // port about to close should wait for this, bounded, so the cancel goes at a point
    // the far side reads.
    bool AwaitsPeerTurn() const { return FAwaitsTurn; }

    static constexpr qint64 TailQuietMs = 1000;
    static constexpr qint64 TailLimitMs = 3000;
    static constexpr qint64 PeerTurnQuietMs = 300;
    static constexpr qint64 QuietRetellMs = 500;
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
    // Ends in success: Done (with EndUnanswered when the far side never answered the end).
    void Succeed(bool endUnanswered = false);
    // Ends in failure: the other side is told with CAN CAN when `tellPeer`.
    void Fail(TransferCause cause, int block = 0, bool tellPeer = true);
    // Called once when the transfer ends either way, before the final event.
    virtual void OnFinished() {}
    // False for a transfer without a protocol, where CANs would only be more data.
    virtual bool TellsPeerOnFailure() const { return true; }

    // What an engine says about one byte of its tail: not its protocol's (the tail ends
    // there), its protocol's, inside a block (data, whatever it looks like), or the far
    // side's turn to be told again.
    enum class TailByte { NotOurs, Ours, BlockData, PeerTurn };
    // Only engines with a protocol have a tail; the default takes none.
    virtual TailByte ClassifyTail(char byte) { Q_UNUSED(byte); return TailByte::NotOurs; }
    // An engine that ends in the middle of received bytes hands the rest to the tail.
    void LeaveToTail(QByteArrayView rest) { FLeftToTail.append(rest); }
    TransferProgress FProgress;

private:
    void StartTail(qint64 now, bool told);
    void TailBytes(QByteArrayView bytes, qint64 now);
    void EndTail();
    void NoteTailActivity(qint64 now);
    qint64 TailEnd() const;

    QByteArray FOutput;
    QByteArray FHeld;  // answers waiting for the turnaround
    qint64 FHeldUntil = -1;
    qint64 FTurnaroundMs = 0;
    std::vector<TransferEvent> FEvents;
    qint64 FDeadline = -1;
    bool FFinished = false;
    TransferCause FCause = TransferCause::None;
    int FFailedBlock = 0;
    // The tail (see above).
    bool FInTail = false;
    bool FTelling = false;       // our cancel went: repeat it on the far side's turns
    bool FAwaitsTurn = false;
    bool FToldThisChunk = false;
    qint64 FTailQuietUntil = -1;
    qint64 FTailLimit = -1;
    qint64 FTurnQuietUntil = -1;
    qint64 FRetellAt = -1;  // while telling: when the quiet since the last bytes either way calls for it
    bool FRetoldInQuiet = false;
    QByteArray FLeftToTail;
    QByteArray FUnclaimed;
    CancelWatch FPeerCancel;  // the far side's own cancel: it heard
    qint64 FNow = 0;          // the latest "now" given, for an end inside a call
};

}  // namespace transfer
