// The Windows comm driver on a real port: the port under test and its peer are two
// COM ports wired to each other (support/ComPair.h). The peer plays the device.
#include <gtest/gtest.h>

#include <QThread>
#include <chrono>
#include <future>
#include <thread>

#include "platform/win32/Win32CommDriver.h"
#include "support/ComPair.h"

using namespace std::chrono_literals;

namespace {

// Fixture that opens the port under test and its peer anew for each test and brings both to one
// known state: 115200 baud, 8 data bits, no parity, one stop bit, empty queues. GoogleTest skips
// the test body when SetUp fails or skips but still runs TearDown, so TearDown has to cope with a
// half-built fixture.
class Win32CommDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to stay first, since the lines below dereference TestComPair().
        WIRLEX_REQUIRE_COM_PAIR();
        Device = DefaultCommDriver()->Open(TestComPair()->Device);
        ASSERT_TRUE(Device) << "COM" << TestComPair()->Device << " does not open";
        Peer = std::make_unique<ComPeer>(TestComPair()->Peer);
        ASSERT_TRUE(Peer->IsOpen());
        ASSERT_TRUE(Device->SetupComm(2048, 2048));
        // Reads the current record first, so the fields not assigned below go back to the port as
        // it reported them.
        ASSERT_TRUE(Device->GetState(Dcb));
        Dcb.BaudRate = 115200;
        Dcb.ByteSize = 8;
        Dcb.Parity = NOPARITY;
        Dcb.StopBits = ONESTOPBIT;
        // Assigned whole, not OR-ed in, so flags left on the port, such as software flow control
        // or parity checking, are dropped. DTR and RTS are held on.
        Dcb.Flags = DcbBinary | (DTR_CONTROL_ENABLE << DcbDtrControlShift) | (RTS_CONTROL_ENABLE << DcbRtsControlShift);
        ASSERT_TRUE(Device->SetState(Dcb));
        SetReadTimeout(1000);
        // Runs once the line is configured, on both ends, so bytes left from an earlier test
        // cannot be counted or read in this one.
        Device->Purge(PURGE_RXCLEAR | PURGE_TXCLEAR);
        Peer->Drain();
    }

    void TearDown() override
    {
        // Device is null when SetUp stopped before or at the open. Tests that close the device
        // themselves reach this too, so Close has to accept a repeated call.
        if (Device)
            Device->Close();
    }

    // The component's time-outs: queued bytes at once, else up to `ms` for the rest.
    void SetReadTimeout(uint32_t ms)
    {
        CommTimeouts timeouts;
        timeouts.ReadIntervalTimeout = MAXDWORD;
        timeouts.ReadTotalTimeoutConstant = ms;
        timeouts.WriteTotalTimeoutConstant = 3000;
        // A failed assertion here returns from this helper only. In SetUp it still keeps the test
        // body from running; called from a test body, it marks the test failed and the body goes
        // on.
        ASSERT_TRUE(Device->SetTimeouts(timeouts));
    }

    // Polls a read to its end (a read is polled by its owner; it never blocks).
    static IoResult Finish(CommPendingRead& read, std::chrono::milliseconds limit = 5000ms)
    {
        // The limit bounds the test, not the read: when it passes, the result is still Pending,
        // and a caller that expects Done fails instead of hanging. Give reads a timeout below the
        // limit if they are meant to end by themselves.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        IoResult result = read.Poll();
        while (result.Status == IoStatus::Pending && std::chrono::steady_clock::now() < deadline) {
            QThread::msleep(2);
            result = read.Poll();
        }
        return result;
    }

    // Polls the input queue until at least `count` bytes are in it. Returns false if ClearError
    // fails before that many are seen or 5 seconds pass; nothing is read from the queue.
    bool WaitForQueued(uint32_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        uint32_t errors = 0;
        uint32_t queued = 0;
        while (Device->ClearError(errors, queued) && queued < count && std::chrono::steady_clock::now() < deadline)
            QThread::msleep(2);
        return queued >= count;
    }

    std::shared_ptr<CommDevice> Device;
    std::unique_ptr<ComPeer> Peer;
    // The record SetUp applied; StateRecordReadsBackAsTheLineTookIt copies it as the base of each
    // row.
    CommDcb Dcb;
};

TEST_F(Win32CommDeviceTest, BytesTravelBothWays)
{
    const QByteArray out("Wirlex \x00\xff\x81\x40 out", 17);
    const IoResult written = Device->Write(reinterpret_cast<const uint8_t*>(out.constData()), out.size());
    EXPECT_EQ(written.Status, IoStatus::Done);
    EXPECT_EQ(written.Count, std::size_t(out.size()));
    EXPECT_EQ(Peer->Receive(out.size()), out);

    // 0x13 and 0x11 are XOFF and XON, and CR LF is what text translation would alter; all 8 bytes
    // must arrive as plain data.
    const QByteArray in("\x13\x11 in \r\n", 8);
    ASSERT_TRUE(Peer->Send(in));
    // A read takes what is queued at that moment, so starting it before all 8 bytes are in could
    // return only part of them.
    ASSERT_TRUE(WaitForQueued(in.size()));
    QByteArray buffer(64, '\0');
    auto read = Device->StartRead(reinterpret_cast<uint8_t*>(buffer.data()), buffer.size());
    ASSERT_TRUE(read);
    const IoResult result = Finish(*read);
    EXPECT_EQ(result.Status, IoStatus::Done);
    EXPECT_EQ(buffer.left(qsizetype(result.Count)), in) << "a read returns what is queued at once";
}

TEST_F(Win32CommDeviceTest, ReadWithNothingQueuedEndsAfterItsTimeoutWithNothing)
{
    // Windows completes such a read successfully with 0 bytes; Wine fails it with
    // ERROR_TIMEOUT. The driver makes both Done with 0 bytes.
    SetReadTimeout(200);
    // Declared before the read that writes into it, so it is destroyed after that read.
    uint8_t byte = 0;
    const auto start = std::chrono::steady_clock::now();
    auto read = Device->StartRead(&byte, 1);
    ASSERT_TRUE(read);
    const IoResult result = Finish(*read);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.Status, IoStatus::Done);
    EXPECT_EQ(result.Count, 0u);
    // The bounds are loose around the 200 ms timeout: 150 allows for timer granularity, and 3000
    // stays below the 5000 ms at which Finish gives up.
    EXPECT_GE(elapsed, 150ms);
    EXPECT_LT(elapsed, 3000ms);
}

TEST_F(Win32CommDeviceTest, PendingReadCompletesWhenTheByteArrives)
{
    SetReadTimeout(5000);
    uint8_t byte = 0;
    auto read = Device->StartRead(&byte, 1);
    ASSERT_TRUE(read);
    // Shows that the read was under way before the byte was sent, so the completion below comes
    // from the arrival and not from queued data.
    EXPECT_EQ(read->Poll().Status, IoStatus::Pending);
    ASSERT_TRUE(Peer->Send("Z"));
    const IoResult result = Finish(*read);
    EXPECT_EQ(result.Status, IoStatus::Done);
    EXPECT_EQ(result.Count, 1u);
    EXPECT_EQ(byte, 'Z');
}

TEST_F(Win32CommDeviceTest, ReadLeftPendingIsCancelledByItsOwnerOrByClose)
{
    // A minute is far longer than the test, so neither read can end by its own timeout and the
    // Failed below has to come from Close.
    SetReadTimeout(60000);
    uint8_t first = 0;
    auto dropped = Device->StartRead(&first, 1);
    ASSERT_TRUE(dropped);
    dropped.reset();  // the system must not write into `first` after this
    uint8_t second = 0;
    auto read = Device->StartRead(&second, 1);
    ASSERT_TRUE(read);
    Device->Close();
    // The read object outlives the closing of its device and can still be polled.
    EXPECT_EQ(read->Poll().Status, IoStatus::Failed);
    EXPECT_FALSE(Device->StartRead(&second, 1)) << "a closed device starts nothing";
}

TEST_F(Win32CommDeviceTest, WaitEventReportsArrivingBytes)
{
    if (RunningUnderWine() && !qEnvironmentVariableIsSet("LD_PRELOAD"))
        GTEST_SKIP() << "Wine fails WaitCommEvent on a pty at once (995: no modem lines) unless "
                        "tests/win32/wine/PtyModemLines.c is preloaded, as make test-windows does";
    ASSERT_TRUE(Device->SetMask(EV_RXCHAR | EV_BREAK | EV_ERR));
    // WaitEvent blocks its caller, so it runs on a second thread while this one sends. The send
    // may happen before that thread reaches the wait; the event must be reported in either order.
    auto waiting = std::async(std::launch::async, [this] {
        uint32_t mask = 0;
        const bool reported = Device->WaitEvent(mask);
        return std::make_pair(reported, mask);
    });
    ASSERT_TRUE(Peer->Send("abc"));
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    const auto [reported, mask] = waiting.get();
    EXPECT_TRUE(reported);
    // Tests the bit, not equality, because other events may be reported in the same mask.
    EXPECT_TRUE(mask & EV_RXCHAR);
    // The event can be reported on the first byte, before the other two are queued.
    ASSERT_TRUE(WaitForQueued(3));
    // Starts at 99 so that the 0 expected below must have been written by ClearError.
    uint32_t errors = 99;
    uint32_t queued = 0;
    EXPECT_TRUE(Device->ClearError(errors, queued));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(queued, 3u);
}

TEST_F(Win32CommDeviceTest, BlockedWaitEndsOnCancelAndOnClose)
{
    if (RunningUnderWine() && !qEnvironmentVariableIsSet("LD_PRELOAD"))
        GTEST_SKIP() << "Wine fails WaitCommEvent on a pty at once (995: no modem lines) unless "
                        "tests/win32/wine/PtyModemLines.c is preloaded, as make test-windows does";
    // Set once for both passes, so the second one also shows that the mask outlasts CancelWait.
    ASSERT_TRUE(Device->SetMask(EV_RXCHAR));
    // CancelWait goes first because Close ends the use of the device; the checks after the loop
    // rely on it being closed.
    for (const bool byClose : {false, true}) {
        auto waiting = std::async(std::launch::async, [this] {
            // Non-zero at the start, so the 0 expected after an ended wait must come from
            // WaitEvent.
            uint32_t mask = 0xFF;
            const bool reported = Device->WaitEvent(mask);
            return std::make_pair(reported, mask);
        });
        EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout) << "nothing arrived, so the wait blocks";
        if (byClose)
            Device->Close();
        else
            Device->CancelWait();
        ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready) << (byClose ? "Close" : "CancelWait");
        const auto [reported, mask] = waiting.get();
        EXPECT_FALSE(reported);
        EXPECT_EQ(mask, 0u);
    }
    uint32_t mask = 0;
    EXPECT_FALSE(Device->WaitEvent(mask)) << "a closed device reports nothing";
    EXPECT_FALSE(Device->SetMask(EV_RXCHAR));
}

TEST_F(Win32CommDeviceTest, PurgeDiscardsQueuedInput)
{
    ASSERT_TRUE(Peer->Send("discard me"));
    // All 10 bytes have to be in before the purge; one arriving later would stay queued and spoil
    // the count of 0.
    ASSERT_TRUE(WaitForQueued(10));
    EXPECT_TRUE(Device->Purge(PURGE_RXABORT | PURGE_RXCLEAR));
    uint32_t errors = 0;
    uint32_t queued = 99;
    EXPECT_TRUE(Device->ClearError(errors, queued));
    EXPECT_EQ(queued, 0u);
}

TEST_F(Win32CommDeviceTest, StateRecordReadsBackAsTheLineTookIt)
{
    // What the line keeps of a record. A pty behind Wine differs from a UART: it keeps
    // 8 data bits and no parity, takes 1.5 stop bits as 2, and a rate without a
    // Linux constant as 38400. Those rows expect Wine's answer under Wine.
    const bool wine = RunningUnderWine();
    // Marks a row whose parity is not compared on reading back.
    constexpr uint8_t kAnyParity = 0xFF;
    const struct {
        uint32_t rate;
        uint8_t bits, parity, stop;
        uint32_t rateBack;
        uint8_t bitsBack, parityBack, stopBack;
        const char* wineNote;
    } cases[] = {
        {9600, 8, NOPARITY, ONESTOPBIT, 9600, 8, NOPARITY, ONESTOPBIT, nullptr},
        {115200, 8, NOPARITY, TWOSTOPBITS, 115200, 8, NOPARITY, TWOSTOPBITS, nullptr},
        {19200, 7, EVENPARITY, ONESTOPBIT, 19200, wine ? uint8_t(8) : uint8_t(7), wine ? NOPARITY : EVENPARITY,
         ONESTOPBIT, "a pty keeps 8 data bits and no parity"},
        {9600, 8, NOPARITY, ONE5STOPBITS, 9600, 8, NOPARITY, wine ? TWOSTOPBITS : ONE5STOPBITS,
         "1.5 stop bits are taken as 2"},
        {4800, 8, ODDPARITY, ONESTOPBIT, 4800, 8, wine ? kAnyParity : ODDPARITY, ONESTOPBIT,
         "a pty drops PARENB but keeps PARODD, which Wine reads back as no defined parity"},
        {250000, 8, NOPARITY, ONESTOPBIT, wine ? 38400u : 250000u, 8, NOPARITY, ONESTOPBIT,
         "a rate without a Linux constant falls back to 38400"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, so DcbParity set for the 7-bit even row does not carry over
        // to the next.
        CommDcb dcb = Dcb;
        dcb.BaudRate = c.rate;
        dcb.ByteSize = c.bits;
        dcb.Parity = c.parity;
        dcb.StopBits = c.stop;
        if (c.parity != NOPARITY)
            dcb.Flags |= DcbParity;
        ASSERT_TRUE(Device->SetState(dcb)) << c.rate;
        // Not copied from `dcb`, so matching values must come from GetState.
        CommDcb back;
        ASSERT_TRUE(Device->GetState(back));
        // The note is streamed only under Wine and only if the row has one, which keeps a null
        // pointer out of the stream. Under Wine the 250000 row expects 38400, and its failure
        // message gives the reason.
        const char* note = wine && c.wineNote ? c.wineNote : "";
        EXPECT_EQ(back.BaudRate, c.rateBack) << c.rate << " " << note;
        EXPECT_EQ(back.ByteSize, c.bitsBack) << c.rate << " " << note;
        if (c.parityBack != kAnyParity)
            EXPECT_EQ(back.Parity, c.parityBack) << c.rate << " " << note;
        EXPECT_EQ(back.StopBits, c.stopBack) << c.rate << " " << note;
    }
}

TEST_F(Win32CommDeviceTest, TimeoutsReadBackAsSet)
{
    CommTimeouts set;
    // Three different values, so fields swapped on the way in or out would show.
    set.ReadIntervalTimeout = MAXDWORD;
    set.ReadTotalTimeoutConstant = 1234;
    set.WriteTotalTimeoutConstant = 4321;
    ASSERT_TRUE(Device->SetTimeouts(set));
    CommTimeouts back;
    ASSERT_TRUE(Device->GetTimeouts(back));
    EXPECT_EQ(back.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(back.ReadTotalTimeoutConstant, 1234u);
    EXPECT_EQ(back.WriteTotalTimeoutConstant, 4321u);
}

TEST_F(Win32CommDeviceTest, OpenIsExclusiveAndMissingPortsDoNotOpen)
{
    EXPECT_FALSE(DefaultCommDriver()->Open(250)) << "COM250 does not exist";
    // Skipping here, after the first check, does not hide a failure of it: GoogleTest still
    // reports the test as failed.
    if (RunningUnderWine())
        GTEST_SKIP() << "Wine opens a port a second time (no exclusive open); on Windows the "
                        "system refuses it";
    // The fixture's Device holds this port open, so a second open must be refused.
    EXPECT_FALSE(DefaultCommDriver()->Open(TestComPair()->Device));
}

TEST_F(Win32CommDeviceTest, ClosedDeviceRefusesEverything)
{
    Device->Close();
    Device->Close();  // a second close is harmless
    CommDcb dcb;
    uint32_t errors = 0;
    uint32_t queued = 0;
    EXPECT_FALSE(Device->GetState(dcb));
    EXPECT_FALSE(Device->SetupComm(64, 64));
    EXPECT_FALSE(Device->ClearError(errors, queued));
    EXPECT_FALSE(Device->Escape(CommEscape::SetRts));
    EXPECT_EQ(Device->Write(reinterpret_cast<const uint8_t*>("x"), 1).Status, IoStatus::Failed);
}

}  // namespace
