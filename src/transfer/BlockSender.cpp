#include "transfer/BlockSender.h"

#include "transfer/TransferFraming.h"

namespace transfer {

BlockSender::BlockSender(std::vector<std::unique_ptr<TransferSource>> files, BlockSendOptions options)
    : FFiles(std::move(files)), FOptions(options)
{
    SetTurnaround(FOptions.Timing.TurnaroundMs);
}

void BlockSender::Start(qint64 now)
{
    FLastHeard = now;
    FState = State::WaitStart;
    if (!IsYmodem())
        BeginFile(now);
    Arm(now);
}

void BlockSender::BeginFile(qint64 now)
{
    Q_UNUSED(now);
    FFile = FNextFile < FFiles.size() ? FFiles[FNextFile++].get() : nullptr;
    if (!FFile)
        return;
    FProgress.FileName = FFile->Name();
    FProgress.FileIndex += 1;
    FProgress.Total = FFile->Size();
    FProgress.Bytes = 0;
    FProgress.Blocks = 0;
    FFileAtEnd = false;
    FBlockNumber = 0;
    FBlockIndex = 0;
    Emit({TransferEvent::Kind::FileStarted, FProgress.FileName, {}, TransferCause::None, 0});
}

void BlockSender::OnBytes(QByteArrayView bytes, qint64 now)
{
    FLastHeard = now;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        OnByte(bytes[i], now);
        if (Finished()) {
            LeaveToTail(bytes.sliced(i + 1));
            return;
        }
    }
    Arm(now);
}

void BlockSender::OnByte(char byte, qint64 now)
{
    if (FCancel.Feed(byte)) {
        Fail(TransferCause::PeerCancelled, FBlockIndex, false);
        return;
    }
    FHeardSinceSend = true;
    if (FState == State::WaitStart || FState == State::WaitDataStart)
        OnStartRequest(byte, now);
    else
        OnAnswer(byte, now);
}

void BlockSender::OnStartRequest(char byte, qint64 now)
{
    if (byte != CrcRequest && byte != NAK)
        return;  // noise, or an ACK repeated; the receiver will ask again
    if (FState == State::WaitDataStart) {
        SendNextBlock(now);
        return;
    }
    // The first request of a file chooses the check for the whole transfer.
    if (FProgress.FileIndex <= 1 && FBlockIndex == 0)
        FCrc = byte == CrcRequest;
    if (!IsYmodem()) {
        SendNextBlock(now);
        return;
    }
    if (!FFile)
        BeginFile(now);
    SendHeader(now);
}

void BlockSender::OnAnswer(char byte, qint64 now)
{
    if (byte == NAK) {
        // A YMODEM receiver refuses the first EOT once, as a check against noise.
        if (FState == State::WaitEotAck && !FEotRefused) {
            FEotRefused = true;
            Transmit(QByteArray(1, EOT), now);
            return;
        }
        Repeat(now);
        return;
    }
    if (byte != ACK)
        return;  // a stray 'C' from the start, or noise
    FTries = 0;
    switch (FState) {
    case State::WaitHeaderAck:
        FState = State::WaitDataStart;
        if (FFile && FFile->Size() == 0)
            SendEot(now);  // an empty file has no data blocks
        break;
    case State::WaitBlockAck:
        FProgress.Bytes += FBlockBytes;
        FProgress.Blocks += 1;
        EmitProgress();
        if (FFileAtEnd)
            SendEot(now);
        else
            SendNextBlock(now);
        break;
    case State::WaitEotAck:
        FinishFile(now, false);
        break;
    case State::WaitEndAck:
        Succeed();
        break;
    default:
        break;
    }
}

void BlockSender::SendHeader(qint64 now)
{
    YmodemHeader header;
    if (FFile) {
        header.Name = FFile->Name().toUtf8();
        header.Size = FFile->Size();
    }
    const QByteArray payload = BuildYmodemHeader(header);
    if (payload.isEmpty()) {
        Fail(TransferCause::ReadFailed, 0);  // a name no block can carry
        return;
    }
    FState = FFile ? State::WaitHeaderAck : State::WaitEndAck;
    FBlockBytes = 0;
    Transmit(FrameBlock(0, payload, FCrc), now);
}

void BlockSender::SendNextBlock(qint64 now)
{
    const qint64 left = FFile->Size() - FProgress.Bytes;
    // Small blocks for a short tail waste less padding and time on a slow line.
    const int size = FOptions.OneK && FCrc && left > 7 * ShortBlock ? LongBlock : ShortBlock;
    const std::optional<QByteArray> data = FFile->Read(size);
    if (!data) {
        Fail(TransferCause::ReadFailed, FBlockIndex + 1);
        return;
    }
    if (data->isEmpty()) {
        FFileAtEnd = true;
        SendEot(now);
        return;
    }
    FFileAtEnd = FProgress.Bytes + data->size() >= FFile->Size();
    FBlockNumber = static_cast<uint8_t>(FBlockNumber + 1);
    FBlockIndex += 1;
    FBlockBytes = data->size();
    FState = State::WaitBlockAck;
    Transmit(FrameBlock(FBlockNumber, PadBlock(*data, size), FCrc), now);
}

void BlockSender::SendEot(qint64 now)
{
    FState = State::WaitEotAck;
    FEotRefused = false;
    FBlockBytes = 0;
    Transmit(QByteArray(1, EOT), now);
}

void BlockSender::FinishFile(qint64 now, bool unanswered)
{
    TransferEvent done{TransferEvent::Kind::FileDone, FProgress.FileName, {}, TransferCause::None, 0};
    done.EndUnanswered = unanswered;
    Emit(done);
    if (!IsYmodem()) {
        Succeed(unanswered);
        return;
    }
    FFile = nullptr;
    FBlockIndex = 0;
    FState = State::WaitStart;
    FRetryAt = -1;
    // A receiver that left after the last file would take a batch end sent unasked
    // for the start of whatever runs on the line next.
    if (unanswered && FNextFile >= FFiles.size()) {
        Succeed(true);
        return;
    }
    BeginFile(now);
}

void BlockSender::EndUnanswered(qint64 now)
{
    if (FState == State::WaitEndAck)
        Succeed(true);
    else
        FinishFile(now, true);
}

TransferEngine::TailByte BlockSender::ClassifyTail(char byte)
{
    switch (byte) {
    case ACK:
    case NAK:
    case CrcRequest:
        return TailByte::PeerTurn;  // it answered a block, or asks for one: it reads now
    case CAN:
    case '\b':
        return TailByte::Ours;  // its own cancel, or the rest of one
    default:
        return TailByte::NotOurs;
    }
}

void BlockSender::Repeat(qint64 now)
{
    if (FCurrent.isEmpty())
        return;
    if (++FTries > FOptions.Timing.MaxRetries) {
        Fail(FHeardSinceSend ? TransferCause::TooManyRetries : TransferCause::Unanswered, FBlockIndex);
        return;
    }
    FProgress.Retries += 1;
    EmitProgress();
    const QByteArray again = FCurrent;
    Transmit(again, now);
}

void BlockSender::Transmit(const QByteArray& bytes, qint64 now)
{
    FCurrent = bytes;
    FHeardSinceSend = false;
    FCancel.Reset();
    Send(bytes);
    // Longer than the receiver waits for a block: after a lost block the receiver's
    // NAK asks for it again, not both sides at once, which would make the block go
    // twice and its two ACKs be taken for the next block's.
    FRetryAt = now + FOptions.Timing.RetryMs * 3 / 2;
    if (WaitsForEndAnswer())
        FRetryAt = now + FOptions.Timing.EndAnswerWaitMs;
}

void BlockSender::OnTick(qint64 now)
{
    if (now - FLastHeard >= FOptions.Timing.SilenceLimitMs) {
        Fail(TransferCause::NoAnswer, FBlockIndex);
        return;
    }
    const bool waitingForAnswer = FState != State::WaitStart && FState != State::WaitDataStart;
    if (waitingForAnswer && FRetryAt >= 0 && now >= FRetryAt) {
        if (WaitsForEndAnswer())
            EndUnanswered(now);
        else
            Repeat(now);
    }
    Arm(now);
}

void BlockSender::Arm(qint64 now)
{
    Q_UNUSED(now);
    if (Finished())
        return;
    qint64 deadline = FLastHeard + FOptions.Timing.SilenceLimitMs;
    const bool waitingForAnswer = FState != State::WaitStart && FState != State::WaitDataStart;
    if (waitingForAnswer && FRetryAt >= 0)
        deadline = std::min(deadline, FRetryAt);
    SetDeadline(deadline);
}

}  // namespace transfer
