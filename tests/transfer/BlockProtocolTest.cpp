// XMODEM and YMODEM senders against receivers in memory: whole files of every awkward
// size, lines that damage, drop or lose bytes, timeouts, retries and cancels.
#include <gtest/gtest.h>

#include "EngineLoop.h"
#include "MemoryFiles.h"
#include "transfer/BlockReceiver.h"
#include "transfer/BlockSender.h"
#include "transfer/PeerFileName.h"
#include "transfer/TransferFraming.h"

using namespace transfer;

namespace {

// One pairing of what the sender may use with what the receiver asks for; the two can disagree, as
// in 1K blocks with a checksum.
struct Variant {
    const char* Label;
    BlockProtocol Protocol;
    bool OneK;
    bool Crc;  // what the receiver asks for
};

// Tests pick entries by index, so the order matters: 0 is the checksum, 1 CRC, 2 XMODEM-1K, 4
// YMODEM and 5 YMODEM-1K. Add new ones at the end.
const Variant Variants[] = {
    {"XMODEM checksum", BlockProtocol::Xmodem, false, false},
    {"XMODEM CRC", BlockProtocol::Xmodem, false, true},
    {"XMODEM-1K", BlockProtocol::Xmodem, true, true},
    {"XMODEM-1K asked for the checksum", BlockProtocol::Xmodem, true, false},
    {"YMODEM", BlockProtocol::Ymodem, false, true},
    {"YMODEM-1K", BlockProtocol::Ymodem, true, true},
};

// The data as an XMODEM receiver keeps it: padded to the end of the last block, whose
// size the sender picks (1024-byte blocks only with CRC, small ones for a short tail).
QByteArray PaddedAsSent(const QByteArray& data, bool oneK)
{
    // With oneK, 1025 bytes take one block of 1024 and, for the last byte, one of 128: end is 1152
    // and 127 pad bytes are added. A tail of up to 896 bytes goes in short blocks. Empty data
    // takes no block and gets no padding.
    qsizetype end = 0;
    while (end < data.size())
        end += oneK && data.size() - end > 7 * ShortBlock ? LongBlock : ShortBlock;
    return data + QByteArray(end - data.size(), PadByte);
}

// A sender and a receiver joined by a loop, ready to run. Folder is declared first, so it outlives
// the receiver that writes into it. Line faults and answers are set between construction and
// Loop->Run().
struct Transfer {
    explicit Transfer(const Variant& v, std::vector<QByteArray> files = {}, TransferTiming timing = TestTiming())
    {
        std::vector<std::unique_ptr<TransferSource>> sources;
        // Names count from one: file1.bin, file2.bin and so on. With no files the sender has an
        // empty list, which suits tests that use the receiver alone.
        for (size_t i = 0; i < files.size(); ++i)
            sources.push_back(std::make_unique<MemorySource>(QStringLiteral("file%1.bin").arg(i + 1), files[i]));
        BlockSendOptions send;
        send.Protocol = v.Protocol;
        send.OneK = v.OneK;
        send.Timing = timing;
        Sender = std::make_unique<BlockSender>(std::move(sources), send);
        BlockReceiveOptions receive;
        receive.Protocol = v.Protocol;
        receive.Crc = v.Crc;
        receive.XmodemName = QStringLiteral("x.bin");
        receive.Timing = timing;
        // Answer is read when the question comes, so a test may set it after construction. The
        // function keeps this, so a Transfer must not be moved.
        receive.OnExistingFile = [this](const QString& name) {
            Asked.append(name);
            return Answer;
        };
        Receiver = std::make_unique<BlockReceiver>(Folder, receive);
        Loop = std::make_unique<EngineLoop>(*Sender, *Receiver);
    }

    MemoryFolder Folder;
    std::unique_ptr<BlockSender> Sender;
    std::unique_ptr<BlockReceiver> Receiver;
    std::unique_ptr<EngineLoop> Loop;
    QStringList Asked;
    ExistingFileAnswer Answer = ExistingFileAnswer::Refuse;
};

// Whether a chunk on the sender's side is a data block (not block 0, not EOT).
bool IsDataBlock(const QByteArray& chunk)
{
    // Byte 0 is the block's start mark and byte 1 its number. A data block whose number has
    // wrapped to 0, such as the 256th, is not recognised either.
    return chunk.size() > 3 && (chunk[0] == SOH || chunk[0] == STX) && chunk[1] != 0;
}

TEST(BlockProtocol, EverySizeArrivesWhole)
{
    // Nothing, one byte, the sizes on and next to both block lengths, and a file of many blocks.
    const qsizetype sizes[] = {0, 1, 127, 128, 129, 1023, 1024, 1025, 40000};
    for (const Variant& v : Variants) {
        for (const qsizetype size : sizes) {
            SCOPED_TRACE(testing::Message() << v.Label << ", " << size << " bytes");
            const QByteArray data = RandomBytes(size, static_cast<uint32_t>(size));
            Transfer t(v, {data});
            ASSERT_TRUE(t.Loop->Run());
            EXPECT_TRUE(t.Sender->Succeeded()) << CauseName(t.Sender->Cause());
            EXPECT_TRUE(t.Receiver->Succeeded()) << CauseName(t.Receiver->Cause());
            // The sender has to follow the receiver's choice of check, so this holds for the mixed
            // variant too.
            EXPECT_EQ(t.Receiver->UsesCrc(), v.Crc);
            EXPECT_TRUE(t.Folder.Partial.empty());
            // A YMODEM header carries the file's length, so the padding is cut off; XMODEM has no
            // length and keeps it. 129 bytes arrive as 129 with YMODEM and as 256 with XMODEM.
            if (v.Protocol == BlockProtocol::Ymodem)
                EXPECT_EQ(t.Folder.Files[QStringLiteral("file1.bin")], data);
            else
                EXPECT_EQ(t.Folder.Files[QStringLiteral("x.bin")], PaddedAsSent(data, v.OneK && v.Crc));
            // The line is perfect here, so even one retry would mean that the two sides misread
            // each other.
            EXPECT_EQ(t.Sender->Progress().Retries, 0);
            EXPECT_EQ(t.Receiver->Progress().Retries, 0);
            // A sender asked for the checksum stays with short blocks whatever OneK says, hence
            // both conditions in the padding.
            EXPECT_EQ(t.Receiver->Progress().Bytes, v.Protocol == BlockProtocol::Ymodem ? size : PaddedAsSent(data, v.OneK && v.Crc).size());
        }
    }
}

TEST(BlockProtocol, BlockNumbersWrapFrom255ToZero)
{
    // Exactly 300 full blocks, so the number wraps once and no padding gets in the way of the
    // comparison at the end.
    const QByteArray data = RandomBytes(300 * 128, 7);
    Transfer t(Variants[1], {data});
    std::vector<int> numbers;
    t.Loop->AToB = [&](const QByteArray& chunk, int) {
        // XMODEM has no header block, so a number 0 here can only come from the wrap; IsDataBlock
        // leaves it out and the second condition brings it back.
        if (IsDataBlock(chunk) || (chunk.size() > 3 && chunk[0] == SOH))
            numbers.push_back(static_cast<uint8_t>(chunk[1]));
        return chunk;
    };
    ASSERT_TRUE(t.Loop->Run());
    ASSERT_EQ(numbers.size(), 300u);
    EXPECT_EQ(numbers[0], 1);
    // The list counts from 0 and blocks from 1: entry 254 is block 255, and entry 255 is block
    // 256, sent as 0.
    EXPECT_EQ(numbers[254], 255);
    EXPECT_EQ(numbers[255], 0);
    EXPECT_EQ(numbers[256], 1);
    EXPECT_EQ(t.Folder.Files[QStringLiteral("x.bin")], data);
}

TEST(BlockProtocol, YmodemBatchOfSeveralFilesEndsWithAnEmptyHeader)
{
    // The empty file sits in the middle, to show that a length of zero does not end the batch.
    const std::vector<QByteArray> files = {RandomBytes(3000, 1), QByteArray(), RandomBytes(1, 3)};
    Transfer t(Variants[5], files);
    QByteArray last;
    // Passes everything on unchanged and remembers the latest chunk, which after the run is the
    // last one sent.
    t.Loop->AToB = [&](const QByteArray& chunk, int) {
        last = chunk;
        return chunk;
    };
    ASSERT_TRUE(t.Loop->Run());
    EXPECT_TRUE(t.Receiver->Succeeded());
    ASSERT_EQ(t.Folder.Files.size(), 3u);
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(t.Folder.Files[QStringLiteral("file%1.bin").arg(i + 1)], files[i]);
    // A block 0 with no name in it tells the receiver that no file follows.
    EXPECT_EQ(last, FrameBlock(0, QByteArray(128, '\0'), true));
    EXPECT_EQ(t.Receiver->ReceivedFiles(),
              QStringList({QStringLiteral("file1.bin"), QStringLiteral("file2.bin"), QStringLiteral("file3.bin")}));
}

// A line fault on the way from sender to receiver, or back, and what must come of it.
struct FaultCase {
    const char* Label;
    bool Forward;  // damages the sender's bytes; otherwise the receiver's
    // When false, a retry is neither demanded nor forbidden; the upper bound applies to all cases.
    bool CostsARetry;
    // Gets each chunk and returns what the line delivers; an empty array means the chunk is lost.
    std::function<QByteArray(const QByteArray& chunk, int index)> Line;
};

QByteArray FlipInThirdBlock(const QByteArray& chunk, int index)
{
    QByteArray out = chunk;
    // The index counts from 0, so 3 is block 4 in XMODEM and block 3 in YMODEM, where block 0 goes
    // first. Byte 50 lies in the payload, so the block's check value no longer fits. The size test
    // lets a lone EOT pass.
    if (index == 3 && out.size() > 50)
        out[50] = static_cast<char>(out[50] ^ 0x10);
    return out;
}

TEST(BlockProtocol, DamagedOrLostBlocksAreRepeatedAndTheFileIsExact)
{
    const FaultCase faults[] = {
        {"one byte flipped", true, true, FlipInThirdBlock},
        {"block number flipped", true, true, [](const QByteArray& c, int i) {
             QByteArray out = c;
             // Byte 1 is the block number, which byte 2 repeats inverted; after the flip the two
             // no longer agree.
             if (i == 3 && out.size() > 3)
                 out[1] = static_cast<char>(out[1] ^ 0x01);
             return out;
         }},
        {"a block dropped", true, true, [](const QByteArray& c, int i) { return i == 3 ? QByteArray() : c; }},
        {"half a block", true, true, [](const QByteArray& c, int i) { return i == 3 ? c.first(c.size() / 2) : c; }},
        {"noise between blocks", true, false, [](const QByteArray& c, int i) { return i == 3 ? QByteArray("zz\x03") + c : c; }},
        {"an ACK lost", false, true, [](const QByteArray& c, int i) { return i == 4 ? QByteArray() : c; }},
        {"an ACK turned into noise", false, true, [](const QByteArray& c, int i) { return i == 4 ? QByteArray("?") : c; }},
    };
    for (const Variant& v : {Variants[1], Variants[2], Variants[5]}) {
        for (const FaultCase& fault : faults) {
            SCOPED_TRACE(testing::Message() << v.Label << ", " << fault.Label);
            // Long enough for the faults at chunks 3 and 4 to hit data in every variant: 71 short
            // blocks, or 8 long and 7 short ones.
            const QByteArray data = RandomBytes(9000, 11);
            Transfer t(v, {data});
            (fault.Forward ? t.Loop->AToB : t.Loop->BToA) = fault.Line;
            ASSERT_TRUE(t.Loop->Run());
            ASSERT_TRUE(t.Receiver->Succeeded()) << CauseName(t.Receiver->Cause());
            ASSERT_TRUE(t.Sender->Succeeded()) << CauseName(t.Sender->Cause());
            const QByteArray got = t.Folder.Files[v.Protocol == BlockProtocol::Ymodem ? QStringLiteral("file1.bin")
                                                                                       : QStringLiteral("x.bin")];
            // v.OneK is enough here, as the three variants chosen all use CRC.
            EXPECT_EQ(got, v.Protocol == BlockProtocol::Ymodem ? data : PaddedAsSent(data, v.OneK));
            // The noise comes before an intact block, which the receiver can still find, so that
            // case need not cost a retry.
            if (fault.CostsARetry) {
                EXPECT_GE(t.Sender->Progress().Retries + t.Receiver->Progress().Retries, 1);
            }
            // A fault costs time, not many retries.
            EXPECT_LE(t.Sender->Progress().Retries + t.Receiver->Progress().Retries, 3);
        }
    }
}

TEST(BlockProtocol, ABlockThatNeverArrivesIntactEndsWithTooManyRetriesOnThatBlock)
{
    const QByteArray data = RandomBytes(1000, 5);
    Transfer t(Variants[1], {data});
    t.Loop->AToB = [](const QByteArray& c, int) {
        QByteArray out = c;
        // Matches on the block's number, not the chunk's index, so every repeat of block 3 is
        // damaged as well.
        if (IsDataBlock(out) && static_cast<uint8_t>(out[1]) == 3)
            out[60] = static_cast<char>(out[60] ^ 1);
        return out;
    };
    ASSERT_TRUE(t.Loop->Run());
    EXPECT_EQ(t.Receiver->Cause(), TransferCause::TooManyRetries);
    EXPECT_EQ(t.Receiver->FailedBlock(), 3);
    // The count ends one above the limit, because the retry that exceeds it is counted before the
    // receiver gives up.
    EXPECT_EQ(t.Receiver->Progress().Retries, TestTiming().MaxRetries + 1);
    EXPECT_EQ(t.Sender->Cause(), TransferCause::PeerCancelled);
    // What arrived stays under the partial name only.
    EXPECT_TRUE(t.Folder.Files.empty());
    // Blocks 1 and 2 were good, and 2 times 128 is 256 bytes; nothing of the damaged block is
    // written.
    EXPECT_EQ(t.Folder.Partial[QStringLiteral("x.bin.part")], data.first(256));
}

TEST(BlockProtocol, ALineThatGoesQuietEndsBothSidesWithNoAnswerInTime)
{
    for (const Variant& v : {Variants[1], Variants[5]}) {
        SCOPED_TRACE(v.Label);
        Transfer t(v, {RandomBytes(5000, 2)});
        qint64 quietFrom = -1;
        // Chunks 0 to 3 pass and later ones vanish. Both directions get a copy of this function,
        // but share quietFrom by reference, so it holds the time of the first loss on either side.
        auto line = [&](const QByteArray& c, int i) {
            if (i < 4)
                return c;
            if (quietFrom < 0)
                quietFrom = t.Loop->Now;
            return QByteArray();
        };
        t.Loop->AToB = line;
        t.Loop->BToA = line;
        ASSERT_TRUE(t.Loop->Run());
        EXPECT_EQ(t.Receiver->Cause(), TransferCause::NoAnswer);
        EXPECT_TRUE(t.Sender->Cause() == TransferCause::NoAnswer) << CauseName(t.Sender->Cause());
        // Nothing heard for the silence limit ends it, not a minute later.
        EXPECT_LE(t.Loop->Now - quietFrom, TestTiming().SilenceLimitMs);
    }
}

// A receiver that asks again and again while the sender's blocks no longer arrive gives
// up after its retries, well before the silence limit, and names that cause.
TEST(BlockProtocol, RequestsThatGoUnansweredEndTheTransferWithTheirOwnCause)
{
    TransferTiming timing = TestTiming();
    // Raised far above the time the retries take; otherwise silence might end the transfer first
    // and hide the cause tested here.
    timing.SilenceLimitMs = 60000;
    Transfer t(Variants[1], {RandomBytes(1000, 3)}, timing);
    t.Loop->AToB = [](const QByteArray& c, int i) { return i < 1 ? c : QByteArray(); };  // block 1 only
    ASSERT_TRUE(t.Loop->Run());
    EXPECT_EQ(t.Receiver->Cause(), TransferCause::Unanswered) << CauseName(t.Receiver->Cause());
    // Block 1 arrived, so the receiver names the one it was still asking for.
    EXPECT_EQ(t.Receiver->FailedBlock(), 2);
    EXPECT_LT(t.Loop->Now, timing.SilenceLimitMs);
}

TEST(BlockProtocol, APeerThatNeverAnswersIsGivenUpAfterTheSilenceLimit)
{
    // Sends nothing and never finishes, so only the other side's own time limit can end the
    // exchange.
    struct Nobody : TransferEngine {
        void Start(qint64) override {}
        void OnBytes(QByteArrayView, qint64) override {}
        void OnTick(qint64) override {}
    };
    for (const Variant& v : {Variants[0], Variants[1], Variants[5]}) {
        SCOPED_TRACE(v.Label);
        {
            Transfer t(v, {RandomBytes(10, 1)});
            Nobody nobody;
            // A second loop joins the sender to Nobody; the one inside t is never run.
            EngineLoop loop(*t.Sender, nobody);
            // The result is not checked, because Nobody never reports an end.
            loop.Run(1000);
            EXPECT_EQ(t.Sender->Cause(), TransferCause::NoAnswer);
            // Exactly the limit: not earlier, and with no further wait added by a last retry.
            EXPECT_EQ(loop.Now, TestTiming().SilenceLimitMs);
        }
        {
            // Built without files, since only its receiver takes part.
            Transfer t(v);
            Nobody nobody;
            EngineLoop loop(nobody, *t.Receiver);
            QByteArray asked;
            loop.AToB = nullptr;
            loop.Run(1000);
            EXPECT_EQ(t.Receiver->Cause(), TransferCause::NoAnswer);
            EXPECT_EQ(loop.Now, TestTiming().SilenceLimitMs);
            EXPECT_TRUE(t.Folder.Created.empty()) << "no file for a transfer that never began";
        }
    }
}

TEST(BlockProtocol, XmodemReceiverFallsBackToTheChecksumForASenderThatKnowsNoCrc)
{
    // A sender that answers only NAK, as a checksum-only XMODEM sender does.
    struct ChecksumOnly : TransferEngine {
        QByteArray Heard;
        void Start(qint64) override {}
        void OnBytes(QByteArrayView bytes, qint64) override
        {
            Heard.append(bytes);
            // Sent keeps a second NAK from producing the block twice. Requests with 'C' match
            // neither branch and are only noted in Heard.
            if (bytes.contains(NAK) && !Sent) {
                Sent = true;
                Send(FrameBlock(1, PadBlock("hi", 128), false));
            } else if (bytes.contains(ACK)) {
                // Finishes right after the EOT, without waiting for the receiver's last ACK.
                Send(EOT);
                Finish();
            }
        }
        void OnTick(qint64) override {}
        void Finish() { Succeed(); }
        bool Sent = false;
    };
    ChecksumOnly sender;
    MemoryFolder folder;
    // Crc is left at its default, under which the receiver starts by asking for CRC, as the check
    // of Heard confirms.
    BlockReceiveOptions options;
    options.XmodemName = QStringLiteral("old.bin");
    options.Timing = TestTiming();
    BlockReceiver receiver(folder, options);
    EngineLoop loop(sender, receiver);
    ASSERT_TRUE(loop.Run());
    EXPECT_TRUE(receiver.Succeeded()) << CauseName(receiver.Cause());
    EXPECT_FALSE(receiver.UsesCrc());
    // Three requests for CRC go unanswered before the first NAK (0x15) asks for the checksum.
    EXPECT_TRUE(sender.Heard.startsWith("CCC\x15")) << sender.Heard.toHex().toStdString();
    EXPECT_EQ(folder.Files[QStringLiteral("old.bin")], PadBlock("hi", 128));
}

TEST(BlockProtocol, CancelFromEitherSideEndsBothAtOnce)
{
    for (const Variant& v : {Variants[1], Variants[5]}) {
        for (const bool senderCancels : {true, false}) {
            SCOPED_TRACE(testing::Message() << v.Label << (senderCancels ? ", sender cancels" : ", receiver cancels"));
            Transfer t(v, {RandomBytes(20000, 4)});
            qint64 cancelledAt = -1;
            t.Loop->BeforeStep = [&](qint64 now) {
                // Cancels in mid-file, with five blocks received and many to come. The test of
                // cancelledAt makes it happen once, although the block count may stay at 5 for
                // several steps.
                if (cancelledAt < 0 && t.Receiver->Progress().Blocks == 5) {
                    cancelledAt = now;
                    (senderCancels ? static_cast<TransferEngine&>(*t.Sender) : *t.Receiver).Cancel(now);
                }
            };
            ASSERT_TRUE(t.Loop->Run());
            // The cast gives both arms of the conditional the common base type, without which it
            // would not compile.
            TransferEngine& canceller = senderCancels ? static_cast<TransferEngine&>(*t.Sender) : *t.Receiver;
            TransferEngine& other = senderCancels ? static_cast<TransferEngine&>(*t.Receiver) : *t.Sender;
            EXPECT_EQ(canceller.Cause(), TransferCause::UserCancelled);
            EXPECT_EQ(other.Cause(), TransferCause::PeerCancelled);
            // The loop's time has not moved since the cancel, so the other side ended on the
            // cancel bytes and not on a time limit.
            EXPECT_EQ(t.Loop->Now, cancelledAt) << "no timeout waited for";
            EXPECT_TRUE(t.Folder.Files.empty());
            EXPECT_EQ(t.Folder.Partial.size(), 1u) << "the partial file is kept";
            ASSERT_FALSE(t.Loop->EventsA.empty());
            EXPECT_EQ(t.Loop->EventsA.back().What, TransferEvent::Kind::Failed);
            EXPECT_EQ(t.Loop->EventsB.back().What, TransferEvent::Kind::Failed);
        }
    }
}

TEST(BlockProtocol, BlocksOutOfSequenceEndTheTransfer)
{
    // Answers the first 'C' with block 1, which moves Next to 2, and each later ACK with block 3,
    // so block 2 is never sent.
    struct Skipper : TransferEngine {
        void Start(qint64) override {}
        void OnBytes(QByteArrayView bytes, qint64) override
        {
            if (bytes.contains('C') && Next == 1)
                Send(FrameBlock(Next++, PadBlock("one", 128), true));
            else if (bytes.contains(ACK) && Next == 2)
                Send(FrameBlock(3, PadBlock("three", 128), true));
            // Ends this side once the receiver cancels, so that the loop can finish.
            if (bytes.contains(CAN))
                Succeed();
        }
        void OnTick(qint64) override {}
        uint8_t Next = 1;
    };
    Skipper sender;
    MemoryFolder folder;
    BlockReceiveOptions options;
    options.XmodemName = QStringLiteral("x");
    options.Timing = TestTiming();
    BlockReceiver receiver(folder, options);
    EngineLoop loop(sender, receiver);
    ASSERT_TRUE(loop.Run());
    EXPECT_EQ(receiver.Cause(), TransferCause::OutOfSequence);
    // The block that was expected, not the number that came.
    EXPECT_EQ(receiver.FailedBlock(), 2);
    // Block 1 was acknowledged and stays in the partial file; the block out of turn adds nothing.
    EXPECT_EQ(folder.Partial[QStringLiteral("x.part")], PadBlock("one", 128));
}

TEST(BlockProtocol, ReadAndWriteFailuresNameTheirCause)
{
    {
        std::vector<std::unique_ptr<TransferSource>> sources;
        sources.push_back(std::make_unique<MemorySource>(QStringLiteral("a"), RandomBytes(2000, 1), 700));
        BlockSendOptions send;
        send.Timing = TestTiming();
        BlockSender sender(std::move(sources), send);
        MemoryFolder folder;
        BlockReceiveOptions receive;
        receive.XmodemName = QStringLiteral("a");
        receive.Timing = TestTiming();
        BlockReceiver receiver(folder, receive);
        EngineLoop loop(sender, receiver);
        ASSERT_TRUE(loop.Run());
        EXPECT_EQ(sender.Cause(), TransferCause::ReadFailed);
        // Reading fails at byte 700, which lies in block 6 (bytes 640 to 767); the five blocks
        // before it go out whole.
        EXPECT_EQ(sender.FailedBlock(), 6);
        EXPECT_EQ(receiver.Cause(), TransferCause::PeerCancelled);
    }
    {
        Transfer t(Variants[4], {RandomBytes(2000, 1)});
        // Set before the run, so the first write to the folder already fails.
        t.Folder.FailWrites = true;
        ASSERT_TRUE(t.Loop->Run());
        EXPECT_EQ(t.Receiver->Cause(), TransferCause::WriteFailed);
        EXPECT_EQ(t.Sender->Cause(), TransferCause::PeerCancelled);
    }
}

TEST(BlockProtocol, ATakenNameIsReplacedOnlyWhenTheCallerSaysSo)
{
    struct Case {
        const char* Label;
        ExistingFileAnswer Answer;
        bool Succeeds;
        // Null when no new file is expected.
        const char* NewName;  // where the new file is
        QByteArray OldContent;  // what the old name holds after
    };
    const QByteArray fresh = RandomBytes(500, 9);
    const Case cases[] = {
        {"refused", ExistingFileAnswer::Refuse, false, nullptr, "old"},
        {"kept both", ExistingFileAnswer::KeepBoth, true, "file1 (2).bin", "old"},
        {"replaced", ExistingFileAnswer::Replace, true, "file1.bin", fresh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        Transfer t(Variants[4], {fresh});
        // Puts a file under the name the sender is about to offer, so the receiver has to ask.
        t.Folder.Files[QStringLiteral("file1.bin")] = "old";
        t.Answer = c.Answer;
        ASSERT_TRUE(t.Loop->Run());
        // Asked once for the file, with the name as offered, whatever the answer.
        EXPECT_EQ(t.Asked, QStringList{QStringLiteral("file1.bin")});
        EXPECT_EQ(t.Receiver->Succeeded(), c.Succeeds);
        if (!c.Succeeds) {
            EXPECT_EQ(t.Receiver->Cause(), TransferCause::FileExists);
        }
        // Checked in every case: a refusal and a second copy must leave the old bytes alone, and
        // only a replacement changes them.
        EXPECT_EQ(t.Folder.Files[QStringLiteral("file1.bin")], c.OldContent);
        if (c.NewName) {
            EXPECT_EQ(t.Folder.Files[QString::fromUtf8(c.NewName)], fresh);
        }
    }
}

// A YMODEM sender of our own making, so that it can offer any name.
struct HeaderSender : TransferEngine {
    explicit HeaderSender(std::vector<QByteArray> names) : Names(std::move(names)) {}
    std::vector<QByteArray> Names;
    size_t Next = 0;
    bool InFile = false;
    void Start(qint64) override {}
    // Moves on only at a 'C' and ignores ACK and NAK. With one name, the first 'C' brings block 0,
    // the second the data and both EOTs, and the third the empty header that ends the batch.
    void OnBytes(QByteArrayView bytes, qint64) override
    {
        for (const char b : bytes) {
            // A cancel by the receiver counts as done, so the loop ends and the test can look at
            // the receiver's cause.
            if (b == CAN)
                Succeed();
            if (b != 'C')
                continue;
            if (!InFile && Next < Names.size()) {
                // The payload is the name, a zero byte and the file length in decimal, 4 for
                // "data". The literal is split because \04 would be read as one octal escape, and
                // the size is given because the constructor would otherwise stop at the zero byte.
                QByteArray payload = Names[Next] + QByteArray("\0" "4", 2);
                // A name of 126 bytes or more makes a payload of at least 128 and so needs a long
                // block; the overlong case depends on this.
                Send(FrameBlock(0, PadBlock(payload, payload.size() < 128 ? 128 : 1024, '\0'), true));
                InFile = true;
            } else if (InFile) {
                Send(FrameBlock(1, PadBlock("data", 128), true));
                // Both EOTs go at once, since this sender would not react to a NAK of the first.
                Send(EOT);
                Send(EOT);
                InFile = false;
                ++Next;
            } else {
                Send(FrameBlock(0, QByteArray(128, '\0'), true));
                Succeed();
            }
        }
    }
    void OnTick(qint64) override {}
};

TEST(BlockProtocol, HostileNamesFromAYmodemSenderStayInTheFolder)
{
    struct Case {
        const char* Label;
        QByteArray Name;
        const char* Stored;
        // Whether the receiver must announce that it stored the file under another name than the
        // one offered.
        bool Reported;
    };
    // A path is cut down to its last part, and a name with nothing usable left gets a generated
    // one. In the last case the character's second byte is 0x5C, a backslash in ASCII, so the name
    // must be decoded before it is cut at separators.
    const Case cases[] = {
        {"parents", "../../evil", "evil", true},
        {"absolute", "/etc/x", "x", true},
        {"folder only", "dir/", "received-1", true},
        {"control characters", "a\x01\x1b[2J", "received-1", true},
        {"dot dot", "..", "received-1", true},
        {"overlong", QByteArray(MaxPeerNameBytes + 10, 'n'), "received-1", true},
        {"plain", "ok.txt", "ok.txt", false},
        {"Shift-JIS", "\x82\xa0.bin", "あ.bin", false},
        {"Shift-JIS after a folder", "in\\\x95\x5c.bin", "表.bin", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        HeaderSender sender({c.Name});
        MemoryFolder folder;
        BlockReceiveOptions options;
        options.Protocol = BlockProtocol::Ymodem;
        options.Timing = TestTiming();
        BlockReceiver receiver(folder, options);
        EngineLoop loop(sender, receiver);
        ASSERT_TRUE(loop.Run());
        EXPECT_TRUE(receiver.Succeeded()) << CauseName(receiver.Cause());
        // Exactly one file, so nothing was also stored under the offered name.
        ASSERT_EQ(folder.Files.size(), 1u);
        EXPECT_EQ(folder.Files.begin()->first, QString::fromUtf8(c.Stored));
        EXPECT_EQ(folder.Files.begin()->second, QByteArray("data"));
        const bool reported = std::any_of(loop.EventsB.begin(), loop.EventsB.end(), [](const TransferEvent& e) {
            return e.What == TransferEvent::Kind::NameReplaced;
        });
        EXPECT_EQ(reported, c.Reported);
    }
}

TEST(BlockProtocol, AnEmptyNameEndsTheBatchAndWritesNothing)
{
    // The header still carries a length after the zero byte; the empty name alone must end the
    // batch.
    HeaderSender sender({QByteArray()});
    MemoryFolder folder;
    BlockReceiveOptions options;
    options.Protocol = BlockProtocol::Ymodem;
    options.Timing = TestTiming();
    BlockReceiver receiver(folder, options);
    EngineLoop loop(sender, receiver);
    // The result is not checked: the sender goes on waiting for a 'C' that the finished receiver
    // does not send.
    loop.Run();
    EXPECT_TRUE(receiver.Succeeded());
    EXPECT_TRUE(folder.Created.empty());
}

TEST(BlockProtocol, TwoRefusedNamesGetTwoGeneratedNames)
{
    // The first name has no file part and the second holds a control character, so neither can be
    // used; the number in the generated name must go up within the batch.
    HeaderSender sender({"a/", "b\x02"});
    MemoryFolder folder;
    BlockReceiveOptions options;
    options.Protocol = BlockProtocol::Ymodem;
    options.Timing = TestTiming();
    BlockReceiver receiver(folder, options);
    EngineLoop loop(sender, receiver);
    ASSERT_TRUE(loop.Run());
    EXPECT_EQ(folder.Created, QStringList({QStringLiteral("received-1"), QStringLiteral("received-2")}));
}

}  // namespace

namespace {

// Drives the receiver by hand, without a loop, so that each step happens at a chosen time in
// milliseconds.
TEST(BlockProtocol, TurnaroundHoldsAnswersBackButNotTheLastOne)
{
    TransferTiming timing = TestTiming();
    timing.TurnaroundMs = 5;
    MemoryFolder folder;
    BlockReceiveOptions options;
    options.XmodemName = QStringLiteral("t");
    options.Timing = timing;
    BlockReceiver receiver(folder, options);
    receiver.Start(0);
    EXPECT_EQ(receiver.TakeOutput(), QByteArray("C")) << "a request of its own goes at once";
    receiver.Receive(FrameBlock(1, PadBlock("x", 128), true), 100);
    EXPECT_TRUE(receiver.TakeOutput().isEmpty());
    // The block came at 100 and the turnaround is 5, so the ACK is due at 105: a tick at 104 must
    // send nothing.
    EXPECT_EQ(receiver.NextDeadline(), 105);
    receiver.Tick(104);
    EXPECT_TRUE(receiver.TakeOutput().isEmpty());
    receiver.Tick(105);
    EXPECT_EQ(receiver.TakeOutput(), QByteArray(1, ACK));
    // The EOT ends the transfer, so this ACK has to leave at 200 and not at 205.
    receiver.Receive(QByteArray(1, EOT), 200);
    EXPECT_TRUE(receiver.Succeeded());
    EXPECT_EQ(receiver.TakeOutput(), QByteArray(1, ACK)) << "nothing would send it later";
}

}  // namespace
