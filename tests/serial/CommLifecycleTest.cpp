// Open and Close of the serial component, its notifications' lifetime, and destruction
// in every state.
#include <stdexcept>

#include "CommTestSupport.h"

namespace {

using CommLifecycle = ScriptedCommTest;

TEST_F(CommLifecycle, CloseDropsTheLinesFirstAndPausesBeforeReturning)
{
    auto device = OpenPort();
    EXPECT_NE(Comm->Handle(), INVALID_HANDLE_VALUE);
    Driver->ClearCalls();

    const auto start = std::chrono::steady_clock::now();
    Comm->Close();
    const double closingMs = Ms(std::chrono::steady_clock::now() - start);
    EXPECT_GE(closingMs, 600.0);

    const auto calls = Driver->Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].Name, "Escape");
    EXPECT_EQ(calls[0].Escape, CommEscape::ClrDtr);
    EXPECT_EQ(calls[1].Name, "Escape");
    EXPECT_EQ(calls[1].Escape, CommEscape::ClrRts);
    EXPECT_EQ(Comm->Handle(), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(device->IsClosed());

    // Closing a closed port returns at once and touches nothing: without the pauses, so
    // in far less time than the close above took in this same run, however busy the
    // machine.
    Driver->ClearCalls();
    const auto again = std::chrono::steady_clock::now();
    Comm->Close();
    EXPECT_LT(Ms(std::chrono::steady_clock::now() - again), closingMs / 2);
    EXPECT_TRUE(Driver->Calls().empty());
}

TEST_F(CommLifecycle, OpenTwiceRaisesAndKeepsThePortWorking)
{
    auto device = OpenPort();
    const uint32_t handle = Comm->Handle();
    for (TCommLanguage language : {clJapanese, clEnglish}) {
        Comm->SetLanguage(language);
        EXPECT_EQ(RaisedMessage([&] { Comm->Open(); }), language == clEnglish
                                                             ? QStringLiteral("Port is already open.")
                                                             : QStringLiteral("ポートは、すでにオープンされています"));
        const std::optional<ECommError> raised = RaisedFailure([&] { Comm->Open(); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->Code(), CommMessage::AlreadyOpen);
    }
    EXPECT_EQ(Comm->Handle(), handle);
    EXPECT_TRUE(Comm->SendString("still"));
    EXPECT_TRUE(WaitNothingPending());
    EXPECT_EQ(device->Written(), QByteArray("still"));
}

TEST_F(CommLifecycle, MissingPortThenAValidOne)
{
    Driver->SetMissing(9);
    Comm->SetPortNo(9);
    EXPECT_EQ(RaisedMessage([&] { Comm->Open(); }), QStringLiteral("ポートをオープンできませんでした"));
    EXPECT_EQ(Comm->Handle(), INVALID_HANDLE_VALUE);
    Comm->SetPortNo(3);
    Comm->Open();
    EXPECT_TRUE(Comm->IsOpen());
}

TEST_F(CommLifecycle, PortNumberWhileOpenReopensOnTheNewPort)
{
    auto first = OpenPort();
    Comm->SetPortNo(12);
    EXPECT_TRUE(first->IsClosed());
    ASSERT_TRUE(Comm->IsOpen());
    const auto opens = Driver->Calls({"Open"});
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[1].A, 12u);
    EXPECT_NE(Driver->LastDevice(), first);

    // A new port that cannot be opened leaves the component closed.
    Driver->SetMissing(13);
    EXPECT_EQ(RaisedMessage([&] { Comm->SetPortNo(13); }), QStringLiteral("ポートをオープンできませんでした"));
    EXPECT_FALSE(Comm->IsOpen());
    EXPECT_EQ(Comm->PortNo(), 13);
}

TEST_F(CommLifecycle, SecondOpenerOfTheSamePortIsRefused)
{
    OpenPort();
    TCommX second(nullptr, Driver);
    second.SetLanguage(clEnglish);
    EXPECT_EQ(RaisedMessage([&] { second.Open(); }), "Can not open port.");
    Comm->Close();
    second.Open();
    EXPECT_TRUE(second.IsOpen());
}

// Reports the workers made before Close never fire, not even after a reopen.
TEST_F(CommLifecycle, ReportsPendingAtCloseFireNothing)
{
    int events = 0;
    Comm->OnBreak = [&](TCustomCommX*) { ++events; };
    Comm->OnError = [&](TCustomCommX*, int) { ++events; };
    Comm->OnReceive = [&](TCustomCommX*, int) { ++events; };
    auto device = OpenPort();

    // The receive worker reports and blocks; the user-interface thread does not run
    // the event loop until the port is closed.
    Driver->ClearCalls();
    device->ErrorsBreakAndReceive(CE_FRAME, "abc");
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (Driver->Calls({"ClearError"}).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(Driver->Calls({"ClearError"}).empty());

    Comm->Close();
    Comm->Open();
    RunEvents(200ms);
    EXPECT_EQ(events, 0);

    // The new session reports as usual.
    Driver->LastDevice()->Break();
    EXPECT_TRUE(WaitUntil([&] { return events == 1; }));
}

TEST_F(CommLifecycle, HandlerRaisingInsideCloseStillClosesThePort)
{
    Comm->OnError = [](TCustomCommX*, int) { throw std::runtime_error("handler failed"); };
    auto device = OpenPort();
    device->HoldWrites(true);
    EXPECT_TRUE(Comm->SendString("abc"));
    ASSERT_TRUE(device->WaitForHeldWrite(5s));
    device->SetErrorWord(CE_OVERRUN);  // the aborted write reports it inside Close
    EXPECT_THROW(Comm->Close(), std::runtime_error);
    EXPECT_FALSE(Comm->IsOpen());
    EXPECT_TRUE(device->IsClosed());
}

TEST(CommDestruction, DestroyingAnOpenComponentWithWorkInFlight)
{
    auto driver = std::make_shared<ScriptedCommDriver>();
    std::shared_ptr<ScriptedCommDevice> device;
    {
        TCommX comm(nullptr, driver);
        comm.OnReceive = [](TCustomCommX*, int) {};
        comm.Open();
        device = driver->LastDevice();
        device->HoldWrites(true);
        comm.SetBufLenTrans(16);
        const QByteArray data(16 * 20, 'x');
        EXPECT_TRUE(comm.SendString(data));
        ASSERT_TRUE(device->WaitForHeldWrite(5s));
        device->Receive("pending");  // the receive worker blocks in its report
    }
    EXPECT_TRUE(device->IsClosed());
    EXPECT_TRUE(device->Written().isEmpty());
}

TEST(CommDestruction, FastCloseAndReopenWithTraffic)
{
    auto driver = std::make_shared<ScriptedCommDriver>();
    TCommX comm(nullptr, driver);
    int received = 0;
    comm.OnReceive = [&](TCustomCommX* sender, int size) {
        QByteArray buffer(size, 0);
        received += sender->Read(buffer.data(), size);
    };
    for (int round = 0; round < 3; ++round) {
        comm.Open();
        auto device = driver->LastDevice();
        device->Receive("12345");
        EXPECT_TRUE(comm.SendString(QByteArray(5000, 'a')));
        comm.Close();
        EXPECT_TRUE(device->IsClosed());
    }
    comm.Open();
    driver->LastDevice()->Receive("xy");
    EXPECT_TRUE(WaitUntil([&] { return received >= 2; }));
}

TEST(CommDestruction, DestroyedInsideItsOwnWaitFromAHandler)
{
    // Close from a timer that runs inside a pending Read; the Read returns -1 and the
    // component is destroyed right after, with both workers still finishing.
    auto driver = std::make_shared<ScriptedCommDriver>();
    auto comm = std::make_unique<TCommX>(nullptr, driver);
    comm->Open();
    Later(30ms, [&] { comm->Close(); });
    EXPECT_EQ(comm->ReadByte(), -1);
    comm.reset();
    EXPECT_TRUE(driver->LastDevice()->IsClosed());
}

}  // namespace
