// Raw sending: the bytes go out unchanged and in order; pacing puts its pauses after
// line ends and bytes, counted from when the bytes before have left.
#include <gtest/gtest.h>

#include "EngineLoop.h"
#include "MemoryFiles.h"
#include "transfer/RawSender.h"

using namespace transfer;

namespace {

// Drives RawSender by hand on a simulated clock and checks which bytes leave at what time.
// RunAlone plays the port: it takes output, reports it drained, and otherwise moves the clock to
// the sender's next deadline. The pacing tests compare the resulting pieces with a table; others
// call Start, TakeOutput, OutputDrained and Cancel directly to check how a send ends.
struct Piece {
    qint64 At;
    QByteArray Bytes;
    bool operator==(const Piece&) const = default;
};

// GoogleTest finds this overload by argument type and uses it in failure messages; hex makes CR
// and LF visible.
void PrintTo(const Piece& p, std::ostream* os)
{
    *os << p.At << ":" << p.Bytes.toHex().toStdString();
}

// Runs the sender alone; each piece leaves the port `drainMs` after it was handed over.
std::vector<Piece> RunAlone(RawSender& sender, qint64 drainMs = 0, int maxSteps = 100000)
{
    std::vector<Piece> pieces;
    qint64 now = 0;
    sender.Start(now);
    // The step limit makes a sender that does not finish fail the test instead of hanging it.
    for (int step = 0; step < maxSteps && !sender.Finished(); ++step) {
        const QByteArray out = sender.TakeOutput();
        if (!out.isEmpty()) {
            pieces.push_back({now, out});
            now += drainMs;
            sender.OutputDrained(now);
            // Asks for output again before the clock moves, since more may be ready at the same
            // time.
            continue;
        }
        // A negative deadline means the sender waits for nothing that time could bring, so going
        // on would not help.
        if (sender.NextDeadline() < 0)
            break;
        // A deadline that has already passed must not turn the clock back.
        now = std::max(now, sender.NextDeadline());
        sender.Tick(now);
    }
    return pieces;
}

std::unique_ptr<TransferSource> Text(const QByteArray& bytes)
{
    return std::make_unique<MemorySource>(QStringLiteral("t.txt"), bytes);
}

TEST(RawSender, PacingPausesAfterLineEndsAndBytes)
{
    struct Case {
        const char* Label;
        QByteArray Data;
        RawPacing Pacing;
        qint64 DrainMs;
        std::vector<Piece> Expected;
    };
    // Pacing is given as the pause after a line end, then the pause after a byte. For "a\nb" with
    // {50, 10}, the line end goes at 10 and b at 10 + 10 + 50 = 70. With a drain of 30, "a\n" has
    // left at 30 and the next line goes at 80. In the split case CR is the last byte of the first
    // PieceBytes bytes and LF comes after it.
    const Case cases[] = {
        {"no pacing: one piece", "ab\r\ncd\n", {0, 0}, 0, {{0, "ab\r\ncd\n"}}},
        {"line ends: LF, CR LF, lone CR", "ab\r\ncd\ne\rf", {50, 0}, 0,
         {{0, "ab\r\n"}, {50, "cd\n"}, {100, "e\r"}, {150, "f"}}},
        {"bytes", "abc", {0, 10}, 0, {{0, "a"}, {10, "b"}, {20, "c"}}},
        {"bytes and line ends add up", "a\nb", {50, 10}, 0, {{0, "a"}, {10, "\n"}, {70, "b"}}},
        {"pause counts from the drain", "a\nb\n", {50, 0}, 30, {{0, "a\n"}, {80, "b\n"}}},
        {"CR LF split across reads still one line end", QByteArray(RawSender::PieceBytes - 1, 'x') + "\r\ny", {5, 0}, 0,
         {{0, QByteArray(RawSender::PieceBytes - 1, 'x') + "\r\n"}, {5, "y"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        RawSender sender(Text(c.Data), c.Pacing);
        EXPECT_EQ(RunAlone(sender, c.DrainMs), c.Expected);
        EXPECT_TRUE(sender.Succeeded());
        EXPECT_EQ(sender.Progress().Bytes, c.Data.size());
    }
}

TEST(RawSender, LargeFileGoesOutWholeInBoundedPieces)
{
    const QByteArray data = RandomBytes(1000000, 3);
    RawSender sender(Text(data), {});
    QByteArray sent;
    for (const Piece& p : RunAlone(sender)) {
        EXPECT_LE(p.Bytes.size(), RawSender::PieceBytes);
        sent += p.Bytes;
    }
    EXPECT_EQ(sent, data);
    EXPECT_TRUE(sender.Succeeded());
}

TEST(RawSender, DoneOnlyOnceTheLastBytesHaveLeft)
{
    RawSender sender(Text("abc"), {});
    sender.Start(0);
    EXPECT_EQ(sender.TakeOutput(), QByteArray("abc"));
    EXPECT_FALSE(sender.Finished());
    sender.Tick(1000);
    EXPECT_FALSE(sender.Finished()) << "time alone does not drain the port";
    sender.OutputDrained(1000);
    EXPECT_TRUE(sender.Succeeded());
}

TEST(RawSender, EmptyFileSucceedsAtOnceAndCancelSendsNothing)
{
    RawSender empty(Text(""), {});
    // There are no bytes to drain, so success must come from Start itself.
    empty.Start(0);
    EXPECT_TRUE(empty.Succeeded());

    RawSender sender(Text(QByteArray(100, 'a')), {0, 10});
    sender.Start(0);
    // Takes what is ready, so that anything found after the cancel would be new output.
    sender.TakeOutput();
    sender.Cancel(1);
    EXPECT_EQ(sender.Cause(), TransferCause::UserCancelled);
    EXPECT_TRUE(sender.TakeOutput().isEmpty()) << "a raw send has no cancel bytes";
}

TEST(RawSender, ReadFailureEndsWithItsCause)
{
    RawSender sender(std::make_unique<MemorySource>(QStringLiteral("r"), QByteArray(50000, 'a'), 20000), {});
    RunAlone(sender);
    EXPECT_EQ(sender.Cause(), TransferCause::ReadFailed);
}

}  // namespace
