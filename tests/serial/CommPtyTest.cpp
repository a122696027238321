// The serial component on a real device: a pseudo-terminal played by the test.
#include <ctime>

#include "CommTestSupport.h"
#include "PtyPeer.h"
#include "support/PtyDevice.h"
#include "support/ProcessProbe.h"

namespace {

// Exercises a TCommX on a pseudo-terminal whose far end the test holds. The fixture creates the
// device first and gives its port number to the component; tests then write and read the other
// side through Device or a PtyPeer. Bytes the component reports pass through OnReceive into
// Received, to be compared with what was sent. Those callbacks run while the test's thread sits in
// WaitUntil, RunEvents or a waiting component call, so checks on Received follow such a wait. Two
// tests compare process CPU time with elapsed time to catch a spinning worker.
QByteArray Pattern(int size, int seed)
{
    QByteArray data(size, 0);
    // A xorshift generator stays at zero once its state is zero. Seeds 1 and 2, as used below,
    // give two different non-zero starts and so two different streams.
    uint32_t x = 2463534242u + seed;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = static_cast<char>(x);
    }
    return data;
}

class CommPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        Device = std::make_unique<PtyDevice>();
        Comm = std::make_unique<TCommX>();
        Comm->SetPortNo(Device->PortNo());
        Comm->SetBitRate(115200);
    }
    void TearDown() override
    {
        // The component goes first, so that its port is closed while the device still exists.
        Comm.reset();
        Device.reset();
    }

    // Takes everything the component reports from OnReceive.
    void CollectReceived()
    {
        Comm->OnReceive = [this](TCustomCommX* sender, int size) {
            EXPECT_GT(size, 0);
            // Received has no lock; it relies on this callback running on the thread that built
            // the fixture.
            EXPECT_EQ(std::this_thread::get_id(), UiThread);
            QByteArray buffer(size, 0);
            const int n = sender->Read(buffer.data(), size);
            // The reported size must already be queued, so a short read is a failure. A failing
            // ASSERT leaves only this callback, not the test.
            ASSERT_EQ(n, size);
            Received += buffer;
        };
    }

    const std::thread::id UiThread = std::this_thread::get_id();
    std::unique_ptr<PtyDevice> Device;
    std::unique_ptr<TCommX> Comm;
    QByteArray Received;
};

TEST_F(CommPty, OpenSendReceiveClose)
{
    CollectReceived();
    Comm->Open();
    ASSERT_TRUE(Comm->IsOpen());
    EXPECT_EQ(LineRate(Device->SlaveTermios()), 115200u);

    EXPECT_TRUE(Comm->SendString("hello"));
    EXPECT_EQ(Device->Receive(5), QByteArray("hello"));
    // The peer can hold the bytes before the component has lowered its pending count, hence a wait
    // and not a single check.
    EXPECT_TRUE(WaitUntil([&] { return Comm->TransPending() == 0; }));

    ASSERT_TRUE(Device->Send("world"));
    EXPECT_TRUE(WaitUntil([&] { return Received == "world"; }));

    Comm->Close();
    EXPECT_EQ(Comm->Handle(), INVALID_HANDLE_VALUE);
    // Nothing fires after Close, whatever arrives.
    ASSERT_TRUE(Device->Send("late"));
    RunEvents(100ms);
    EXPECT_EQ(Received, QByteArray("world"));

    // Reopening is a full Open on the same device.
    Comm->Open();
    ASSERT_TRUE(Device->Send("again"));
    // Only the ending is compared, because the test leaves open whether "late", sent while the
    // port was closed, turns up after reopening.
    EXPECT_TRUE(WaitUntil([&] { return Received.endsWith("again"); }));
}

TEST_F(CommPty, SecondOpenerIsRefused)
{
    Comm->Open();
    TCommX second;
    second.SetPortNo(Device->PortNo());
    for (TCommLanguage language : {clJapanese, clEnglish}) {
        second.SetLanguage(language);
        EXPECT_EQ(RaisedMessage([&] { second.Open(); }), language == clEnglish
                                                              ? QStringLiteral("Can not open port.")
                                                              : QStringLiteral("ポートをオープンできませんでした"));
    }
    EXPECT_FALSE(second.IsOpen());
    // The first holder is undisturbed.
    EXPECT_TRUE(Comm->SendString("mine"));
    EXPECT_EQ(Device->Receive(4), QByteArray("mine"));
}

TEST_F(CommPty, ReadAndReadByte)
{
    Comm->Open();
    ASSERT_TRUE(Device->Send(QByteArray("12345")));
    // Read hands over what is queued, so all five bytes must be in before asking; otherwise it
    // could return fewer.
    ASSERT_TRUE(WaitUntil([&] { return Comm->ReceiveCount() == 5; }));
    char buffer[10] = {};
    EXPECT_EQ(Comm->Read(buffer, 10), 5);
    EXPECT_EQ(QByteArray(buffer, 5), QByteArray("12345"));

    // 0xFF must come back as 255: sign-extended from a char it would be -1, the result for a
    // time-out.
    ASSERT_TRUE(Device->Send(QByteArray("\xFF", 1)));
    EXPECT_EQ(Comm->ReadByte(), 255);

    Comm->SetTimeOutReceive(200);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Comm->ReadByte(), -1);
    // 10 ms of slack under the 200 ms time-out allows for timer granularity.
    EXPECT_GE(Ms(std::chrono::steady_clock::now() - start), 190.0);

    Comm->SetTimeOutReceive(3000);
    Later(50ms, [&] { Device->Send("Q"); });
    EXPECT_EQ(Comm->ReadByte(), 'Q');
}

TEST_F(CommPty, EveryByteArrivesOnceAndInOrderBothWays)
{
    CollectReceived();
    Comm->Open();
    const QByteArray out = Pattern(200000, 1);
    const QByteArray in = Pattern(200000, 2);

    // The peer sends while the component writes; OnReceive runs inside Write's waits.
    PtyPeer peer(Device->MasterFd(), in, out.size(), 30s);
    EXPECT_TRUE(Comm->SendString(out));
    // Using >= lets surplus bytes end the wait too; the comparison below then fails on them.
    EXPECT_TRUE(WaitUntil([&] { return Received.size() >= in.size(); }, 30s));
    peer.Join();
    EXPECT_EQ(peer.Received(), out);
    EXPECT_EQ(Received, in);
}

TEST_F(CommPty, NoThreadSpinsWhileBytesArriveUnread)
{
    Comm->Open();  // no OnReceive: nobody takes the bytes
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, [&] { Device->Send("tick"); });
    feeder.start(20);
    // Lets the work of opening finish before the CPU reading starts.
    RunEvents(50ms);
    const double cpuBefore = ProcessProbe::CpuMilliseconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    RunEvents(300ms);
    const double cpu = ProcessProbe::CpuMilliseconds() - cpuBefore;
    const double wall = Ms(std::chrono::steady_clock::now() - wallBefore);
    feeder.stop();
    // One spinning thread uses about as much CPU as wall time, so over 300 ms the limit is roughly
    // 150 ms.
    EXPECT_LT(cpu, wall * 0.5) << "cpu " << cpu << " ms over " << wall << " ms";
    // Without bytes having arrived, low CPU use would prove nothing.
    EXPECT_GT(Comm->ReceiveCount(), 0);
}

TEST_F(CommPty, DeviceGoneWhileOpen)
{
    CollectReceived();
    Comm->Open();
    // With the master closed, a poll on the slave side returns at once with a hang-up, so a worker
    // that merely waited again would spin.
    Device->CloseMaster();
    RunEvents(50ms);
    const double cpuBefore = ProcessProbe::CpuMilliseconds();
    RunEvents(300ms);
    EXPECT_LT(ProcessProbe::CpuMilliseconds() - cpuBefore, 150.0);
    // Nothing can reach a device that is gone: the bytes are refused, not accepted and
    // silently dropped.
    EXPECT_FALSE(Comm->SendString("into the void"));
    EXPECT_EQ(Comm->TransPending(), 0);
    Comm->Close();
    EXPECT_FALSE(Comm->IsOpen());
}

TEST_F(CommPty, DestroyWhileOpenAndFastReopen)
{
    CollectReceived();
    for (int round = 0; round < 2; ++round) {
        Comm->Open();
        Device->Send("xyz");
        EXPECT_TRUE(Comm->SendString(QByteArray(10000, 'r')));
        Comm->Close();
    }
    Comm->Open();
    EXPECT_TRUE(Comm->SendString(QByteArray(70000, 'd')));  // 32 blocks and more
    Comm.reset();  // destroyed open, with output still queued
    Comm = std::make_unique<TCommX>();
    // Only the port number is set again; the new component opens with its default bit rate and
    // without an OnReceive handler.
    Comm->SetPortNo(Device->PortNo());
    Comm->Open();
    EXPECT_TRUE(Comm->IsOpen());
}

}  // namespace
