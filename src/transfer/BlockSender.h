// Sends files by XMODEM (one file) or YMODEM (a batch).
//
// XMODEM: waits for the receiver's first request, 'C' for CRC-16 or NAK for the
// checksum, and sends 128-byte blocks (1024-byte blocks when OneK is chosen and the
// receiver asked for CRC), the last one padded with 0x1A, then EOT.
// YMODEM: each file starts with block 0 carrying its name and exact size; the receiver
// acknowledges it and asks for the data with 'C'; after the last file an empty block 0
// ends the batch.
//
// A block is repeated when the receiver answers NAK or stays silent for RetryMs, at most
// MaxRetries times; two CANs in a row from the receiver end the transfer at once.
// The end (EOT, the empty block 0) is sent again only when the receiver asks (NAK): a
// receiver silent for EndAnswerWaitMs has left, and the transfer succeeds with
// EndUnanswered.
#pragma once

#include <memory>
#include <vector>

#include "transfer/TransferEngine.h"
#include "transfer/TransferFiles.h"

namespace transfer {

enum class BlockProtocol { Xmodem, Ymodem };

struct BlockSendOptions {
    BlockProtocol Protocol = BlockProtocol::Xmodem;
    bool OneK = false;  // 1024-byte data blocks (only where the receiver uses CRC)
    TransferTiming Timing;
};

class BlockSender : public TransferEngine {
public:
    // XMODEM takes exactly one file; YMODEM any number (none sends only the batch end).
    BlockSender(std::vector<std::unique_ptr<TransferSource>> files, BlockSendOptions options);

    void Start(qint64 now) override;
    // True once the receiver chose CRC-16 (false: the checksum, or not chosen yet).
    bool UsesCrc() const { return FCrc; }
    // 1024-byte blocks or not, for the blocks not yet sent (the user may still choose
    // while the receiver has not asked for the first one).
    void SetOneK(bool oneK) { FOptions.OneK = oneK; }
    bool OneK() const { return FOptions.OneK; }

protected:
    void OnBytes(QByteArrayView bytes, qint64 now) override;
    void OnTick(qint64 now) override;
    TailByte ClassifyTail(char byte) override;

private:
    enum class State {
        WaitStart,      // for the receiver's 'C' or NAK (before a file or the batch end)
        WaitHeaderAck,  // block 0 sent
        WaitDataStart,  // block 0 acknowledged; for the 'C' that asks for the data
        WaitBlockAck,   // a data block sent
        WaitEotAck,     // EOT sent
        WaitEndAck,     // the empty block 0 sent
    };

    void OnByte(char byte, qint64 now);
    void OnStartRequest(char byte, qint64 now);
    void OnAnswer(char byte, qint64 now);
    void BeginFile(qint64 now);
    void SendHeader(qint64 now);
    void SendNextBlock(qint64 now);
    void SendEot(qint64 now);
    void FinishFile(qint64 now, bool unanswered);
    // Sends the current block (or EOT) again after a NAK or a time-out.
    void Repeat(qint64 now);
    void Transmit(const QByteArray& bytes, qint64 now);
    // The receiver left without answering the end of a file or of the batch.
    void EndUnanswered(qint64 now);
    bool WaitsForEndAnswer() const { return FState == State::WaitEotAck || FState == State::WaitEndAck; }
    void Arm(qint64 now);
    bool IsYmodem() const { return FOptions.Protocol == BlockProtocol::Ymodem; }

    std::vector<std::unique_ptr<TransferSource>> FFiles;
    BlockSendOptions FOptions;
    State FState = State::WaitStart;
    size_t FNextFile = 0;     // index in FFiles of the file to begin next
    TransferSource* FFile = nullptr;
    bool FCrc = false;
    bool FFileAtEnd = false;
    uint8_t FBlockNumber = 0;
    int FBlockIndex = 0;      // 1 for the first data block of the file
    qint64 FBlockBytes = 0;   // file bytes the current block carries
    QByteArray FCurrent;      // what goes again on a repeat
    int FTries = 0;           // repeats of the current block
    bool FHeardSinceSend = false;
    bool FEotRefused = false;
    qint64 FRetryAt = -1;
    qint64 FLastHeard = 0;
    CancelWatch FCancel;
};

}  // namespace transfer
