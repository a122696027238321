// Receives a file by XMODEM, or a batch of files by YMODEM, into a folder.
//
// It asks the sender to start with 'C' (CRC-16); an XMODEM receiver falls back to NAK
// (the checksum) after CrcTries unanswered requests. Blocks of 128 and 1024 bytes are
// taken. A damaged block is asked for again once the line has gone quiet; a block seen
// twice (our ACK was lost) is acknowledged and not written again; a block from the
// future ends the transfer, as the data would have a hole.
//
// XMODEM carries no length: the file keeps the last block's padding. YMODEM's block 0
// gives name and size: the file gets exactly that many bytes. The sender's name is
// checked (PeerFileName.h); a refused one is replaced by a generated name and reported.
// A name that is taken is not replaced unless OnExistingFile says so. Each file is
// written under a partial name and gets its final name only when it has arrived whole;
// a failed transfer leaves the partial file.
#pragma once

#include <QStringList>
#include <memory>

#include "transfer/BlockSender.h"
#include "transfer/TransferEngine.h"
#include "transfer/TransferFiles.h"

namespace transfer {

struct BlockReceiveOptions {
    BlockProtocol Protocol = BlockProtocol::Xmodem;
    bool Crc = true;  // ask for CRC-16 first
    int CrcTries = 3;
    QString XmodemName;  // XMODEM: the file's name in the folder (the caller's choice)
    TransferTiming Timing;
    ExistingFileQuestion OnExistingFile;
};

class BlockReceiver : public TransferEngine {
public:
    // `folder` must outlive the receiver.
    BlockReceiver(TransferFolder& folder, BlockReceiveOptions options);
    ~BlockReceiver() override;

    void Start(qint64 now) override;
    bool UsesCrc() const { return FCrc; }
    // The files that arrived whole, by the names they were given.
    const QStringList& ReceivedFiles() const { return FReceived; }

protected:
    void OnBytes(QByteArrayView bytes, qint64 now) override;
    void OnTick(qint64 now) override;
    void OnFinished() override;
    TailByte ClassifyTail(char byte) override;

private:
    enum class Phase {
        Waiting,  // for a block header, EOT or CAN
        InBlock,  // collecting a block
        Purging,  // after a damaged block, until the line is quiet
    };

    void OnHeaderByte(char byte, qint64 now);
    void OnBlock(qint64 now);
    void OnGoodBlock(uint8_t number, const QByteArray& payload, qint64 now);
    void OnFileHeader(const QByteArray& payload, qint64 now);
    void OnData(uint8_t number, const QByteArray& payload, qint64 now);
    void OnEot(qint64 now);
    void OnDamaged(qint64 now);
    // Sends `request` and waits for the sender's answer.
    void Ask(char request, qint64 now);
    // The byte that asks for what comes next: 'C' (or NAK in checksum mode) for a
    // transfer's first block and for YMODEM's data and headers, NAK for a repeat.
    char StartRequest() const { return FCrc ? CrcRequestByte : NakByte; }
    bool OpenFile(const QString& name, qint64 size);
    bool FinishFile();
    QString FreeName(const QString& name);
    void Arm(qint64 now);
    // A block after its header byte: number, complement, data, check.
    qsizetype BlockLength() const { return 2 + FBlockSize + (FCrc ? 2 : 1); }
    bool IsYmodem() const { return FOptions.Protocol == BlockProtocol::Ymodem; }

    static constexpr char CrcRequestByte = 'C';
    static constexpr char NakByte = 0x15;

    TransferFolder& FFolder;
    BlockReceiveOptions FOptions;
    Phase FPhase = Phase::Waiting;
    bool FCrc = true;
    bool FStarted = false;      // the sender has sent its first block
    bool FExpectHeader = false; // YMODEM: the next block is a block 0
    int FLastGood = -1;         // number of the last block accepted; -1 none
    int FBlockIndex = 0;        // data blocks accepted of this file
    int FBlockSize = 0;
    QByteArray FBlock;          // the block being collected, after its header byte
    int FTries = 0;
    int FStartRequests = 0;
    char FRequest = 'C';
    qint64 FAskAt = -1;
    qint64 FLastHeard = 0;
    qint64 FQuietUntil = -1;
    bool FEotRefused = false;
    CancelWatch FCancel;
    std::unique_ptr<TransferSink> FSink;
    bool FReplace = false;
    qint64 FSize = -1;
    QStringList FReceived;
    // The tail: bytes of a block still to come, counting the one cut off by the end.
    qsizetype FTailBlockLeft = 0;
    bool FTailPurging = false;  // ended while purging a damaged block: the rest is noise
};

}  // namespace transfer
