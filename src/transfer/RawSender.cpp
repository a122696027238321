#include "transfer/RawSender.h"

namespace transfer {

RawSender::RawSender(std::unique_ptr<TransferSource> source, RawPacing pacing)
    : FSource(std::move(source)), FPacing(pacing)
{
}

void RawSender::Start(qint64 now)
{
    FProgress.FileName = FSource->Name();
    FProgress.FileIndex = 1;
    FProgress.Total = FSource->Size();
    Emit({TransferEvent::Kind::FileStarted, FProgress.FileName, {}, TransferCause::None, 0});
    FNotBefore = now;
    SendNext(now);
}

void RawSender::OnBytes(QByteArrayView bytes, qint64 now)
{
    // What the device says during a raw send is not ours to answer.
    Q_UNUSED(bytes);
    Q_UNUSED(now);
}

void RawSender::OnTick(qint64 now)
{
    SendNext(now);
}

void RawSender::OutputDrained(qint64 now)
{
    if (Finished() || !FWaitingForDrain)
        return;
    FWaitingForDrain = false;
    FNotBefore = now + FPauseMs;
    SendNext(now);
}

bool RawSender::FillAhead()
{
    // A CR at the end of the look-ahead needs the next byte to tell whether an LF
    // follows (CR LF is one line end).
    while (!FAtEnd && (FAhead.size() < PieceBytes || FAhead.endsWith('\r'))) {
        const std::optional<QByteArray> more = FSource->Read(PieceBytes);
        if (!more)
            return false;
        if (more->isEmpty())
            FAtEnd = true;
        FAhead.append(*more);
    }
    return true;
}

qsizetype RawSender::PieceLength(int& pauseMs) const
{
    pauseMs = 0;
    if (FPacing.ByteDelayMs <= 0 && FPacing.LineEndDelayMs <= 0)
        return std::min<qsizetype>(FAhead.size(), PieceBytes);
    const qsizetype limit = FPacing.ByteDelayMs > 0 ? 1 : std::min<qsizetype>(FAhead.size(), PieceBytes);
    qsizetype length = 0;
    while (length < limit) {
        const char c = FAhead[length++];
        const bool crBeforeLf = c == '\r' && length < FAhead.size() && FAhead[length] == '\n';
        // A CR LF at the end of a piece stays whole, so its pause follows the LF.
        if (crBeforeLf && length == limit && FPacing.ByteDelayMs <= 0) {
            ++length;
            pauseMs += FPacing.LineEndDelayMs;
            break;
        }
        if (c == '\n' || (c == '\r' && !crBeforeLf)) {
            pauseMs += FPacing.LineEndDelayMs;
            break;
        }
    }
    pauseMs += FPacing.ByteDelayMs;
    return length;
}

void RawSender::SendNext(qint64 now)
{
    if (Finished() || FWaitingForDrain)
        return;
    if (now < FNotBefore) {
        SetDeadline(FNotBefore);
        return;
    }
    SetDeadline(-1);
    if (!FillAhead()) {
        Fail(TransferCause::ReadFailed);
        return;
    }
    if (FAhead.isEmpty()) {
        Emit({TransferEvent::Kind::FileDone, FProgress.FileName, {}, TransferCause::None, 0});
        Succeed();
        return;
    }
    const qsizetype length = PieceLength(FPauseMs);
    Send(QByteArrayView(FAhead).first(length));
    FAhead.remove(0, length);
    FProgress.Bytes += length;
    FWaitingForDrain = true;
    EmitProgress();
}

}  // namespace transfer
