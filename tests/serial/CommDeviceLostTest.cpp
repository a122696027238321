// The device goes away while the port is open (a USB adapter pulled out; here the pty's
// master end closes and its slave node disappears). Whatever the port was doing at that
// moment: nothing spins, nothing crashes, every operation still returns, Close works and
// leaves no descriptor or thread behind, and the same COM<n> opens again once the
// device is back. The component tells that its device is gone (DeviceLost, one
// OnDeviceLost) and refuses to send what could reach no device.
#include <sys/ioctl.h>

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include "CommTestSupport.h"
#include "support/FloodingDevice.h"
#include "support/ProcessProbe.h"
#include "support/PtyDevice.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the port is busy with when the device goes away.
enum class Activity {
    Idle,
    Receiving,     // the device floods; bytes are queued in the driver and the kernel
    Transmitting,  // the device reads nothing; the transmit worker is blocked in a write
    Reading,       // a ReadByte is waiting for its time-out
};

std::string ActivityName(const ::testing::TestParamInfo<Activity>& info)
{
    switch (info.param) {
    case Activity::Idle: return "Idle";
    case Activity::Receiving: return "Receiving";
    case Activity::Transmitting: return "Transmitting";
    case Activity::Reading: return "Reading";
    }
    return "Unknown";
}

class CommDeviceLost : public ::testing::TestWithParam<Activity> {
protected:
    static constexpr int kPortNo = 9;
    static constexpr int kBigBlock = 64 * 1024;
    static constexpr int kBigSend = 4 * kBigBlock;

    void SetUp() override
    {
        ProcessProbe::WarmUpThreads();
        baseline = ProcessProbe::Resources::Now();
        comm.SetPortNo(kPortNo);
        comm.SetBitRate(115200);
        comm.SetLanguage(clEnglish);
        comm.OnReceive = [this](TCustomCommX* sender, int size) {
            QByteArray buffer(size, '\0');
            const int got = sender->Read(buffer.data(), size);
            if (got > 0)
                received += buffer.left(got);
        };
        comm.OnDeviceLost = [this](TCustomCommX*) { ++lostReports; };
    }

    // Resources as before the test, once the worker threads have ended.
    bool BackToBaseline()
    {
        return WaitUntil([&] { return ProcessProbe::Resources::Now() == baseline; }, 5s);
    }

    // What the port wrote and the device has not read yet.
    int BytesWaitingAtTheDevice() const
    {
        int waiting = 0;
        return ioctl(device.MasterFd(), FIONREAD, &waiting) == 0 ? waiting : -1;
    }

    // Sends a round of traffic both ways and checks it arrived whole.
    void ExpectTrafficBothWays(const QByteArray& tag)
    {
        received.clear();
        ASSERT_TRUE(device.Send(tag));
        EXPECT_TRUE(WaitUntil([&] { return received == tag; })) << received.toStdString();
        EXPECT_TRUE(comm.SendString(tag + "-back"));
        EXPECT_EQ(device.Receive(std::size_t(tag.size() + 5)), tag + "-back");
    }

    PtyDevice device{kPortNo};
    ProcessProbe::Resources baseline;
    TCommX comm;
    QByteArray received;
    int lostReports = 0;
};

TEST_P(CommDeviceLost, GoesIdleClosesAndOpensAgainWhenTheDeviceIsBack)
{
    const QString slavePath = device.SlavePath();
    // Reads after the loss must end at once; one that sat out this time-out would take
    // far longer than a busy machine needs.
    comm.SetTimeOutReceive(30000);
    comm.Open();
    ExpectTrafficBothWays("before");

    // Busy the port, then pull the device out.
    std::unique_ptr<FloodingDevice> flood;
    int readResult = 0;
    Clock::duration readTook{};
    switch (GetParam()) {
    case Activity::Idle:
        device.CloseMaster();
        break;
    case Activity::Receiving:
        flood = std::make_unique<FloodingDevice>(device.MasterFd(), 7);
        flood->Start();
        ASSERT_TRUE(WaitUntil([&] { return received.size() > 256 * 1024; }, 20s));
        flood->Stop();
        device.CloseMaster();
        break;
    case Activity::Transmitting:
        // Far more than the pty buffers, in few blocks and with no write time-out to
        // end the wait: the worker blocks in its write until the device goes.
        comm.SetTimeOutTrans(0);
        comm.SetBufLenTrans(kBigBlock);
        ASSERT_TRUE(comm.SendString(QByteArray(kBigSend, 'w')));
        ASSERT_TRUE(WaitUntil([&] { return BytesWaitingAtTheDevice() > 0; }));
        EXPECT_GT(comm.TransPending(), 0);
        device.CloseMaster();
        break;
    case Activity::Reading: {
        Later(200ms, [&] { device.CloseMaster(); });
        const auto start = Clock::now();
        readResult = comm.ReadByte();
        readTook = Clock::now() - start;
        break;
    }
    }
    if (GetParam() == Activity::Reading) {
        EXPECT_EQ(readResult, -1);
        EXPECT_LT(Ms(readTook), 18000.0) << "a pending read sat out its time-out after the device went away";
    }

    // Whatever was queued for sending is dropped, not stuck.
    EXPECT_TRUE(WaitUntil([&] { return comm.TransPending() == 0; }));
    // The slave node is gone, as a pulled adapter's node would be.
    EXPECT_TRUE(WaitUntil([&] { return !QFileInfo::exists(slavePath); }));

    // Within a second everything settles; after that the process is idle.
    ProcessProbe::CpuOfIdleEventLoop(1000ms);
    EXPECT_LT(ProcessProbe::CpuOfIdleEventLoop(2000ms), 150ms) << "something spins after the device went away";

    // The loss is told once; sending is refused instead of vanishing unseen.
    EXPECT_TRUE(comm.DeviceLost());
    EXPECT_EQ(lostReports, 1);

    // Every operation still returns, and none raises.
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_FALSE(comm.SendString("late"));
    EXPECT_FALSE(comm.SendByte('x'));
    EXPECT_EQ(comm.TransPending(), 0);
    EXPECT_EQ(comm.ReceiveCount(), 0);
    const auto readStart = Clock::now();
    EXPECT_EQ(comm.ReadByte(), -1);
    EXPECT_LT(Ms(Clock::now() - readStart), 18000.0);
    comm.SetRts(true);
    comm.SetDtr(true);
    comm.ClearReceive();
    comm.ClearTrans();

    const auto closeStart = Clock::now();
    comm.Close();
    EXPECT_LT(Ms(Clock::now() - closeStart), 3000.0);
    EXPECT_EQ(comm.Handle(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(comm.DeviceLost());

    // While the device is away the port cannot be opened.
    EXPECT_EQ(RaisedMessage([&] { comm.Open(); }), QStringLiteral("Can not open port."));

    // The device comes back as a new pty under the same number.
    ASSERT_TRUE(device.Reopen());
    EXPECT_TRUE(BackToBaseline()) << "now " << ProcessProbe::Resources::Now().Describe() << ", before "
                                  << baseline.Describe();
    comm.Open();
    EXPECT_FALSE(comm.DeviceLost());
    ExpectTrafficBothWays("after");
    comm.Close();
    EXPECT_EQ(lostReports, 1);
    EXPECT_TRUE(BackToBaseline()) << "now " << ProcessProbe::Resources::Now().Describe() << ", before "
                                  << baseline.Describe();
}

INSTANTIATE_TEST_SUITE_P(WhileThePort, CommDeviceLost,
                         ::testing::Values(Activity::Idle, Activity::Receiving, Activity::Transmitting, Activity::Reading),
                         ActivityName);

// The component is destroyed, not closed, after its device went away.
TEST(CommDeviceLostDestruction, DestroyingTheComponentAfterTheDeviceWentAway)
{
    PtyDevice device(9);
    ProcessProbe::WarmUpThreads();
    const auto baseline = ProcessProbe::Resources::Now();
    {
        TCommX comm;
        comm.SetPortNo(9);
        comm.SetTimeOutTrans(0);
        comm.SetBufLenTrans(64 * 1024);
        comm.Open();
        ASSERT_TRUE(comm.SendString(QByteArray(256 * 1024, 'w')));
        device.CloseMaster();
    }
    ASSERT_TRUE(device.Reopen());
    EXPECT_TRUE(WaitUntil([&] { return ProcessProbe::Resources::Now() == baseline; }))
        << "now " << ProcessProbe::Resources::Now().Describe() << ", before " << baseline.Describe();
}

}  // namespace
