/*
 * Receives files by XMODEM or YMODEM as a state machine driven by arriving bytes and by a timer.
 * Start sends the first request; OnBytes then collects blocks, OnBlock checks them, and
 * OnGoodBlock sorts them into file header, repeat or data. A file goes through FSink: OpenFile
 * creates it, OnData writes to it and FinishFile commits it. FExpectHeader and FLastGood decide
 * which block may come next, and Arm sets the deadline at which OnTick repeats a request or gives
 * up. Once the transfer is over, ClassifyTail sorts the bytes that still come in.
 */
#include "transfer/BlockReceiver.h"

#include "transfer/PeerFileName.h"
#include "transfer/TransferFraming.h"

namespace transfer {

// YMODEM uses CRC whatever the option says. FCrc is computed from FOptions after the move, so
// FOptions must be declared before FCrc in the class.
BlockReceiver::BlockReceiver(TransferFolder& folder, BlockReceiveOptions options)
    : FFolder(folder), FOptions(std::move(options)), FCrc(FOptions.Crc || FOptions.Protocol == BlockProtocol::Ymodem)
{
    SetTurnaround(FOptions.Timing.TurnaroundMs);
}

BlockReceiver::~BlockReceiver()
{
    // A sink still held here belongs to a file that was not committed.
    if (FSink)
        FSink->Abandon();
}

void BlockReceiver::Start(qint64 now)
{
    FLastHeard = now;
    FExpectHeader = IsYmodem();
    // The next block expected is FLastGood + 1: the header block 0 for YMODEM, block 1 for XMODEM,
    // which has no header.
    FLastGood = IsYmodem() ? -1 : 0;
    ++FStartRequests;
    Ask(StartRequest(), now);
    Arm(now);
}

void BlockReceiver::OnFinished()
{
    if (FSink) {
        FSink->Abandon();
        FSink.reset();
    }
    // When the end falls inside a block, the sender still pushes out the rest. With 132 bytes due
    // after the header byte and 40 here, 92 are left to swallow.
    if (FPhase == Phase::InBlock)
        FTailBlockLeft = BlockLength() - FBlock.size();
    FTailPurging = FPhase == Phase::Purging;
}

TransferEngine::TailByte BlockReceiver::ClassifyTail(char byte)
{
    // Bytes of a block are counted off unseen, because data may contain the values of EOT or CAN.
    if (FTailBlockLeft > 0) {
        // The sender waits for an answer once its block is through.
        return --FTailBlockLeft == 0 ? TailByte::PeerTurn : TailByte::BlockData;
    }
    switch (byte) {
    case SOH:
    case STX:
        // What follows the header byte: number, complement, payload, then two CRC bytes or one
        // checksum byte. A 128-byte block with CRC makes 132.
        FTailBlockLeft = (byte == STX ? LongBlock : ShortBlock) + 2 + (FCrc ? 2 : 1);
        return TailByte::Ours;
    case EOT:
        return TailByte::PeerTurn;
    case CAN:
    case '\b':
        return TailByte::Ours;
    default:
        // After a damaged block the length of the remains is unknown, so while purging even
        // unrecognised bytes count as part of the transfer.
        return FTailPurging ? TailByte::Ours : TailByte::NotOurs;
    }
}

void BlockReceiver::OnBytes(QByteArrayView bytes, qint64 now)
{
    FLastHeard = now;
    for (qsizetype i = 0; i < bytes.size() && !Finished(); ++i) {
        switch (FPhase) {
        case Phase::Purging:
            // Bytes are thrown away here, and each read pushes the end of the purge further out.
            FQuietUntil = now + FOptions.Timing.PurgeQuietMs;
            break;
        case Phase::InBlock: {
            // Take as much of the block as this read holds at once.
            const qsizetype want = BlockLength() - FBlock.size();
            const qsizetype take = std::min(want, bytes.size() - i);
            FBlock.append(bytes.sliced(i, take));
            // One less than taken, as the loop's own ++i steps over the last byte. That also
            // leaves i on the last byte used if OnBlock ends the transfer, so the tail starts
            // right after it.
            i += take - 1;
            if (take == want)
                OnBlock(now);
            break;
        }
        case Phase::Waiting:
            OnHeaderByte(bytes[i], now);
            break;
        }
        if (Finished())
            LeaveToTail(bytes.sliced(i + 1));
    }
    Arm(now);
}

void BlockReceiver::OnHeaderByte(char byte, qint64 now)
{
    // Cancels are looked for between blocks; inside a block the same byte values are data.
    if (FCancel.Feed(byte)) {
        Fail(TransferCause::PeerCancelled, FBlockIndex, false);
        return;
    }
    if (byte == SOH || byte == STX) {
        FPhase = Phase::InBlock;
        FBlockSize = byte == STX ? LongBlock : ShortBlock;
        FBlock.clear();
        return;
    }
    if (byte == EOT)
        OnEot(now);
    // Anything else is noise between blocks, or the first half of a cancel.
}

void BlockReceiver::OnBlock(qint64 now)
{
    // Set before the checks, because OnDamaged may move the phase on to Purging.
    FPhase = Phase::Waiting;
    const auto number = static_cast<uint8_t>(FBlock[0]);
    const auto complement = static_cast<uint8_t>(FBlock[1]);
    const QByteArray payload = FBlock.sliced(2, FBlockSize);
    // Number and complement must differ in every bit: 5 comes with 250, and 0x05 ^ 0xFA is 0xFF.
    bool intact = (number ^ complement) == 0xFF;
    if (intact && FCrc) {
        const uint16_t check = Crc16(payload);
        // The CRC arrives high byte first.
        intact = static_cast<uint8_t>(FBlock[2 + FBlockSize]) == (check >> 8)
                 && static_cast<uint8_t>(FBlock[3 + FBlockSize]) == (check & 0xFF);
    } else if (intact) {
        intact = static_cast<uint8_t>(FBlock[2 + FBlockSize]) == Checksum8(payload);
    }
    if (!intact) {
        OnDamaged(now);
        return;
    }
    FStarted = true;
    OnGoodBlock(number, payload, now);
}

void BlockReceiver::OnGoodBlock(uint8_t number, const QByteArray& payload, qint64 now)
{
    if (FExpectHeader && number == 0) {
        OnFileHeader(payload, now);
        return;
    }
    if (FLastGood >= 0 && number == FLastGood) {
        // Our ACK was lost: the sender repeats what we have. A repeated block 0 also
        // missed the request for the data that followed the ACK.
        FTries = 0;
        Send(ACK);
        if (IsYmodem() && number == 0 && !FExpectHeader)
            Ask(StartRequest(), now);
        else
            FAskAt = now + FOptions.Timing.RetryMs;
        return;
    }
    // The number wraps at a byte, so 255 is followed by 0. A gap cannot be mended by asking again,
    // since a sender repeats just its current block.
    if (FExpectHeader || number != static_cast<uint8_t>(FLastGood + 1)) {
        Fail(TransferCause::OutOfSequence, FBlockIndex + 1);
        return;
    }
    OnData(number, payload, now);
}

void BlockReceiver::OnFileHeader(const QByteArray& payload, qint64 now)
{
    const YmodemHeader header = ParseYmodemHeader(payload);
    if (header.Name.isEmpty()) {
        Send(ACK);  // the empty block 0: the batch is over
        Succeed();
        return;
    }
    const int index = FProgress.FileIndex + 1;
    const PeerFileName checked = CheckPeerFileName(header.Name);
    QString name = checked.Name;
    if (name.isEmpty())
        name = FreeName(GeneratedFileName(index));
    if (!checked.Reason.isEmpty()) {
        TransferEvent event;
        event.What = TransferEvent::Kind::NameReplaced;
        event.Name = name;
        event.Detail = QStringLiteral("\"%1\"（%2）").arg(EscapedPeerName(header.Name), checked.Reason);
        Emit(event);
    }
    // The file is opened before the ACK, so a refused name stops the transfer before any data is
    // sent.
    if (!OpenFile(name, header.Size))
        return;
    FExpectHeader = false;
    FLastGood = 0;
    FTries = 0;
    Send(ACK);
    Ask(StartRequest(), now);
}

bool BlockReceiver::OpenFile(const QString& wanted, qint64 size)
{
    QString name = wanted;
    FReplace = false;
    if (FFolder.Exists(name)) {
        // With no callback to ask, an existing file is left alone and the transfer fails.
        const ExistingFileAnswer answer =
            FOptions.OnExistingFile ? FOptions.OnExistingFile(name) : ExistingFileAnswer::Refuse;
        if (answer == ExistingFileAnswer::Refuse) {
            FProgress.FileName = name;
            Fail(TransferCause::FileExists);
            return false;
        }
        if (answer == ExistingFileAnswer::KeepBoth) {
            name = FreeName(name);
            TransferEvent event;
            event.What = TransferEvent::Kind::NameReplaced;
            event.Name = name;
            event.Detail = QStringLiteral("\"%1\"（同じ名前のファイルがあります）").arg(wanted);
            Emit(event);
        }
        // Takes effect in FinishFile, which hands it to Commit.
        FReplace = answer == ExistingFileAnswer::Replace;
    }
    QString error;
    FSink = FFolder.Create(name, error);
    FProgress.FileName = name;
    if (!FSink) {
        Fail(TransferCause::WriteFailed);
        return false;
    }
    FProgress.FileIndex += 1;
    FProgress.Bytes = 0;
    FProgress.Blocks = 0;
    FProgress.Total = size;
    FSize = size;
    FBlockIndex = 0;
    Emit({TransferEvent::Kind::FileStarted, name, {}, TransferCause::None, 0});
    return true;
}

QString BlockReceiver::FreeName(const QString& name)
{
    if (!FFolder.Exists(name))
        return name;
    // "name (2).ext": the number goes before the extension, so the file still opens
    // with the program its type belongs to.
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot in first place starts no extension: ".profile" becomes ".profile (2)", while
    // "a.tar.gz" becomes "a.tar (2).gz".
    const QString stem = dot > 0 ? name.first(dot) : name;
    const QString extension = dot > 0 ? name.sliced(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
        if (!FFolder.Exists(candidate) || n >= 10000)
            return candidate;
    }
}

void BlockReceiver::OnData(uint8_t number, const QByteArray& payload, qint64 now)
{
    if (!FSink && !OpenFile(FOptions.XmodemName, -1))
        return;
    QByteArray data = payload;
    // Cuts the padding off the last block. With 1000 bytes announced and 896 stored, 104 of the
    // next 128 are kept. An unknown size (-1) keeps it all.
    if (FSize >= 0)
        data.truncate(std::max<qint64>(0, std::min<qint64>(data.size(), FSize - FProgress.Bytes)));
    // Written before the ACK, because a sender drops a block once it is acknowledged.
    if (!data.isEmpty() && !FSink->Write(data)) {
        Fail(TransferCause::WriteFailed, FBlockIndex + 1);
        return;
    }
    FLastGood = number;
    // Counts on where the block number wraps: the 300th block carries number 44.
    FBlockIndex += 1;
    FProgress.Bytes += data.size();
    FProgress.Blocks = FBlockIndex;
    FTries = 0;
    EmitProgress();
    Send(ACK);
    FRequest = NakByte;
    FAskAt = now + FOptions.Timing.RetryMs;
}

void BlockReceiver::OnEot(qint64 now)
{
    if (IsYmodem() && FExpectHeader) {
        // No file is open: the sender repeats the EOT of the file before, whose ACK
        // was lost, or sends EOT before any file. Either way it is settled.
        if (FLastGood < 0 && FProgress.FileIndex == 0 && !FStarted)
            return;
        Send(ACK);
        Ask(StartRequest(), now);
        return;
    }
    if (IsYmodem() && !FEotRefused) {
        // Refused once, as a check that the EOT is not line noise.
        FEotRefused = true;
        Send(NAK);
        FAskAt = now + FOptions.Timing.RetryMs;
        return;
    }
    FEotRefused = false;
    if (!FSink && !OpenFile(FOptions.XmodemName, -1))
        return;  // an XMODEM file without blocks is an empty file
    if (FSize >= 0 && FProgress.Bytes < FSize) {
        Fail(TransferCause::Incomplete, FBlockIndex);
        return;
    }
    // Committed before the ACK, so the sender hears of success after the file is in place.
    if (!FinishFile())
        return;
    Send(ACK);
    Emit({TransferEvent::Kind::FileDone, FProgress.FileName, {}, TransferCause::None, 0});
    if (!IsYmodem()) {
        Succeed();
        return;
    }
    FStarted = true;
    FExpectHeader = true;
    // With -1, the next block 0 is read as a new header and not as a repeat.
    FLastGood = -1;
    FTries = 0;
    Ask(StartRequest(), now);
}

bool BlockReceiver::FinishFile()
{
    const TransferSink::CommitResult result = FSink->Commit(FReplace);
    if (result == TransferSink::CommitResult::Done) {
        FReceived.append(FProgress.FileName);
        FSink.reset();
        return true;
    }
    Fail(result == TransferSink::CommitResult::NameTaken ? TransferCause::FileExists : TransferCause::WriteFailed,
         FBlockIndex);
    return false;
}

void BlockReceiver::OnDamaged(qint64 now)
{
    FProgress.Retries += 1;
    EmitProgress();
    // Counts failures in a row, as a good block resets it; with MaxRetries at 10 the eleventh ends
    // the transfer.
    if (++FTries > FOptions.Timing.MaxRetries) {
        Fail(TransferCause::TooManyRetries, FBlockIndex + 1);
        return;
    }
    // The NAK waits for a quiet line, or the remains of the block could be read as headers.
    FPhase = Phase::Purging;
    FQuietUntil = now + FOptions.Timing.PurgeQuietMs;
}

void BlockReceiver::Ask(char request, qint64 now)
{
    FRequest = request;
    Send(request);
    // FLastGood is 0 between a file header and its first data block, so that request is repeated
    // at the start interval too.
    const bool startRequest = !FStarted || FExpectHeader || FLastGood == 0;
    FAskAt = now + (startRequest ? FOptions.Timing.StartRetryMs : FOptions.Timing.RetryMs);
}

void BlockReceiver::OnTick(qint64 now)
{
    if (now - FLastHeard >= FOptions.Timing.SilenceLimitMs) {
        Fail(TransferCause::NoAnswer, FBlockIndex + (FStarted ? 1 : 0));
        return;
    }
    switch (FPhase) {
    case Phase::Purging:
        if (now >= FQuietUntil) {
            FPhase = Phase::Waiting;
            // NAK asks for the damaged block again, whichever block it was.
            Ask(NakByte, now);
        }
        break;
    case Phase::InBlock:
        // The rest of the block never came.
        if (now - FLastHeard >= FOptions.Timing.PurgeQuietMs) {
            FPhase = Phase::Waiting;
            // This starts a purge, so the NAK goes out after a second quiet period.
            OnDamaged(now);
        }
        break;
    case Phase::Waiting:
        if (FAskAt >= 0 && now >= FAskAt) {
            if (!FStarted) {
                // XMODEM senders that know no CRC never answer 'C'.
                if (!IsYmodem() && FCrc && ++FStartRequests > FOptions.CrcTries)
                    FCrc = false;
                // Asked afresh, as FCrc may just have changed. Start counted the first request, so
                // with CrcTries at 3 the fourth one falls back to the checksum.
                Ask(StartRequest(), now);
                break;
            }
            FProgress.Retries += 1;
            if (++FTries > FOptions.Timing.MaxRetries) {
                Fail(TransferCause::Unanswered, FBlockIndex + 1);
                return;
            }
            Ask(FRequest, now);
        }
        break;
    }
    Arm(now);
}

void BlockReceiver::Arm(qint64 now)
{
    Q_UNUSED(now);
    if (Finished())
        return;
    // The earliest deadline wins: silence running out at 60000 and a repeat due at 11000 give
    // 11000. A negative FAskAt means no repeat is due.
    qint64 deadline = FLastHeard + FOptions.Timing.SilenceLimitMs;
    switch (FPhase) {
    case Phase::Purging:
        deadline = std::min(deadline, FQuietUntil);
        break;
    case Phase::InBlock:
        deadline = std::min(deadline, FLastHeard + FOptions.Timing.PurgeQuietMs);
        break;
    case Phase::Waiting:
        if (FAskAt >= 0)
            deadline = std::min(deadline, FAskAt);
        break;
    }
    SetDeadline(deadline);
}

}  // namespace transfer
