// The serial component on a Windows COM port: bytes from the device reach OnReceive on
// the user-interface thread and are read whole; what the program sends reaches the
// device; Close releases the port for the next Open.
#include "serial/CommTestSupport.h"
#include "support/ComPair.h"

namespace {

// SetUp opens the peer but only configures the component; each test calls Open itself. Bytes from
// the peer gather in Received, which the tests wait on.
class Win32CommPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here returns from SetUp, so the pair can be dereferenced below. TearDown still
        // runs then, with Comm null.
        WIRLEX_REQUIRE_COM_PAIR();
        if (RunningUnderWine() && !qEnvironmentVariableIsSet("LD_PRELOAD"))
            GTEST_SKIP() << "Wine fails WaitCommEvent on a pty at once (995: no modem lines), so the "
                            "receive worker hears nothing unless tests/win32/wine/PtyModemLines.c is preloaded";
        Peer = std::make_unique<ComPeer>(TestComPair()->Peer);
        ASSERT_TRUE(Peer->IsOpen());
        Comm = std::make_unique<TCommX>();
        Comm->SetPortNo(TestComPair()->Device);
        Comm->SetBitRate(115200);
        Comm->OnReceive = [this](TCustomCommX* sender, int size) {
            EXPECT_EQ(std::this_thread::get_id(), UiThread);
            QByteArray buffer(size, '\0');
            const int n = sender->Read(buffer.data(), size);
            // A failed ASSERT leaves only this callback, so a short read adds nothing to Received.
            ASSERT_EQ(n, size);
            Received += buffer;
        };
    }

    // Received is declared after Comm and would be destroyed before it; resetting Comm here keeps
    // the callback's target alive as long as the component.
    void TearDown() override { Comm.reset(); }

    const std::thread::id UiThread = std::this_thread::get_id();
    std::unique_ptr<ComPeer> Peer;
    std::unique_ptr<TCommX> Comm;
    QByteArray Received;
};

TEST_F(Win32CommPortTest, ReceivesAndSendsThroughTheWorkers)
{
    Comm->Open();
    ASSERT_TRUE(Comm->IsOpen());
    QByteArray sent;
    // Each byte value goes once, so zero and the XON/XOFF characters (0x11, 0x13) must arrive as
    // plain data too.
    for (int i = 0; i < 256; ++i)
        sent.append(char(i));
    ASSERT_TRUE(Peer->Send(sent));
    EXPECT_TRUE(WaitUntil([&] { return Received.size() >= sent.size(); }));
    EXPECT_EQ(Received, sent);

    ASSERT_TRUE(Comm->SendString(QByteArray("ATZ\r")));
    EXPECT_EQ(Peer->Receive(4), "ATZ\r");
    EXPECT_TRUE(WaitUntil([&] { return Comm->TransPending() == 0; }));
}

TEST_F(Win32CommPortTest, ClosedPortOpensAgain)
{
    for (int round = 0; round < 2; ++round) {
        Comm->Open();
        ASSERT_TRUE(Comm->IsOpen()) << round;
        ASSERT_TRUE(Peer->Send("x"));
        EXPECT_TRUE(WaitUntil([&] { return Received.endsWith('x'); })) << round;
        // Without this the first round's 'x' would satisfy the second round's wait.
        Received.clear();
        Comm->ClearTrans();
        Comm->ClearReceive();
        Comm->Close();
        EXPECT_FALSE(Comm->IsOpen());
    }
}

TEST_F(Win32CommPortTest, MissingPortRaisesAndStaysClosed)
{
    Comm->SetPortNo(250);
    // Passes for whatever text the error carries; Win32CommOpenCauseTest checks the wording.
    EXPECT_NE(RaisedMessage([&] { Comm->Open(); }), "<no ECommError>");
    EXPECT_FALSE(Comm->IsOpen());
}

}  // namespace
