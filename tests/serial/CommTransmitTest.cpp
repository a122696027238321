// The transmit path: blocks, counters, the in-flight bound, ClearTrans, failed writes
// and the half-duplex RTS switching.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "CommTestSupport.h"

namespace {

using CommTransmit = ScriptedCommTest;

// The component's bound on blocks in flight.
constexpr int kMaxBlocksInFlightForTest = 32;

QByteArray Pattern(int size)
{
    QByteArray data(size, 0);
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>(i * 7 + i / 256);
    return data;
}

TEST_F(CommTransmit, SmallCallsOnAClosedPort)
{
    EXPECT_TRUE(Comm->Write(nullptr, 0));
    EXPECT_TRUE(Comm->SendString(QByteArray()));
    EXPECT_FALSE(Comm->SendByte(0x41));
    EXPECT_FALSE(Comm->SendString("abc"));
    EXPECT_TRUE(Driver->Calls().empty());
}

TEST_F(CommTransmit, LongWriteIsCutIntoBlocksAndCountedOff)
{
    auto device = OpenPort();
    device->HoldWrites(true);
    const QByteArray data = Pattern(5000);
    EXPECT_TRUE(Comm->Write(data.constData(), int(data.size())));
    EXPECT_EQ(Comm->TransPending(), 5000);

    device->HoldWrites(false);
    EXPECT_TRUE(WaitNothingPending());
    EXPECT_EQ(device->WriteLengths(), (std::vector<std::size_t>{2048, 2048, 904}));
    EXPECT_EQ(device->Written(), data);
}

TEST_F(CommTransmit, StringWithZeroBytesGoesWhole)
{
    auto device = OpenPort();
    const QByteArray data("a\0b\0", 4);
    EXPECT_TRUE(Comm->SendString(data));
    EXPECT_TRUE(WaitNothingPending());
    EXPECT_EQ(device->Written(), data);
}

TEST_F(CommTransmit, AtMostThirtyTwoBlocksInFlightWhileEventsGoOn)
{
    int received = 0;
    Comm->OnReceive = [&](TCustomCommX* sender, int size) {
        QByteArray buffer(size, 0);
        received += sender->Read(buffer.data(), size);
    };
    auto device = OpenPort();
    Comm->SetBufLenTrans(16);
    device->HoldWrites(true);

    // While Write waits for a slot, the event loop runs: a report is handled, a timer
    // sees the bound and then lets the writes go.
    int pendingSeen = -1;
    device->Receive("in between");
    Later(150ms, [&] {
        pendingSeen = Comm->TransPending();
        device->HoldWrites(false);
    });
    const QByteArray data = Pattern(16 * 40);
    EXPECT_TRUE(Comm->Write(data.constData(), int(data.size())));
    EXPECT_EQ(pendingSeen, 32 * 16);
    EXPECT_TRUE(WaitUntil([&] { return received == 10; }));
    EXPECT_TRUE(WaitNothingPending());
    EXPECT_EQ(device->Written(), data);
}

TEST_F(CommTransmit, ClosingThePortEndsAWaitingWrite)
{
    auto device = OpenPort();
    Comm->SetBufLenTrans(1);
    device->HoldWrites(true);
    Later(50ms, [&] { Comm->Close(); });
    const QByteArray data(40, 'z');
    EXPECT_FALSE(Comm->Write(data.constData(), int(data.size())));
    EXPECT_FALSE(Comm->IsOpen());
}

TEST_F(CommTransmit, BlockLengthBelowOneSendsByteByByte)
{
    auto device = OpenPort();
    Comm->SetBufLenTrans(0);
    EXPECT_TRUE(Comm->SendString("hello"));
    EXPECT_TRUE(WaitNothingPending());
    EXPECT_EQ(device->Written(), QByteArray("hello"));
    EXPECT_EQ(device->WriteLengths(), (std::vector<std::size_t>(5, 1)));
}

TEST_F(CommTransmit, ClearTransDropsQueuedBlocks)
{
    auto device = OpenPort();
    Comm->SetBufLenTrans(100);
    device->HoldWrites(true);
    EXPECT_TRUE(Comm->SendString(Pattern(1000)));
    ASSERT_TRUE(device->WaitForHeldWrite(5s));

    Comm->ClearTrans();
    EXPECT_EQ(Comm->TransPending(), 0);
    EXPECT_TRUE(device->Written().isEmpty());
    EXPECT_EQ(device->WriteLengths().size(), 1u);  // the one in progress, aborted

    // Sending goes on normally afterwards.
    device->HoldWrites(false);
    EXPECT_TRUE(Comm->SendString("after"));
    EXPECT_TRUE(WaitNothingPending());
    EXPECT_EQ(device->Written(), QByteArray("after"));
}

TEST_F(CommTransmit, ClearTransLetsTheTransmitErrorReportThrough)
{
    std::vector<int> errors;
    bool insideClearTrans = false;
    bool reportedInside = false;
    Comm->OnError = [&](TCustomCommX*, int state) {
        errors.push_back(state);
        reportedInside = insideClearTrans;
    };
    auto device = OpenPort();
    device->HoldWrites(true);
    EXPECT_TRUE(Comm->SendString(Pattern(3000)));
    ASSERT_TRUE(device->WaitForHeldWrite(5s));
    // The aborted write finds a framing error and the worker waits to report it.
    device->SetErrorWord(CE_FRAME | CE_TXFULL);

    insideClearTrans = true;
    Comm->ClearTrans();
    insideClearTrans = false;
    EXPECT_EQ(errors, std::vector<int>{CE_FRAME});
    EXPECT_TRUE(reportedInside);
    EXPECT_EQ(Comm->TransPending(), 0);
}

// Ends the test program when a call has not returned in time: a deadlock of the
// user-interface thread cannot be undone from inside the test, and a hung test would
// only end at ctest's much later time-out, without saying what hung.
class DeadlockWatch {
public:
    DeadlockWatch(std::string what, std::chrono::seconds limit) : FWhat(std::move(what))
    {
        FWatch = std::thread([this, limit] {
            std::unique_lock lock(FLock);
            if (!FDone.wait_for(lock, limit, [this] { return FReturned; })) {
                std::fprintf(stderr, "DEADLOCK: %s did not return within %lld s\n", FWhat.c_str(),
                             static_cast<long long>(limit.count()));
                std::fflush(stderr);
                std::_Exit(3);
            }
        });
    }
    ~DeadlockWatch()
    {
        {
            std::lock_guard lock(FLock);
            FReturned = true;
        }
        FDone.notify_all();
        FWatch.join();
    }

private:
    std::string FWhat;
    std::mutex FLock;
    std::condition_variable FDone;
    bool FReturned = false;
    std::thread FWatch;
};

// An OnError handler for a transmit error may call what waits for the transmit worker:
// the worker that is reporting must not be what it waits for.
enum class HandlerCall { ClearTrans, Close, Write };

struct CallFromOnError {
    const char* Name;
    HandlerCall Call;
};

void PrintTo(const CallFromOnError& c, std::ostream* os) { *os << c.Name; }

class CommCallFromOnError : public ScriptedCommTest, public ::testing::WithParamInterface<CallFromOnError> {};

TEST_P(CommCallFromOnError, ReturnsWhileTheTransmitWorkerReports)
{
    const CallFromOnError& c = GetParam();
    auto device = OpenPort();
    // One-byte blocks: the 32 sent below fill every slot, so a Write from the handler
    // needs the reporting worker to finish its block.
    Comm->SetBufLenTrans(1);
    int reports = 0;
    bool returned = false;
    bool writeResult = false;
    Comm->OnError = [&](TCustomCommX* sender, int state) {
        EXPECT_EQ(state, CE_FRAME);
        if (reports++ > 0)
            return;
        DeadlockWatch watch(std::string(c.Name) + " from OnError", 20s);
        switch (c.Call) {
        case HandlerCall::ClearTrans:
            sender->ClearTrans();
            EXPECT_EQ(sender->TransPending(), 0);
            break;
        case HandlerCall::Close:
            sender->Close();
            break;
        case HandlerCall::Write:
            writeResult = sender->SendByte('!');
            break;
        }
        returned = true;
    };
    // The first write ends with a framing error, which the worker stops to report.
    device->ScriptNextWrite({IoStatus::Aborted, 0}, CE_FRAME);
    const QByteArray data = Pattern(kMaxBlocksInFlightForTest);
    ASSERT_TRUE(Comm->SendString(data));

    ASSERT_TRUE(WaitUntil([&] { return returned; }));
    EXPECT_EQ(reports, 1);
    switch (c.Call) {
    case HandlerCall::ClearTrans:
        // Sending goes on normally afterwards.
        EXPECT_TRUE(Comm->SendString("after"));
        EXPECT_TRUE(WaitNothingPending());
        EXPECT_TRUE(device->Written().endsWith("after"));
        break;
    case HandlerCall::Close:
        EXPECT_FALSE(Comm->IsOpen());
        EXPECT_TRUE(device->IsClosed());
        break;
    case HandlerCall::Write:
        EXPECT_TRUE(writeResult);
        EXPECT_TRUE(WaitNothingPending());
        // The reported block is resumed, every other byte follows, the handler's last.
        EXPECT_EQ(device->Written(), data + "!");
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CommCallFromOnError,
                         ::testing::Values(CallFromOnError{"ClearTrans", HandlerCall::ClearTrans},
                                           CallFromOnError{"Close", HandlerCall::Close},
                                           CallFromOnError{"Write", HandlerCall::Write}),
                         [](const auto& info) { return std::string(info.param.Name); });

// How the worker treats a write that ends badly.
struct WriteOutcome {
    const char* Name;
    IoResult Result;
    uint32_t Errors;
    std::vector<std::size_t> Lengths;  // of the device writes
    int WrittenBytes;                   // of the 300 sent
    std::vector<int> Reported;
};

void PrintTo(const WriteOutcome& o, std::ostream* os) { *os << o.Name; }

const WriteOutcome kWriteOutcomes[] = {
    {"AbortedIsResumed", {IoStatus::Aborted, 100}, CE_OVERRUN, {300, 200}, 300, {CE_OVERRUN}},
    {"AbortedWithoutLineErrorIsSilent", {IoStatus::Aborted, 0}, CE_TXFULL, {300, 300}, 300, {}},
    {"FailedGivesTheBlockUp", {IoStatus::Failed, 10}, CE_FRAME | CE_RXPARITY, {300}, 10, {CE_FRAME | CE_RXPARITY}},
    {"ShortCompletionIsFinal", {IoStatus::Done, 50}, 0, {300}, 50, {}},
};

class CommWriteOutcome : public ::testing::TestWithParam<WriteOutcome> {};

TEST_P(CommWriteOutcome, IsHandledAsAWriteOfThePort)
{
    const WriteOutcome& o = GetParam();
    auto driver = std::make_shared<ScriptedCommDriver>();
    TCommX comm(nullptr, driver);
    std::vector<int> reported;
    comm.OnError = [&](TCustomCommX*, int state) { reported.push_back(state); };
    comm.Open();
    auto device = driver->LastDevice();
    device->ScriptNextWrite(o.Result, o.Errors);
    const QByteArray data = Pattern(300);
    EXPECT_TRUE(comm.SendString(data));
    EXPECT_TRUE(WaitUntil([&] { return comm.TransPending() == 0; }));
    EXPECT_EQ(device->WriteLengths(), o.Lengths);
    EXPECT_EQ(device->Written(), data.left(o.WrittenBytes));
    EXPECT_EQ(reported, o.Reported);

    // The next block goes out normally.
    EXPECT_TRUE(comm.SendString("next"));
    EXPECT_TRUE(WaitUntil([&] { return comm.TransPending() == 0; }));
    EXPECT_TRUE(device->Written().endsWith("next"));
}

INSTANTIATE_TEST_SUITE_P(Table, CommWriteOutcome, ::testing::ValuesIn(kWriteOutcomes),
                         [](const auto& info) { return std::string(info.param.Name); });

// Half-duplex: RTS goes to its transmit level 50 ms after the worker takes the first
// block of a batch, one character time before the first write, and back one character
// time after the last write of the batch.
struct HalfDuplex {
    const char* Name;
    TCommFlowCtrls Flow;
    int BitRate;
    CommEscape Raise;
    CommEscape Drop;
    double CharTimeMs;
};

void PrintTo(const HalfDuplex& h, std::ostream* os) { *os << h.Name; }

const HalfDuplex kHalfDuplex[] = {
    {"HighAt9600", cfcHalfHigh, 9600, CommEscape::SetRts, CommEscape::ClrRts, 2},
    {"LowAt9600", cfcHalfLow, 9600, CommEscape::ClrRts, CommEscape::SetRts, 2},
    {"HighAt300", cfcHalfHigh, 300, CommEscape::SetRts, CommEscape::ClrRts, 34},
};

class CommHalfDuplex : public ::testing::TestWithParam<HalfDuplex> {};

TEST_P(CommHalfDuplex, SwitchesRtsOnceAroundABatch)
{
    const HalfDuplex& h = GetParam();
    auto driver = std::make_shared<ScriptedCommDriver>();
    TCommX comm(nullptr, driver);
    comm.SetFlowCtrl(h.Flow);
    comm.Open();
    auto device = driver->LastDevice();
    if (h.BitRate != 9600)
        comm.SetBitRate(h.BitRate);  // the character time follows while open

    // The first byte opens the batch; the others queue behind the held write.
    device->HoldWrites(true);
    driver->ClearCalls();
    const auto sent = ScriptedClock::now();
    EXPECT_TRUE(comm.SendByte('a'));
    ASSERT_TRUE(device->WaitForHeldWrite(5s));
    for (char c : QByteArray("bcd"))
        EXPECT_TRUE(comm.SendByte(uint8_t(c)));
    device->HoldWrites(false);
    ASSERT_TRUE(WaitUntil([&] { return driver->Calls({"Escape"}).size() >= 2; }));

    const auto calls = driver->Calls({"Escape", "Write", "WriteEnd"});
    ASSERT_EQ(calls.size(), 2u + 4u + 4u);
    EXPECT_EQ(calls.front().Name, "Escape");
    EXPECT_EQ(calls.front().Escape, h.Raise);
    EXPECT_EQ(calls.back().Name, "Escape");
    EXPECT_EQ(calls.back().Escape, h.Drop);
    EXPECT_EQ(device->Written(), QByteArray("abcd"));

    const double slack = 1.0;  // clock granularity
    EXPECT_GE(Ms(calls[0].At - sent), 50.0 - slack);
    EXPECT_LT(Ms(calls[0].At - sent), 1000.0);
    EXPECT_GE(Ms(calls[1].At - calls[0].At), h.CharTimeMs - slack);
    const auto& lastWriteEnd = calls[calls.size() - 2];
    EXPECT_EQ(lastWriteEnd.Name, "WriteEnd");
    EXPECT_GE(Ms(calls.back().At - lastWriteEnd.At), h.CharTimeMs - slack);
    EXPECT_LT(Ms(calls.back().At - lastWriteEnd.At), h.CharTimeMs + 1000.0);
}

INSTANTIATE_TEST_SUITE_P(Table, CommHalfDuplex, ::testing::ValuesIn(kHalfDuplex),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CommTransmit, OtherFlowControlsLeaveRtsAlone)
{
    auto device = OpenPort();
    Driver->ClearCalls();
    EXPECT_TRUE(Comm->SendByte('q'));
    EXPECT_TRUE(WaitNothingPending());
    EXPECT_TRUE(Driver->Calls({"Escape"}).empty());
}

}  // namespace
