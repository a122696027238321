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
    if (FFinished || bytes.isEmpty())
        return;
    OnBytes(bytes, now);
    if (FFinished && !FHeld.isEmpty()) {
        FOutput.prepend(std::exchange(FHeld, QByteArray()));
        FHeldUntil = -1;
    }
    // The last answer of a transfer goes at once: nothing would send it later.
    if (FTurnaroundMs > 0 && !FFinished && !FOutput.isEmpty()) {
        if (FHeld.isEmpty())
            FHeldUntil = now + FTurnaroundMs;
        FHeld.append(std::exchange(FOutput, QByteArray()));
    }
}

void TransferEngine::Tick(qint64 now)
{
    if (!FHeld.isEmpty() && now >= FHeldUntil) {
        FOutput.prepend(std::exchange(FHeld, QByteArray()));
        FHeldUntil = -1;
    }
    if (!FFinished)
        OnTick(now);
}

qint64 TransferEngine::NextDeadline() const
{
    if (!FHeld.isEmpty())
        return FFinished || FDeadline < 0 ? FHeldUntil : std::min(FHeldUntil, FDeadline);
    return FFinished ? -1 : FDeadline;
}

void TransferEngine::Cancel(qint64 now)
{
    Q_UNUSED(now);
    if (!FFinished)
        Fail(TransferCause::UserCancelled);
}

void TransferEngine::PortFailed(qint64 now)
{
    Q_UNUSED(now);
    if (!FFinished)
        Fail(TransferCause::PortClosed, 0, false);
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

void TransferEngine::Succeed()
{
    if (FFinished)
        return;
    FFinished = true;
    OnFinished();
    TransferEvent event;
    event.What = TransferEvent::Kind::Done;
    event.Name = FProgress.FileName;
    Emit(event);
}

void TransferEngine::Fail(TransferCause cause, int block, bool tellPeer)
{
    if (FFinished)
        return;
    FFinished = true;
    FCause = cause;
    FFailedBlock = block;
    if (tellPeer && TellsPeerOnFailure()) {
        FHeld.clear();  // a cancel makes what was held pointless
        Send(CancelSequence());
    }
    OnFinished();
    TransferEvent event;
    event.What = TransferEvent::Kind::Failed;
    event.Name = FProgress.FileName;
    event.Cause = cause;
    event.Block = block;
    Emit(event);
}

bool CancelWatch::Feed(char byte)
{
    if (byte != CAN) {
        FSeen = false;
        return false;
    }
    if (FSeen)
        return true;
    FSeen = true;
    return false;
}

}  // namespace transfer
