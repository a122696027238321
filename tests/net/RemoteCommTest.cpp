// The network driver and the component over it, against a small server of the test's
// own (FakeComPortServer) for what a server on a pseudo-terminal cannot show, and the
// causes of a failed open. Nothing here needs a pseudo-terminal or ser2net, so these
// run in the Windows build too.
#include <algorithm>
#include <thread>
#include <vector>

#include "FakeComPortServer.h"
#include "RemoteTestSupport.h"
#include "platform/net/TelnetCodec.h"
#include "serial/OpenFailureText.h"
#include "support/LoopbackSocket.h"
#include "support/PlatformWarnings.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace Telnet;

Bytes ControlBytes(uint8_t command, uint8_t value) { return ComPortCommand(command, value); }

Bytes NoticeFromServer(uint8_t command, uint8_t value)
{
    return {Iac, Sb, OptionComPort, uint8_t(command + ComPort::ServerOffset), value, Iac, Se};
}

QString FakeAddress(const FakeComPortServer& server)
{
    return QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.Port());
}

class RemoteComm : public ::testing::Test {
protected:
    void OpenOn(FakeComPortServer& server)
    {
        Comm = std::make_unique<TCommX>(nullptr, RemoteDriver(9, FakeAddress(server)));
        Comm->SetPortNo(9);
        Comm->SetLanguage(clEnglish);
        CollectInto(*Comm, Received);
        Comm->Open();
    }
    void TearDown() override { Comm.reset(); }

    std::unique_ptr<TCommX> Comm;
    QByteArray Received;
};

TEST_F(RemoteComm, LineStateNoticesAreTheComponentsErrorsAndBreaks)
{
    struct Case {
        const char* Name;
        uint8_t LineState;
        int ErrorState;  // 0: none expected
        bool Break;
    };
    const std::vector<Case> cases = {
        {"framing", ComPort::LineFraming, CE_FRAME, false},
        {"overrun and parity", ComPort::LineOverrun | ComPort::LineParity, CE_OVERRUN | CE_RXPARITY, false},
        {"break", ComPort::LineBreak, 0, true},
        {"break with a framing error", ComPort::LineBreak | ComPort::LineFraming, CE_FRAME, true},
    };
    FakeComPortServer server;
    OpenOn(server);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<int> errors;
        int breaks = 0;
        Comm->OnError = [&](TCustomCommX*, int state) { errors.push_back(state); };
        Comm->OnBreak = [&](TCustomCommX*) { ++breaks; };
        Received.clear();
        // The data after the notice tells that the notice has been handled.
        Bytes stream = NoticeFromServer(ComPort::NotifyLineState, c.LineState);
        stream.push_back('!');
        server.Send(stream);
        ASSERT_TRUE(WaitUntil([&] { return Received.contains('!'); }, LongWait));
        EXPECT_EQ(errors, c.ErrorState ? std::vector<int>{c.ErrorState} : std::vector<int>{});
        EXPECT_EQ(breaks, c.Break ? 1 : 0);
    }
}

TEST_F(RemoteComm, ModemLinesBreakAndPurgesReachTheServer)
{
    FakeComPortServer server;
    OpenOn(server);
    Comm->SetDtr(false);
    EXPECT_TRUE(server.WaitReceived(ControlBytes(ComPort::SetControl, ComPort::DtrOff)));
    Comm->SetRts(true);
    EXPECT_TRUE(server.WaitReceived(ControlBytes(ComPort::SetControl, ComPort::RtsOn)));
    Comm->ClearReceive();
    EXPECT_TRUE(server.WaitReceived(ControlBytes(ComPort::PurgeData, ComPort::PurgeReceive)));

    OpenFailure failure;
    NetOpenOptions quick;
    quick.NegotiationLimit = 500ms;
    auto device = OpenNetCommDevice(Address(FakeAddress(server)), quick, failure);
    ASSERT_FALSE(device) << "the fake serves one client at a time: the first still holds it";
    Comm->Close();
    device = OpenNetCommDevice(Address(FakeAddress(server)), {}, failure);
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->SetBreak(true));
    EXPECT_TRUE(server.WaitReceived(ControlBytes(ComPort::SetControl, ComPort::BreakOn)));
    EXPECT_TRUE(device->SetBreak(false));
    EXPECT_TRUE(server.WaitReceived(ControlBytes(ComPort::SetControl, ComPort::BreakOff)));
    server.Send(NoticeFromServer(ComPort::NotifyModemState, ComPort::ModemCts | ComPort::ModemCd));
    EXPECT_TRUE(WaitUntil([&] { return device->ModemState() == (ComPort::ModemCts | ComPort::ModemCd); }, LongWait));
}

// ser2net on a pseudo-terminal never answers SET-CONTROL for DTR and RTS: the open
// waits a bounded time once and goes on.
TEST_F(RemoteComm, ServerThatNeverAnswersControlDoesNotHangTheOpen)
{
    FakeComPortServer server(/*answersControl=*/false);
    OpenOn(server);
    ASSERT_TRUE(Comm->IsOpen());
    EXPECT_TRUE(server.WaitReceived(ComPortBaudRate(9600)));
    Comm->SetFlowCtrl(cfcNone);  // a SET-CONTROL nobody answers: still no error
    EXPECT_TRUE(server.WaitReceived(ControlBytes(ComPort::SetControl, ComPort::FlowNone)));
    EXPECT_TRUE(Comm->SendString("still\xff"));
    EXPECT_TRUE(server.WaitReceived({'s', 't', 'i', 'l', 'l', 0xFF, 0xFF}));
}

// The wait for those answers belongs to the opening thread (the window's thread only
// sets the first line-state record): DTR and RTS are learned there, per line, so
// lowering them later is not waited for either.
TEST(RemoteControlAnswers, UnansweredModemLinesAreLearnedWhileOpening)
{
    FakeComPortServer server(/*answersControl=*/false);
    PlatformWarnings warnings;
    OpenFailure failure;
    auto device = OpenNetCommDevice(Address(FakeAddress(server)), {}, failure);
    ASSERT_TRUE(device);
    const QString silent = QStringLiteral("the server did not answer command %1 value %2").arg(ComPort::SetControl);
    EXPECT_EQ(warnings.CountContaining(silent.arg(ComPort::DtrOn)), 1);
    EXPECT_EQ(warnings.CountContaining(silent.arg(ComPort::RtsOn)), 1);

    CommDcb dcb;
    ASSERT_TRUE(device->GetState(dcb));
    dcb.Flags &= ~(DcbDtrControlMask | DcbRtsControlMask);  // both lines disabled: lowered
    EXPECT_TRUE(device->SetState(dcb));
    EXPECT_TRUE(server.WaitReceived(ControlBytes(ComPort::SetControl, ComPort::RtsOff)));
    EXPECT_EQ(warnings.CountContaining(silent.arg(ComPort::DtrOff)), 0);
    EXPECT_EQ(warnings.CountContaining(silent.arg(ComPort::RtsOff)), 0);
}

TEST_F(RemoteComm, SuspendedServerHoldsOurDataUntilResume)
{
    FakeComPortServer server;
    OpenFailure failure;
    auto device = OpenNetCommDevice(Address(FakeAddress(server)), {}, failure);
    ASSERT_TRUE(device);
    server.Send(NoticeFromServer(ComPort::FlowControlSuspend, 0));
    ASSERT_TRUE(WaitUntil([&] { return device->Suspended(); }, LongWait));
    IoResult result;
    std::thread writer([&] {
        const uint8_t data[] = {'h', 'e', 'l', 'd'};
        result = device->Write(data, sizeof data);  // no write time-out: waits for the resume
    });
    const Bytes held{'h', 'e', 'l', 'd'};
    const Bytes got = server.Received();
    EXPECT_EQ(std::search(got.begin(), got.end(), held.begin(), held.end()), got.end());
    server.Send(NoticeFromServer(ComPort::FlowControlResume, 0));
    writer.join();
    EXPECT_EQ(result.Status, IoStatus::Done);
    EXPECT_EQ(result.Count, 4u);
    EXPECT_TRUE(server.WaitReceived(held));
}

Bytes OnTheWire(const QByteArray& data)
{
    Bytes escaped;
    AppendTelnetData(reinterpret_cast<const uint8_t*>(data.constData()), std::size_t(data.size()), /*binary=*/true,
                     escaped);
    return escaped;
}

// More than one write's piece each way, so that 0xFF escapes straddle the pieces.
TEST_F(RemoteComm, EveryByteValueCrossesBothWaysWithFFEscaped)
{
    FakeComPortServer server;
    OpenOn(server);
    const QByteArray fromServer = EveryByteValuePattern(40000, 3);
    server.Send(OnTheWire(fromServer));
    ASSERT_TRUE(WaitUntil([&] { return Received.size() >= fromServer.size(); }, LongWait));
    EXPECT_EQ(Received, fromServer);

    const QByteArray toServer = EveryByteValuePattern(40000, 4);
    EXPECT_TRUE(Comm->SendString(toServer));
    EXPECT_TRUE(server.WaitReceived(OnTheWire(toServer), LongWait));
}

// The device stops reading while its input queue is full, so the rest waits in TCP,
// and takes it up again once the queue has room.
TEST(RemoteDevice, FullInputQueueHoldsTheServerBackAndLosesNothing)
{
    FakeComPortServer server;
    OpenFailure failure;
    auto device = OpenNetCommDevice(Address(FakeAddress(server)), {}, failure);
    ASSERT_TRUE(device);
    constexpr uint32_t SmallestQueue = 64 * 1024;
    ASSERT_TRUE(device->SetupComm(SmallestQueue, SmallestQueue));
    const QByteArray sent = EveryByteValuePattern(4 * SmallestQueue, 5);
    server.Send(OnTheWire(sent));
    uint32_t errors = 0;
    uint32_t queued = 0;
    ASSERT_TRUE(WaitUntil([&] { return device->ClearError(errors, queued) && queued >= SmallestQueue; }, LongWait));
    EXPECT_EQ(queued, SmallestQueue) << "the queue holds no more than its size";

    CommTimeouts atOnce;
    atOnce.ReadIntervalTimeout = MAXDWORD;
    ASSERT_TRUE(device->SetTimeouts(atOnce));
    QByteArray got;
    const bool all = WaitUntil(
        [&] {
            uint8_t buffer[4096];
            const std::unique_ptr<CommPendingRead> read = device->StartRead(buffer, sizeof buffer);
            const IoResult result = read ? read->Poll() : IoResult{};
            if (result.Status == IoStatus::Done)
                got.append(reinterpret_cast<const char*>(buffer), qsizetype(result.Count));
            return got.size() >= sent.size();
        },
        LongWait);
    ASSERT_TRUE(all) << got.size() << " of " << sent.size();
    EXPECT_EQ(got, sent);
}

TEST_F(RemoteComm, ResetConnectionIsALostDevice)
{
    FakeComPortServer server;
    OpenOn(server);
    bool lost = false;
    Comm->OnDeviceLost = [&](TCustomCommX*) { lost = true; };
    server.Send({'b', 'y', 'e'});
    ASSERT_TRUE(WaitUntil([&] { return Received == "bye"; }, LongWait));
    server.DropClient();
    ASSERT_TRUE(WaitUntil([&] { return lost; }, LongWait));
    EXPECT_TRUE(Comm->DeviceLost());
    EXPECT_FALSE(Comm->SendString("x"));
}

// ---- Why an open failed ----

// A listener whose queue of connections is full: the kernel ignores further attempts,
// as a firewall that drops packets does. (Linux does; under Wine the sockets are
// Linux's. Windows itself refuses them instead.)
class FullListener {
public:
    FullListener()
    {
        for (LoopbackSocket& filler : FFillers)
            filler = LoopbackSocket::StartConnect(Port());
    }
    uint16_t Port() const { return FListener.Port(); }

private:
    LoopbackSocket FListener = LoopbackSocket::Listen(0);
    LoopbackSocket FFillers[3];
};

TEST(RemoteOpenFailure, EachCauseIsNamed)
{
    FullListener full;
    // A listener that accepts (the kernel does) and never says a word.
    const LoopbackSocket silent = LoopbackSocket::Listen(4);
    ASSERT_TRUE(silent.Valid());
    const uint16_t silentPort = silent.Port();
    const uint16_t freePort = LoopbackSocket::FreePort();
    FakeComPortServer busy;
    busy.TurnAwayWith("\r\nPort already in use\r\n");
    FakeComPortServer deviceMissing;
    deviceMissing.TurnAwayWith("\r\nDevice open failure: Value or file not found\r\n");
    FakeComPortServer deviceBusy;  // held by a program on the server's side, not by a client
    deviceBusy.TurnAwayWith("Device open failure: Device or resource busy\r\n");
    FakeComPortServer disabled;
    disabled.TurnAwayWith("\r\nPort disabled\r\n");
    FakeComPortServer wordless;  // accepts and closes at once
    wordless.TurnAwayWith("");
    const QString wordlessRaw = QStringLiteral("tcp://127.0.0.1:%1").arg(wordless.Port());

    NetOpenOptions quick;
    quick.OpenLimit = 1500ms;
    quick.NegotiationLimit = 500ms;
    // For servers that close at once: they end the wait as soon as they close, and a
    // loaded machine may take its time to let them.
    NetOpenOptions patient;
    patient.NegotiationLimit = 4s;
    patient.RawSettle = 4s;
    NetOpenOptions noSuchHost = quick;
    noSuchHost.Resolve = [](const std::string&) { return std::vector<std::string>{}; };

    struct Case {
        const char* Name;
        QString Address;
        NetOpenOptions Options;
        OpenFailureCause Cause;
        const char* Text;      // part of the English cause and remedy
        const char* Japanese;  // part of the Japanese one
    };
    const std::vector<Case> cases = {
        {"refused", QStringLiteral("rfc2217://127.0.0.1:%1").arg(freePort), quick, OpenFailureCause::ConnectionRefused,
         "not running there, or the port number is wrong", "接続を拒否されました"},
        {"refused, raw", QStringLiteral("tcp://[::1]:%1").arg(freePort), quick, OpenFailureCause::ConnectionRefused,
         "connection refused", "接続を拒否されました"},
        {"host not found", QStringLiteral("rfc2217://rack-that-is-not-there:2000"), noSuchHost,
         OpenFailureCause::HostNotFound, "host not found", "ホストが見つかりません"},
        {"timed out", QStringLiteral("rfc2217://127.0.0.1:%1").arg(full.Port()), quick, OpenFailureCause::TimedOut,
         "unreachable, or a firewall is in the way", "接続がタイムアウトしました"},
        {"not speaking RFC 2217", QStringLiteral("rfc2217://127.0.0.1:%1").arg(silentPort), quick,
         OpenFailureCause::NotRfc2217, "Use tcp://", "RFC 2217 を話しません"},
        {"held by another client", FakeAddress(busy), patient, OpenFailureCause::HeldByAnotherClient,
         "held by another client of the server. (Port already in use)",
         "このポートは別のクライアントが使用中です。 (Port already in use)"},
        {"device behind the server missing", FakeAddress(deviceMissing), patient, OpenFailureCause::ServerDeviceFailed,
         "could not open the serial device behind the port. (Device open failure: Value or file not found)",
         "サーバーがその先のシリアルデバイスを開けませんでした。 (Device open failure: Value or file not found)"},
        {"device behind the server busy", FakeAddress(deviceBusy), patient, OpenFailureCause::ServerDeviceFailed,
         "could not open the serial device behind the port. (Device open failure: Device or resource busy)",
         "サーバーがその先のシリアルデバイスを開けませんでした。"},
        {"turned away for another reason", FakeAddress(disabled), patient, OpenFailureCause::TurnedAway,
         "turned the connection away. (Port disabled)", "サーバーが接続を断りました。 (Port disabled)"},
        {"closed without a word", FakeAddress(wordless), patient, OpenFailureCause::ClosedWithoutReason,
         "closed the connection without giving a reason", "理由を告げずに接続を閉じました"},
        {"closed without a word, raw", wordlessRaw, patient, OpenFailureCause::ClosedWithoutReason,
         "closed the connection without giving a reason", "理由を告げずに接続を閉じました"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        OpenFailure failure;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(OpenNetCommDevice(Address(c.Address), c.Options, failure));
        EXPECT_EQ(failure.Cause, c.Cause);
        EXPECT_EQ(failure.Device, Address(c.Address).Text());
        const QString japanese = OpenFailureText(failure, clJapanese);
        EXPECT_TRUE(japanese.contains(QString::fromUtf8(c.Japanese))) << japanese.toStdString();
        // The limit holds (with a wide margin for a loaded machine).
        EXPECT_LT(std::chrono::steady_clock::now() - start, c.Options.OpenLimit + 20s);

        TCommX comm(nullptr, RemoteDriver(9, c.Address, c.Options));
        comm.SetPortNo(9);
        comm.SetLanguage(clEnglish);
        const QString detail = OpenFailureDetail(comm);
        EXPECT_TRUE(detail.contains(QLatin1String(c.Text), Qt::CaseInsensitive)) << detail.toStdString();
        EXPECT_FALSE(comm.IsOpen());
    }
}

TEST(RemoteOpenFailure, LocalPortsStayLocal)
{
    // No remote entry for COM9: the local driver answers as it always did.
    TCommX comm(nullptr, RemoteDriver(10, QStringLiteral("tcp://127.0.0.1:1")));
    comm.SetPortNo(9);
    comm.SetLanguage(clEnglish);
    EXPECT_TRUE(OpenFailureDetail(comm).contains(QStringLiteral("COM9"))) << "a missing local port, named as before";
}

}  // namespace
