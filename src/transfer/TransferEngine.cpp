/*
 * Drives a transfer from two inputs, received bytes and passing time, which go to the subclass
 * hooks OnBytes and OnTick until the transfer finishes and to the tail logic afterwards. Output
 * and events collect in queues that the caller empties. Succeed and Fail take no time argument, so
 * Receive, Tick, Cancel and PortFailed store theirs in FNow first, and the tail's limits count
 * from it.
 */
#include "transfer/TransferEngine.h"

#include "transfer/TransferFraming.h"

namespace transfer {

const char* CauseName(TransferCause cause)
{
    switch (cause) {
    case TransferCause::None: return "none";
    case TransferCause::UserCancelled: return "cancelled here";
    case TransferCause::PeerCancelled: return "cancelled by the other side";
    case TransferCause::NoAnswer: return "no answer";
    case TransferCause::Unanswered: return "repeats unanswered";
    case TransferCause::TooManyRetries: return "too many retries";
    case TransferCause::OutOfSequence: return "blocks out of sequence";
    case TransferCause::ReadFailed: return "file could not be read";
    case TransferCause::WriteFailed: return "file could not be written";
    case TransferCause::FileExists: return "file exists";
    case TransferCause::Incomplete: return "file ended early";
    case TransferCause::PortClosed: return "port closed";
    }
    return "?";
}

void TransferEngine::Receive(QByteArrayView bytes, qint64 now)
{
    FNow = now;
    if (bytes.isEmpty())
        return;
    FToldThisChunk = false;
    if (FFinished) {
        TailBytes(bytes, now);
        return;
    }
    OnBytes(bytes, now);
    // Answers held from earlier reads are older than what OnBytes just queued, so they go in front
    // to keep the order.
    if (FFinished && !FHeld.isEmpty()) {
        FOutput.prepend(std::exchange(FHeld, QByteArray()));
        FHeldUntil = -1;
    }
    // The last answer of a transfer goes at once: nothing would send it later.
    if (FTurnaroundMs > 0 && !FFinished && !FOutput.isEmpty()) {
        // Only the first held answer sets the time. With a turnaround of 50, answers made at 1000
        // and 1020 both leave at 1050.
        if (FHeld.isEmpty())
            FHeldUntil = now + FTurnaroundMs;
        FHeld.append(std::exchange(FOutput, QByteArray()));
    }
    // Comes last because the tail must already have been started by Succeed or Fail inside
    // OnBytes; otherwise TailBytes would drop these bytes.
    if (!FLeftToTail.isEmpty())
        TailBytes(std::exchange(FLeftToTail, QByteArray()), now);
}

void TransferEngine::Tick(qint64 now)
{
    FNow = now;
    if (!FHeld.isEmpty() && now >= FHeldUntil) {
        FOutput.prepend(std::exchange(FHeld, QByteArray()));
        FHeldUntil = -1;
    }
    if (!FFinished) {
        OnTick(now);
        return;
    }
    if (!FInTail)
        return;
    if (FAwaitsTurn && now >= FTurnQuietUntil)
        FAwaitsTurn = false;
    if (FTelling && FRetellAt >= 0 && now >= FRetellAt) {
        Send(CancelSequence());
        FRetellAt = -1;
        // Must be set before the drain of this cancel is reported, or NoteTailActivity would arm
        // another retell and the cancel would repeat until the tail ends.
        FRetoldInQuiet = true;  // once per quiet spell: only the far side's bytes start another
    }
    if (now >= TailEnd())
        EndTail();
}

qint64 TransferEngine::NextDeadline() const
{
    qint64 next = FFinished ? -1 : FDeadline;
    const auto consider = [&next](qint64 at) {
        if (at >= 0 && (next < 0 || at < next))
            next = at;
    };
    if (!FHeld.isEmpty())
        consider(FHeldUntil);
    // The earliest time wins. After a told failure at 1000 the candidates are 2000 for the tail's
    // end, 1300 for the turn and 1500 for the retell, so the result is 1300.
    if (FInTail) {
        consider(TailEnd());
        if (FAwaitsTurn)
            consider(FTurnQuietUntil);
        if (FTelling)
            consider(FRetellAt);
    }
    return next;
}

void TransferEngine::Cancel(qint64 now)
{
    FNow = now;
    if (!FFinished)
        Fail(TransferCause::UserCancelled);
}

void TransferEngine::PortFailed(qint64 now)
{
    FNow = now;
    if (!FFinished)
        Fail(TransferCause::PortClosed, 0, false);
    // Fail starts no tail for PortClosed, but a transfer that had finished earlier may still be in
    // one.
    EndTail();  // a tail needs the line
}

QByteArray TransferEngine::TakeOutput()
{
    return std::exchange(FOutput, QByteArray());
}

std::vector<TransferEvent> TransferEngine::TakeEvents()
{
    return std::exchange(FEvents, {});
}

QByteArray TransferEngine::CancelSequence()
{
    return QByteArray(8, CAN) + QByteArray(8, '\b');
}

void TransferEngine::EmitProgress()
{
    TransferEvent event;
    event.What = TransferEvent::Kind::Progress;
    event.Name = FProgress.FileName;
    Emit(event);
}

void TransferEngine::Succeed(bool endUnanswered)
{
    if (FFinished)
        return;
    // Set before OnFinished runs, so a nested Succeed or Fail returns at once and only one final
    // event is emitted.
    FFinished = true;
    StartTail(FNow, false);
    OnFinished();
    TransferEvent event;
    event.What = TransferEvent::Kind::Done;
    event.Name = FProgress.FileName;
    event.EndUnanswered = endUnanswered;
    Emit(event);
}

void TransferEngine::Fail(TransferCause cause, int block, bool tellPeer)
{
    if (FFinished)
        return;
    FFinished = true;
    FCause = cause;
    FFailedBlock = block;
    const bool told = tellPeer && TellsPeerOnFailure();
    if (told) {
        FHeld.clear();  // a cancel makes what was held pointless
        Send(CancelSequence());
    }
    if (cause != TransferCause::PortClosed)
        StartTail(FNow, told);
    OnFinished();
    TransferEvent event;
    event.What = TransferEvent::Kind::Failed;
    event.Name = FProgress.FileName;
    event.Cause = cause;
    event.Block = block;
    Emit(event);
}

void TransferEngine::StartTail(qint64 now, bool told)
{
    // A transfer without a protocol has no tail to tell from later data.
    if (!TellsPeerOnFailure())
        return;
    FInTail = true;
    FTelling = told;
    FAwaitsTurn = told;
    FTailLimit = now + TailLimitMs;
    FTailQuietUntil = now + TailQuietMs;
    FTurnQuietUntil = now + PeerTurnQuietMs;
    FRetellAt = told ? now + QuietRetellMs : -1;
    FRetoldInQuiet = false;
}

void TransferEngine::TailBytes(QByteArrayView bytes, qint64 now)
{
    if (!FInTail)
        return;  // after the tail the bytes are no longer ours: the caller no longer feeds them
    // Cleared before NoteTailActivity, which arms the retell only while this is false: new bytes
    // from the far side begin a new quiet spell.
    FRetoldInQuiet = false;
    NoteTailActivity(now);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        const TailByte kind = ClassifyTail(byte);
        if (kind == TailByte::NotOurs) {
            // Everything from the first foreign byte on is handed back, even later bytes that look
            // like protocol.
            FUnclaimed.append(bytes.sliced(i));
            EndTail();
            return;
        }
        if (kind == TailByte::BlockData) {
            // A CAN inside a block is payload, so it must not pair with one outside it.
            FPeerCancel.Reset();
        } else if (FPeerCancel.Feed(byte)) {
            // It heard a cancel, ours or its own: telling it again would only be noise.
            FTelling = false;
            FAwaitsTurn = false;
        }
        // Once per read: a peer that answers twice at once reads once.
        if (kind == TailByte::PeerTurn && FTelling && !FToldThisChunk) {
            Send(CancelSequence());
            FToldThisChunk = true;
            FAwaitsTurn = false;
        }
    }
}

void TransferEngine::NoteTailActivity(qint64 now)
{
    if (!FInTail)
        return;
    // Activity extends the quiet but never past the limit. For an end at 1000 the limit is 4000,
    // so bytes at 3500 give 4000, not 4500.
    FTailQuietUntil = std::min(now + TailQuietMs, FTailLimit);
    FTurnQuietUntil = now + PeerTurnQuietMs;
    if (FTelling && !FRetoldInQuiet)
        FRetellAt = now + QuietRetellMs;
}

qint64 TransferEngine::TailEnd() const
{
    return std::min(FTailQuietUntil, FTailLimit);
}

void TransferEngine::EndTail()
{
    // FUnclaimed is left alone, so the caller can still collect it after the tail.
    FInTail = false;
    FTelling = false;
    FRetellAt = -1;
    FAwaitsTurn = false;
}

bool CancelWatch::Feed(char byte)
{
    if (byte != CAN) {
        FSeen = false;
        return false;
    }
    // FSeen stays set after a pair, so a third CAN in a row also returns true; any other byte
    // starts the count again.
    if (FSeen)
        return true;
    FSeen = true;
    return false;
}

}  // namespace transfer
