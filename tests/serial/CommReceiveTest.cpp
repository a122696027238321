// The receive path: reports in order on the user-interface thread, Read and ReadByte,
// and a worker that never spins.
#include <ctime>

#include "CommTestSupport.h"
#include "support/ProcessProbe.h"

namespace {

using CommReceive = ScriptedCommTest;

// For reads that must end long before their time-out.
constexpr int kLongTimeOutMs = 30000;

// Tests how TCommX delivers input, using a scripted driver and device in place of a port. A test
// installs its handlers, opens the port, lets the device produce bytes, line errors or failures,
// and checks the callbacks and the results of Read and ReadByte. Read gives a byte count, 0 on
// time-out, and -1 for a closed port, a null buffer or a failed read; ReadByte gives 0 to 255, or
// -1 when there is no byte. Handlers run while the test waits, so their effects are checked after
// WaitUntil or RunEvents.
TEST_F(CommReceive, ErrorsThenBreakThenReceive)
{
    std::vector<std::string> events;
    Comm->OnError = [&](TCustomCommX* sender, int state) {
        EXPECT_EQ(sender, Comm.get());
        events.push_back("error " + std::to_string(state));
    };
    Comm->OnBreak = [&](TCustomCommX*) { events.push_back("break"); };
    Comm->OnReceive = [&](TCustomCommX*, int size) {
        events.push_back("receive " + std::to_string(size));
        QByteArray buffer(size, 0);
        EXPECT_EQ(Comm->Read(buffer.data(), size), size);
    };
    auto device = OpenPort();

    device->ErrorsBreakAndReceive(CE_OVERRUN | CE_RXPARITY | CE_RXOVER, "xy");
    ASSERT_TRUE(WaitUntil([&] { return events.size() >= 3; }));
    // The state holds only the reportable bits: CE_OVERRUN (2) and CE_RXPARITY (4) make 6, while
    // CE_RXOVER is masked out.
    EXPECT_EQ(events, (std::vector<std::string>{"error 6", "break", "receive 2"}));

    // Only overrun, parity and framing errors are reported.
    events.clear();
    device->LineErrors(CE_RXOVER | CE_TXFULL);
    // The framing error acts as a marker: had the previous word been reported, its event would
    // stand before "error 8".
    device->LineErrors(CE_FRAME);
    ASSERT_TRUE(WaitUntil([&] { return !events.empty(); }));
    // Gives a surplus event time to show up before the exact comparison.
    RunEvents(50ms);
    EXPECT_EQ(events, std::vector<std::string>{"error 8"});
}

TEST_F(CommReceive, OnReceiveRunsOnTheUserInterfaceThreadAndNeverWithZero)
{
    std::vector<int> sizes;
    const auto uiThread = std::this_thread::get_id();
    Comm->OnReceive = [&](TCustomCommX*, int size) {
        EXPECT_EQ(std::this_thread::get_id(), uiThread);
        sizes.push_back(size);
        QByteArray buffer(size, 0);
        Comm->Read(buffer.data(), size);
    };
    auto device = OpenPort();

    // A report that finds the input queue empty fires nothing.
    Driver->ClearCalls();
    device->Signal(EV_RXCHAR);
    // The call list was just cleared, so a new WaitEvent shows that the worker has dealt with the
    // signal and gone back to waiting.
    ASSERT_TRUE(WaitUntil([&] { return Driver->Calls({"WaitEvent"}).size() >= 1; }));
    RunEvents(50ms);
    EXPECT_TRUE(sizes.empty());

    device->Receive("abc");
    ASSERT_TRUE(WaitUntil([&] { return !sizes.empty(); }));
    // Three bytes delivered together make one report of 3, not three reports of 1.
    EXPECT_EQ(sizes, std::vector<int>{3});

    // Nothing after Close, whatever arrives.
    Comm->Close();
    device->Receive("late");
    RunEvents(100ms);
    EXPECT_EQ(sizes, std::vector<int>{3});
}

TEST_F(CommReceive, ReadOnAClosedPortOrWithoutBuffer)
{
    char buffer[4];
    EXPECT_EQ(Comm->Read(buffer, 4), -1);
    EXPECT_EQ(Comm->ReadByte(), -1);
    OpenPort();
    Driver->ClearCalls();
    EXPECT_EQ(Comm->Read(nullptr, 4), -1);
    // The null buffer is turned down before any read reaches the driver.
    EXPECT_TRUE(Driver->Calls({"StartRead"}).empty());
}

TEST_F(CommReceive, ReadReturnsWhatIsQueuedAtOnce)
{
    auto device = OpenPort();
    device->Receive("12345");
    EXPECT_TRUE(WaitUntil([&] { return Comm->ReceiveCount() == 5; }));
    char buffer[10] = {};
    EXPECT_EQ(Comm->Read(buffer, 10), 5);
    EXPECT_EQ(QByteArray(buffer, 5), QByteArray("12345"));

    // The explicit length keeps the zero byte, which a C string would drop. ReadByte must return
    // it as 0, distinct from the -1 for no byte.
    device->Receive(QByteArray("\xFF\x00", 2));
    EXPECT_EQ(Comm->ReadByte(), 255);
    EXPECT_EQ(Comm->ReadByte(), 0);
}

TEST_F(CommReceive, ReadByteTimesOutOrTakesTheFirstByte)
{
    auto device = OpenPort();
    Comm->SetTimeOutReceive(300);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Comm->ReadByte(), -1);
    EXPECT_GE(Ms(std::chrono::steady_clock::now() - start), 290.0);
    char buffer[4];
    // The same time-out that ReadByte reports as -1 is a count of 0 from Read.
    EXPECT_EQ(Comm->Read(buffer, 4), 0);

    // A read that sat out its time-out would take the whole of it; a busy machine needs
    // nowhere near so long to bring the byte.
    Comm->SetTimeOutReceive(kLongTimeOutMs);
    Later(50ms, [&] { device->Receive("Z"); });
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(Comm->ReadByte(), 'Z');
    // The bound is 30000 * 0.6 = 18000 ms, far above the 50 ms delay and well below the time-out.
    EXPECT_LT(Ms(std::chrono::steady_clock::now() - start), kLongTimeOutMs * 0.6);
}

TEST_F(CommReceive, ReadStartedInsideAPendingReadHasItsOwnState)
{
    auto device = OpenPort();
    Comm->SetTimeOutReceive(400);
    // ReadByte does not return -2, so this value would show that the inner read never finished.
    int inner = -2;
    int activeReads = 0;
    Later(30ms, [&] {
        // Must be scheduled before ReadByte blocks below. The outer read starts at 0 ms, the inner
        // at about 30 ms, and "AB" arrives at about 60 ms, when both are pending.
        Later(30ms, [&] {
            activeReads = device->ActiveReads();
            device->Receive("AB");
        });
        inner = Comm->ReadByte();
    });
    char outer[4] = {};
    // Returns 1 though 4 were asked for: the inner read takes 'A', and the outer one ends with the
    // 'B' that is left.
    EXPECT_EQ(Comm->Read(outer, 4), 1);
    EXPECT_EQ(activeReads, 2);
    EXPECT_EQ(inner, 'A');
    EXPECT_EQ(outer[0], 'B');
}

TEST_F(CommReceive, ClosingThePortEndsAPendingRead)
{
    OpenPort();
    Comm->SetTimeOutReceive(kLongTimeOutMs);
    Later(50ms, [&] { Comm->Close(); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Comm->ReadByte(), -1);
    EXPECT_LT(Ms(std::chrono::steady_clock::now() - start), kLongTimeOutMs * 0.6);
}

TEST_F(CommReceive, FailedReadReportsLineErrorsAtOnce)
{
    std::vector<int> errors;
    Comm->OnError = [&](TCustomCommX*, int state) { errors.push_back(state); };
    auto device = OpenPort();
    // A read can be refused when it is started or fail later while pending; both ways must give
    // the same result.
    for (auto failure : {ScriptedCommDevice::ReadFailure::AtStart, ScriptedCommDevice::ReadFailure::WhilePending}) {
        errors.clear();
        device->SetErrorWord(CE_FRAME | CE_OVERRUN | CE_BREAK);
        device->FailNextRead(failure);
        EXPECT_EQ(Comm->ReadByte(), -1);
        // CE_BREAK is left out of the state, as OnError carries only overrun, parity and framing:
        // 8 | 2 = 10.
        EXPECT_EQ(errors, std::vector<int>{CE_FRAME | CE_OVERRUN});
    }
    // Without line errors a failed read is silent.
    errors.clear();
    device->FailNextRead(ScriptedCommDevice::ReadFailure::WhilePending);
    char buffer[2];
    // A failure gives -1, which keeps it apart from the 0 of a time-out.
    EXPECT_EQ(Comm->Read(buffer, 2), -1);
    EXPECT_TRUE(errors.empty());
}

// A worker that waits must sleep, not spin: with reports arriving and nobody taking
// the bytes, and with a device whose waits fail at once.
TEST_F(CommReceive, NoThreadSpinsWhileBytesArriveUnread)
{
    auto device = OpenPort();
    RunEvents(50ms);
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, [&] { device->Receive("data"); });
    feeder.start(20);
    const double cpuBefore = ProcessProbe::CpuMilliseconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    RunEvents(300ms);
    const double cpu = ProcessProbe::CpuMilliseconds() - cpuBefore;
    const double wall = Ms(std::chrono::steady_clock::now() - wallBefore);
    feeder.stop();
    EXPECT_LT(cpu, wall * 0.5) << "cpu " << cpu << " ms over " << wall << " ms";
    EXPECT_GT(Comm->ReceiveCount(), 0);
}

TEST_F(CommReceive, NoThreadSpinsWhenTheDeviceCanNoLongerWait)
{
    auto device = OpenPort();
    device->FailWaits();
    RunEvents(20ms);
    const double cpuBefore = ProcessProbe::CpuMilliseconds();
    // Sleeping instead of running events keeps this thread idle, so the CPU time measured comes
    // from the other threads.
    std::this_thread::sleep_for(300ms);
    const double cpu = ProcessProbe::CpuMilliseconds() - cpuBefore;
    EXPECT_LT(cpu, 100.0);
    // And Close still ends the worker.
    Comm->Close();
    EXPECT_FALSE(Comm->IsOpen());
}

}  // namespace
