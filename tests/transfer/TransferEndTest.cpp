// How a block transfer ends, in memory: a far side that throws away the cancel that
// came with a block still hears the next one; a receiver that leaves without answering
// the end leaves a success behind and nothing more on the line; and what the far side
// still sends after the end is taken by the transfer, except what is no part of it.
#include <gtest/gtest.h>

#include "EngineLoop.h"
#include "MemoryFiles.h"
#include "transfer/BlockReceiver.h"
#include "transfer/BlockSender.h"
#include "transfer/TransferFraming.h"

using namespace transfer;

namespace {

// Checks the last phase of XMODEM and YMODEM transfers: cancelling, the tail in which the far
// side's leftover bytes are still taken, and an end that gets no answer. Some tests join a real
// sender and receiver through EngineLoop, whose hooks drop chosen bytes and note times. Others
// feed one engine by hand with Start, Receive, Tick and OutputDrained, then look at TakeOutput and
// TakeUnclaimed. Both kinds use TestTiming and files in memory.
std::unique_ptr<BlockSender> MakeSender(BlockProtocol protocol, const QByteArray& data)
{
    std::vector<std::unique_ptr<TransferSource>> files;
    files.push_back(std::make_unique<MemorySource>(QStringLiteral("f.bin"), data));
    BlockSendOptions options;
    options.Protocol = protocol;
    options.Timing = TestTiming();
    return std::make_unique<BlockSender>(std::move(files), options);
}

std::unique_ptr<BlockReceiver> MakeReceiver(BlockProtocol protocol, MemoryFolder& folder)
{
    BlockReceiveOptions options;
    options.Protocol = protocol;
    // XMODEM carries no file name, so the receiver has to be given one; YMODEM sends it in block
    // 0.
    options.XmodemName = QStringLiteral("x.bin");
    options.Timing = TestTiming();
    return std::make_unique<BlockReceiver>(folder, options);
}

// Searches from the back for the latest event of that kind and gives null if there is none. The
// pointer leads into the vector, so the vector must stay alive and unchanged while it is used.
const TransferEvent* Last(const std::vector<TransferEvent>& events, TransferEvent::Kind kind)
{
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->What == kind)
            return &*it;
    return nullptr;
}

TEST(TransferEnd, ACancelTheFarSideThrewAwayIsToldAgainOnItsNextTurn)
{
    // Many receivers and senders clear their input right after they answer or send a
    // block; the line here loses our first cancel the way they do.
    struct Case {
        const char* Label;
        BlockProtocol Protocol;
        bool SenderCancels;
    };
    const Case cases[] = {
        {"XMODEM, we send", BlockProtocol::Xmodem, true},
        {"YMODEM, we send", BlockProtocol::Ymodem, true},
        {"XMODEM, we receive", BlockProtocol::Xmodem, false},
        {"YMODEM, we receive", BlockProtocol::Ymodem, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        // Declared before the receiver and so destroyed after it, because sinks refer back to the
        // folder.
        MemoryFolder folder;
        auto sender = MakeSender(c.Protocol, RandomBytes(20000, 8));
        auto receiver = MakeReceiver(c.Protocol, folder);
        EngineLoop loop(*sender, *receiver);
        loop.RunTails = true;
        // The cast gives both branches of the conditional one type; without it, sender and
        // receiver are unrelated operands and the line does not compile.
        TransferEngine& canceller = c.SenderCancels ? static_cast<TransferEngine&>(*sender) : *receiver;
        TransferEngine& far = c.SenderCancels ? static_cast<TransferEngine&>(*receiver) : *sender;
        qint64 cancelledAt = -1;
        qint64 farEndedAt = -1;
        // The far side's end is looked for before the cancel is made, so an end noted at
        // cancelledAt comes from a later step at the same clock time.
        loop.BeforeStep = [&](qint64 now) {
            if (farEndedAt < 0 && far.Finished())
                farEndedAt = now;
            // Three blocks in, the transfer is well under way and much of the 20000 bytes is still
            // to come. The check on cancelledAt keeps the cancel from being made twice.
            if (cancelledAt < 0 && receiver->Progress().Blocks == 3) {
                cancelledAt = now;
                canceller.Cancel(now);
                EXPECT_TRUE(canceller.AwaitsPeerTurn());
            }
        };
        int cancelsLost = 0;
        const auto losesFirstCancel = [&](const QByteArray& chunk, int) {
            if (cancelsLost == 0 && chunk.contains(TransferEngine::CancelSequence())) {
                ++cancelsLost;
                // Cuts out the cancel alone and passes on whatever shared the chunk with it, such
                // as block data or an answer.
                QByteArray kept = chunk;
                return kept.replace(TransferEngine::CancelSequence(), QByteArray());
            }
            return chunk;
        };
        (c.SenderCancels ? loop.AToB : loop.BToA) = losesFirstCancel;
        ASSERT_TRUE(loop.Run());
        // Guards the test itself: had no cancel been lost, the checks below would pass without a
        // retelling.
        EXPECT_EQ(cancelsLost, 1);
        EXPECT_EQ(canceller.Cause(), TransferCause::UserCancelled);
        EXPECT_EQ(far.Cause(), TransferCause::PeerCancelled) << CauseName(far.Cause());
        EXPECT_EQ(farEndedAt, cancelledAt) << "the far side heard at its next turn, not after a timeout";
        EXPECT_FALSE(canceller.AwaitsPeerTurn());
        EXPECT_FALSE(canceller.InTail());
    }
}

TEST(TransferEnd, TheCancelIsRepeatedOnEveryTurnUntilTheFarSideCancelsToo)
{
    // 1000 bytes need several XMODEM blocks, so the file is unfinished when the cancel comes.
    auto sender = MakeSender(BlockProtocol::Xmodem, RandomBytes(1000, 2));
    sender->Start(0);
    sender->Receive("C", 10);
    // The C asks for the first block with CRC. Taking that block here leaves it in flight and
    // unanswered, so the output after Cancel is the cancel sequence alone.
    ASSERT_TRUE(sender->TakeOutput().startsWith(SOH));
    sender->Cancel(20);
    EXPECT_EQ(sender->TakeOutput(), TransferEngine::CancelSequence());
    struct Turn {
        QByteArray FarSends;
        QByteArray WeAnswer;
    };
    const Turn turns[] = {
        {QByteArray(1, ACK), TransferEngine::CancelSequence()},   // it answered the block in flight
        {QByteArray(1, NAK), TransferEngine::CancelSequence()},   // it asks for a block again
        {QByteArray("CC"), TransferEngine::CancelSequence()},     // twice in a read: told once
        {QByteArray(2, CAN) + "\b\b", QByteArray()},              // it heard: nothing more to say
        {QByteArray(1, NAK), QByteArray()},
    };
    qint64 now = 100;
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.FarSends.toHex().toStdString());
        sender->Receive(t.FarSends, now += 100);
        // Holds for the last two turns as well: the far side's own cancel stops the repeating, but
        // the tail goes on and still swallows the late NAK.
        EXPECT_TRUE(sender->InTail());
        EXPECT_EQ(sender->TakeOutput(), t.WeAnswer);
    }
    // Answers and cancel bytes belong to the transfer, so none of them may come out as the far
    // side's text.
    EXPECT_TRUE(sender->TakeUnclaimed().isEmpty());
}

TEST(TransferEnd, TheTailIsTakenButNotTheFarSidesOwnTextNorAnythingAfterItsTime)
{
    const QByteArray cancelReply = QByteArray(10, CAN) + QByteArray(10, '\b');
    {
        SCOPED_TRACE("sender: the answer to the block in flight, the far side's cancel, its prompt");
        auto sender = MakeSender(BlockProtocol::Xmodem, RandomBytes(1000, 2));
        sender->Start(0);
        sender->Receive("C", 10);
        sender->Cancel(20);
        sender->TakeOutput();
        // The reply is cut after 7 of its 10 CANs, so the sender must recognise a cancel spread
        // over two reads. The second read brings 3 CANs, 10 backspaces and then the prompt, which
        // has to come out whole from its CR on.
        sender->Receive(QByteArray(1, ACK) + cancelReply.first(7), 40);
        sender->Receive(cancelReply.sliced(7) + "\r\nU-Boot> ", 50);
        EXPECT_EQ(sender->TakeUnclaimed(), QByteArray("\r\nU-Boot> "));
        EXPECT_FALSE(sender->InTail()) << "the far side's own text ends the tail";
    }
    {
        SCOPED_TRACE("receiver: the rest of the block cut off by the cancel, and the next block");
        MemoryFolder folder;
        auto receiver = MakeReceiver(BlockProtocol::Xmodem, folder);
        receiver->Start(0);
        const QByteArray block1 = FrameBlock(1, RandomBytes(128, 3), true);
        // If these CANs were taken for a cancel instead of block data, the receiver would believe
        // it had been heard and stop repeating.
        const QByteArray block2 = FrameBlock(2, QByteArray(128, CAN), true);  // data that looks like a cancel
        // 40 bytes end inside the 128 data bytes, so the cancel falls in the middle of a block.
        receiver->Receive(block1.first(40), 10);
        receiver->Cancel(20);
        // The C is the receiver's opening request from Start, which had not been taken yet and so
        // comes out ahead of the cancel.
        EXPECT_EQ(receiver->TakeOutput(), QByteArray(1, 'C') + TransferEngine::CancelSequence());
        receiver->Receive(block1.sliced(40), 30);
        EXPECT_EQ(receiver->TakeOutput(), TransferEngine::CancelSequence()) << "told again once the block is through";
        receiver->Receive(block2, 40);
        EXPECT_EQ(receiver->TakeOutput(), TransferEngine::CancelSequence());
        receiver->Receive(cancelReply + "abort", 50);
        EXPECT_EQ(receiver->TakeUnclaimed(), QByteArray("abort"));
    }
    {
        SCOPED_TRACE("after the tail's time, nothing is taken");
        auto sender = MakeSender(BlockProtocol::Xmodem, RandomBytes(1000, 2));
        sender->Start(0);
        sender->Receive("C", 10);
        sender->Cancel(20);
        qint64 now = 20;
        // Time moves 500 ms a round, and the limit of 100 rounds stops the loop if the tail does
        // not end by itself.
        for (int i = 0; i < 100 && sender->InTail(); ++i) {
            sender->Receive(QByteArray(1, NAK), now += 500);  // a far side that never stops asking
            sender->Tick(now);
        }
        EXPECT_FALSE(sender->InTail());
        // Fresh NAKs must not extend the tail past its limit, which is counted here from the
        // cancel at 20.
        EXPECT_LE(now - 20, TransferEngine::TailLimitMs);
        EXPECT_EQ(sender->NextDeadline(), -1);
    }
    {
        SCOPED_TRACE("a quiet line ends the tail early");
        auto sender = MakeSender(BlockProtocol::Xmodem, RandomBytes(1000, 2));
        sender->Start(0);
        sender->Receive("C", 10);
        sender->Cancel(20);
        // The quiet time is counted from when our bytes left the port at 25, not from the cancel
        // at 20.
        sender->OutputDrained(25);
        EXPECT_EQ(sender->NextDeadline(), 25 + TransferEngine::PeerTurnQuietMs);
        sender->Tick(25 + TransferEngine::PeerTurnQuietMs);
        EXPECT_FALSE(sender->AwaitsPeerTurn()) << "a far side that says nothing is reading";
        // The retelling is also timed from the drain at 25, not from the tick that ended the wait
        // for the peer's turn.
        const qint64 retold = 25 + TransferEngine::QuietRetellMs;
        EXPECT_EQ(sender->NextDeadline(), retold);
        // Clears the block and the first cancel, so the next output can be nothing but the
        // retelling.
        sender->TakeOutput();
        sender->Tick(retold);
        EXPECT_EQ(sender->TakeOutput(), TransferEngine::CancelSequence())
            << "a far side that lost the cancel with its last answer waits for data, reading: told once more";
        sender->OutputDrained(retold);
        // The next deadline is the end of the tail rather than another retelling, and it counts
        // from the second drain.
        EXPECT_EQ(sender->NextDeadline(), retold + TransferEngine::TailQuietMs) << "and only once";
        sender->Tick(retold + TransferEngine::TailQuietMs);
        EXPECT_TRUE(sender->TakeOutput().isEmpty());
        EXPECT_FALSE(sender->InTail());
    }
}

TEST(TransferEnd, AnEndLeftUnansweredSucceedsWithANoteAndIsNotSentAgain)
{
    // Every data block is acknowledged; then the receiver leaves without its last answer.
    struct Case {
        const char* Label;
        BlockProtocol Protocol;
        qsizetype Size;
        // The receiver's chunks are lost from the one that follows this many EOTs on.
        int AfterEots;
    };
    // A value of -1 marks the case where the EOTs are answered and the loss starts with the reply
    // to the empty block 0. The last case needs 2 because the first EOT is still answered and the
    // sender then sends a second.
    const Case cases[] = {
        {"XMODEM: EOT unanswered", BlockProtocol::Xmodem, 3000, 1},
        {"XMODEM, empty file: EOT unanswered", BlockProtocol::Xmodem, 0, 1},
        {"YMODEM: the empty block 0 unanswered", BlockProtocol::Ymodem, 3000, -1},
        {"YMODEM: the last EOT unanswered", BlockProtocol::Ymodem, 3000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        MemoryFolder folder;
        auto sender = MakeSender(c.Protocol, RandomBytes(c.Size, 6));
        auto receiver = MakeReceiver(c.Protocol, folder);
        EngineLoop loop(*sender, *receiver);
        std::vector<QByteArray> sent;
        qint64 endSentAt = -1;
        qint64 senderEndedAt = -1;
        loop.BeforeStep = [&](qint64 now) {
            if (senderEndedAt < 0 && sender->Finished())
                senderEndedAt = now;
        };
        int eots = 0;
        loop.AToB = [&](const QByteArray& chunk, int) {
            sent.push_back(chunk);
            // The whole chunk has to be one EOT, so a byte of the same value inside block data is
            // not counted.
            eots += chunk == QByteArray(1, EOT) ? 1 : 0;
            // For -1 the end is the closing block 0: SOH, number 0, and a zero where the file name
            // would start. The block 0 that opens the file has a name there and comes before any
            // EOT.
            if (endSentAt < 0 && (c.AfterEots < 0 ? chunk.startsWith(SOH) && chunk[1] == 0 && chunk[3] == 0 && eots > 0
                                                   : eots == c.AfterEots))
                endSentAt = loop.Now;
            return chunk;
        };
        loop.BToA = [&](const QByteArray& chunk, int) {
            // AToB counts an EOT before the receiver can answer it, so the reply to that EOT is
            // already dropped. For -1 the receiver's chunks pass until it has finished.
            const bool gone = c.AfterEots < 0 ? receiver->Finished() : eots >= c.AfterEots;
            return gone ? QByteArray() : chunk;
        };
        loop.Run();
        ASSERT_TRUE(sender->Finished());
        EXPECT_TRUE(sender->Succeeded()) << CauseName(sender->Cause());
        const TransferEvent* done = Last(loop.EventsA, TransferEvent::Kind::Done);
        ASSERT_NE(done, nullptr);
        EXPECT_TRUE(done->EndUnanswered);
        const TransferEvent* fileDone = Last(loop.EventsA, TransferEvent::Kind::FileDone);
        ASSERT_NE(fileDone, nullptr);
        // With -1 the file's own EOT was answered and just the close of the batch is open, so the
        // note belongs on Done but not on FileDone.
        EXPECT_EQ(fileDone->EndUnanswered, c.AfterEots >= 0);
        ASSERT_GE(endSentAt, 0);
        EXPECT_LE(senderEndedAt - endSentAt, TransferTiming().EndAnswerWaitMs) << "a few seconds, not tens";
        ASSERT_FALSE(sent.empty());
        const QByteArray& last = sent.back();
        // Accepts either form of end, a lone EOT or a block 0, as the last chunk on the line.
        EXPECT_TRUE(last == QByteArray(1, EOT) || (last.startsWith(SOH) && last[1] == 0))
            << "nothing after the end: " << last.toHex().toStdString();
        // Both YMODEM EOTs are the same single byte, so the case with AfterEots 2 counts 2
        // although neither is a repeat after silence.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), last), c.AfterEots == 2 ? 2 : 1) << "the end went once";
    }
}

TEST(TransferEnd, AnEndAnsweredLateIsStillSentAgainWhenTheReceiverAsks)
{
    // A NAK is an answer: the receiver is there and wants the end again.
    auto sender = MakeSender(BlockProtocol::Xmodem, QByteArray("abc"));
    sender->Start(0);
    sender->Receive("C", 10);
    sender->TakeOutput();
    // "abc" fits in one block, so this ACK completes the data and the EOT follows at once.
    sender->Receive(QByteArray(1, ACK), 20);
    EXPECT_EQ(sender->TakeOutput(), QByteArray(1, EOT));
    sender->Receive(QByteArray(1, NAK), 2000);
    EXPECT_EQ(sender->TakeOutput(), QByteArray(1, EOT));
    sender->Receive(QByteArray(1, ACK), 2100);
    EXPECT_TRUE(sender->Succeeded());
    // Kept in a variable because Last returns a pointer into it, and because one batch of events
    // serves both checks.
    const std::vector<TransferEvent> events = sender->TakeEvents();
    ASSERT_NE(Last(events, TransferEvent::Kind::Done), nullptr);
    // The ACK at 2100 answered the second EOT, so the earlier NAK leaves no note on the result.
    EXPECT_FALSE(Last(events, TransferEvent::Kind::Done)->EndUnanswered);
}

}  // namespace
