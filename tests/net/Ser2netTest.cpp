// The component on a remote port served by a real ser2net, whose serial side is a
// pseudo-terminal the test plays. What a pty cannot show: a break (the master never
// sees one; RemoteCommTest checks the break command on the wire) and a data size or
// parity (a pty keeps 8 bits without parity whatever is set).
#include <termios.h>

#include <thread>

#include "RemoteTestSupport.h"
#include "support/Ser2netServer.h"
#include "support/PtyDevice.h"

namespace {

class Ser2net : public ::testing::Test {
protected:
    void Serve(Ser2netServer::Kind kind)
    {
        if (!Ser2netServer::Available())
            GTEST_SKIP() << "ser2net is not installed (scripts/install-deps.sh installs it)";
        Device = std::make_unique<PtyDevice>();
        Server = std::make_unique<Ser2netServer>(kind, Device->SlavePath());
        ASSERT_TRUE(Server->Start());
        // The same number as the local pty: the remote entry takes precedence.
        Comm = MakeComm();
        CollectInto(*Comm, Received);
    }
    std::unique_ptr<TCommX> MakeComm()
    {
        auto comm = std::make_unique<TCommX>(nullptr, RemoteDriver(Device->PortNo(), Server->Address()));
        comm->SetPortNo(Device->PortNo());
        comm->SetLanguage(clEnglish);
        comm->SetFlowCtrl(cfcNone);
        return comm;
    }
    void TearDown() override
    {
        Comm.reset();
        Server.reset();
        Device.reset();
    }

    std::unique_ptr<PtyDevice> Device;
    std::unique_ptr<Ser2netServer> Server;
    std::unique_ptr<TCommX> Comm;
    QByteArray Received;
};

TEST_F(Ser2net, MebibyteEachWayArrivesExact)
{
    Serve(Ser2netServer::Kind::Rfc2217);
    Comm->SetBitRate(115200);
    Comm->Open();
    constexpr int Size = 1024 * 1024;

    const QByteArray out = EveryByteValuePattern(Size, 1);
    QByteArray far;
    std::thread farSide([&] { far = Device->Receive(Size, LongWait * 2); });
    EXPECT_TRUE(Comm->SendString(out));
    farSide.join();
    EXPECT_EQ(far.size(), Size);
    EXPECT_TRUE(far == out) << "the bytes the pty received differ from the bytes sent";

    const QByteArray in = EveryByteValuePattern(Size, 2);
    bool sent = false;
    std::thread device([&] { sent = Device->Send(in, LongWait * 2); });
    const bool all = WaitUntil([&] { return Received.size() >= Size; }, LongWait * 2);
    device.join();
    EXPECT_TRUE(sent);
    EXPECT_TRUE(all) << Received.size();
    EXPECT_TRUE(Received == in) << "the bytes the component received differ from the bytes sent";
}

TEST_F(Ser2net, RateAndStopBitsReachTheServersLine)
{
    Serve(Ser2netServer::Kind::Rfc2217);
    Comm->SetBitRate(115200);
    Comm->SetStopBit(csb2);
    Comm->SetCharSize(7);  // the server answers 7; its pty keeps 8 bits
    Comm->Open();
    EXPECT_TRUE(WaitUntil([&] { return LineRate(Device->SlaveTermios()) == 115200; }, LongWait));
    EXPECT_TRUE(Device->SlaveTermios().ControlFlags & CSTOPB);

    Comm->SetBitRate(57600);
    Comm->SetStopBit(csb1);
    EXPECT_TRUE(WaitUntil([&] { return LineRate(Device->SlaveTermios()) == 57600; }, LongWait));
    EXPECT_FALSE(Device->SlaveTermios().ControlFlags & CSTOPB);
}

TEST_F(Ser2net, RawTcpCarriesBytesAndNoSettings)
{
    Serve(Ser2netServer::Kind::RawTcp);
    constexpr uint32_t serverRate = 9600;  // as the server's configuration says
    Comm->SetBitRate(115200);
    Comm->Open();
    // The server sets its line up when a client connects.
    ASSERT_TRUE(WaitUntil([&] { return LineRate(Device->SlaveTermios()) == serverRate; }, LongWait));
    const QByteArray out = EveryByteValuePattern(4096, 3);
    EXPECT_TRUE(Comm->SendString(out));
    EXPECT_TRUE(Device->Receive(out.size(), LongWait) == out) << "0xFF goes as it is, never doubled";
    Comm->SetBitRate(300);
    Comm->SetStopBit(csb2);
    EXPECT_EQ(LineRate(Device->SlaveTermios()), serverRate) << "raw TCP leaves the settings to the server";

    const QByteArray in = EveryByteValuePattern(4096, 4);
    ASSERT_TRUE(Device->Send(in));
    EXPECT_TRUE(WaitUntil([&] { return Received.size() >= in.size(); }, LongWait));
    EXPECT_TRUE(Received == in);
}

TEST_F(Ser2net, StoppedServerIsALostDeviceAndTheSameSettingsOpenAgain)
{
    Serve(Ser2netServer::Kind::Rfc2217);
    Comm->SetBitRate(38400);
    bool lost = false;
    Comm->OnDeviceLost = [&](TCustomCommX*) { lost = true; };
    Comm->Open();
    Server->Stop();
    ASSERT_TRUE(WaitUntil([&] { return lost; }, LongWait));
    EXPECT_TRUE(Comm->DeviceLost());
    EXPECT_FALSE(Comm->SendString("refused"));

    // What auto-reconnect does once the server is back: close, open with the same settings.
    Comm->Close();
    ASSERT_TRUE(Server->Start());
    Comm->Open();
    EXPECT_FALSE(Comm->DeviceLost());
    EXPECT_TRUE(WaitUntil([&] { return LineRate(Device->SlaveTermios()) == 38400; }, LongWait));
    EXPECT_TRUE(Comm->SendString("back"));
    EXPECT_EQ(Device->Receive(4, LongWait), "back");
}

TEST_F(Ser2net, SecondClientIsToldThePortIsHeld)
{
    Serve(Ser2netServer::Kind::Rfc2217);
    Comm->Open();
    auto second = MakeComm();
    const QString detail = OpenFailureDetail(*second);
    EXPECT_TRUE(detail.contains(QStringLiteral("held by another client"))) << detail.toStdString();
    EXPECT_TRUE(detail.contains(QStringLiteral("Port already in use"))) << "the server's own words";
    EXPECT_FALSE(second->IsOpen());
    // The first client is undisturbed.
    EXPECT_TRUE(Comm->SendString("first"));
    EXPECT_EQ(Device->Receive(5, LongWait), "first");
}

// A server whose serial device is missing still accepts, says so and closes: that is
// no other client holding the port, and the user is told the server's words.
TEST(Ser2netFailure, MissingDeviceBehindTheServerIsNamedAsSuch)
{
    if (!Ser2netServer::Available())
        GTEST_SKIP() << "ser2net is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Ser2netServer::Kind kind : {Ser2netServer::Kind::Rfc2217, Ser2netServer::Kind::RawTcp}) {
        Ser2netServer server(kind, folder.filePath(QStringLiteral("no-such-tty")));
        ASSERT_TRUE(server.Start());
        SCOPED_TRACE(server.Address().toStdString());
        for (const TCommLanguage language : {clEnglish, clJapanese}) {
            TCommX comm(nullptr, RemoteDriver(9, server.Address()));
            comm.SetPortNo(9);
            comm.SetLanguage(language);
            const QString detail = OpenFailureDetail(comm);
            const QString cause = language == clEnglish
                                      ? QStringLiteral("could not open the serial device behind the port.")
                                      : QStringLiteral("サーバーがその先のシリアルデバイスを開けませんでした。");
            EXPECT_TRUE(detail.contains(cause)) << detail.toStdString();
            EXPECT_TRUE(detail.contains(QStringLiteral("(Device open failure"))) << "the server's own words";
            EXPECT_FALSE(detail.contains(QStringLiteral("another client"))) << detail.toStdString();
            EXPECT_FALSE(detail.contains(QStringLiteral("別のクライアント"))) << detail.toStdString();
            EXPECT_FALSE(comm.IsOpen());
        }
    }
}

TEST_F(Ser2net, RawAccepterIsNotRfc2217)
{
    Serve(Ser2netServer::Kind::RawTcp);
    NetOpenOptions quick;
    quick.NegotiationLimit = 500ms;
    TCommX comm(nullptr, RemoteDriver(Device->PortNo(), Server->Address().replace("tcp://", "rfc2217://"), quick));
    comm.SetPortNo(Device->PortNo());
    comm.SetLanguage(clEnglish);
    const QString detail = OpenFailureDetail(comm);
    EXPECT_TRUE(detail.contains(QStringLiteral("does not speak RFC 2217"))) << detail.toStdString();
}

}  // namespace
