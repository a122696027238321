// A receive buffer length from a settings file the program did not write (the integer
// limit, or a negative value) must not let the driver's input queue grow without bound:
// the queue stops at its ceiling, the rest waits in the kernel, and nothing is lost.
#include "CommTestSupport.h"
#include "support/FloodingDevice.h"
#include "support/PtyDevice.h"

namespace {

constexpr int kQueueCeiling = 256 * 1024;

class CommQueueBound : public ::testing::TestWithParam<int> {};

TEST_P(CommQueueBound, InputQueueStopsAtItsCeilingAndLosesNothing)
{
    PtyDevice device(9);
    TCommX comm;
    comm.SetPortNo(9);
    comm.SetBufLenReceive(GetParam());
    comm.SetTimeOutReceive(0);
    comm.Open();

    // Nobody reads: the device fills every buffer on the way.
    FloodingDevice flood(device.MasterFd(), 4);
    flood.LimitTo(4 * kQueueCeiling);
    flood.Start();
    ASSERT_TRUE(WaitUntil([&] { return comm.ReceiveCount() >= kQueueCeiling; }, 20s)) << comm.ReceiveCount();
    RunEvents(300ms);
    EXPECT_EQ(comm.ReceiveCount(), kQueueCeiling);
    EXPECT_LT(flood.Sent(), uint64_t(4 * kQueueCeiling)) << "the device could write everything: nothing holds it";

    // Every byte comes out, in order.
    QByteArray received;
    QByteArray buffer(kQueueCeiling, '\0');
    ASSERT_TRUE(WaitUntil(
        [&] {
            const int got = comm.Read(buffer.data(), int(buffer.size()));
            if (got > 0)
                received += buffer.left(got);
            return uint64_t(received.size()) == flood.Sent() && flood.Sent() == uint64_t(4 * kQueueCeiling);
        },
        30s))
        << received.size() << " of " << flood.Sent();
    flood.Stop();
    EXPECT_TRUE(received == StreamBytes(flood.Seed(), 0, std::size_t(received.size())));
    comm.Close();
}

INSTANTIATE_TEST_SUITE_P(BufLenReceive, CommQueueBound, ::testing::Values(2147483647, -1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param < 0 ? std::string("Negative") : std::string("IntegerLimit");
                         });

}  // namespace
