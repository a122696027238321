// The POSIX driver on pseudo-terminals: the test plays the device on the master end.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "platform/posix/PosixCommDriver.h"
#include "platform/posix/PosixLineSettings.h"
#include "platform/SerialPorts.h"
#include "PtyModemLines.h"
#include "support/ProcessProbe.h"
#include "support/PtyDevice.h"
#include "support/WaitUntil.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Drives a serial port object over a pseudo-terminal and checks both ends: what the driver tells
// its caller, and what the slave's settings or the master's bytes show. The fixture opens the port
// number its PtyDevice was made for, then sets time-outs and an event mask. Calls that must block
// run in a std::async thread while the test thread cancels, purges, closes or hangs up. Upper time
// bounds are generous and catch hangs; lower bounds prove that a call really waited.
constexpr int PortNo = 9;

// Gives 266 bytes: each value once in order, then ten bytes dense in FF and 00. With marking on,
// the kernel doubles a data FF and the driver has to undo that, so the tail shows whether data can
// be mistaken for a break or a bad byte.
QByteArray AllByteValues()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    // Sequences that look like the kernel's error markers.
    bytes.append(QByteArray::fromHex("ff00ff00ffffff0000ff"));
    return bytes;
}

class DriverOnPty : public ::testing::Test {
protected:
    // The device member is built before SetUp runs, so the terminal exists when the port is
    // opened. A fatal failure here makes GoogleTest skip the test body, which may therefore use
    // port without checking it.
    void SetUp() override
    {
        port = PosixCommDriver().Open(PortNo);
        ASSERT_TRUE(port);
        SetReadTimeout(500);
        ASSERT_TRUE(port->SetMask(EV_RXCHAR | EV_BREAK | EV_ERR));
    }

    // An interval of MAXDWORD selects the mode the read tests rely on: queued bytes are taken at
    // once, and only an empty queue makes a read wait, for up to readMs. Zero differs between the
    // two totals: readMs 0 makes a read return at once, while writeMs 0 lets a write wait without
    // limit.
    void SetReadTimeout(uint32_t readMs, uint32_t writeMs = 2000)
    {
        CommTimeouts timeouts;
        timeouts.ReadIntervalTimeout = MAXDWORD;
        timeouts.ReadTotalTimeoutConstant = readMs;
        timeouts.WriteTotalTimeoutConstant = writeMs;
        ASSERT_TRUE(port->SetTimeouts(timeouts));
    }

    // ClearError also hands over and clears the error word, so each call here discards the errors
    // gathered so far.
    uint32_t InQueue()
    {
        uint32_t errors = 0;
        uint32_t inQueue = 0;
        port->ClearError(errors, inQueue);
        return inQueue;
    }

    // Polls the read until it is over; the result and how long that took.
    static std::pair<IoResult, Clock::duration> Finish(CommPendingRead& read, std::chrono::milliseconds limit = 10s)
    {
        const auto start = Clock::now();
        IoResult result = read.Poll();
        // The limit only bounds a hang: a read still unfinished by then is returned as Pending,
        // for the caller to judge.
        while (result.Status == IoStatus::Pending && Clock::now() - start < limit) {
            std::this_thread::sleep_for(1ms);
            result = read.Poll();
        }
        return {result, Clock::now() - start};
    }

    // Makes a single read. Bytes already queued come back at once even if fewer than count; with
    // an empty queue the read waits for the full count or the time-out. An empty result can mean a
    // refused read as well as nothing received.
    QByteArray ReadAll(std::size_t count)
    {
        QByteArray buffer(static_cast<qsizetype>(count), '\0');
        auto read = port->StartRead(reinterpret_cast<uint8_t*>(buffer.data()), count);
        if (!read)
            return {};
        const IoResult result = Finish(*read).first;
        buffer.truncate(static_cast<qsizetype>(result.Count));
        return buffer;
    }

    // Declared before port and so destroyed after it: the fixture lets go of the port while the
    // terminal still exists.
    PtyDevice device{PortNo};
    std::shared_ptr<CommDevice> port;
};

TEST_F(DriverOnPty, OpensRawWithoutEchoOrTranslation)
{
    const LineTermios line = device.SlaveTermios();
    EXPECT_EQ(line.LocalFlags & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(line.OutputFlags & OPOST, 0u);
    EXPECT_EQ(line.InputFlags & (ICRNL | INLCR | IGNCR | ISTRIP | IGNBRK | BRKINT | IGNPAR), 0u);
    EXPECT_EQ(line.InputFlags & (PARMRK | INPCK), PARMRK | INPCK);
    EXPECT_EQ(line.ControlFlags & (CLOCAL | CREAD), CLOCAL | CREAD);

    // A cooked line would translate CR, raise a signal on 03 and possibly act on 1A. Their
    // unchanged arrival shows that the flags checked above take effect.
    device.Send("a\rb\nc\x03\x1a");
    EXPECT_EQ(ReadAll(7), QByteArray("a\rb\nc\x03\x1a"));
    EXPECT_EQ(device.ReceiveFor(50ms), QByteArray());  // no echo
}

TEST_F(DriverOnPty, SecondOpenFailsInThisAndAnotherProcess)
{
    EXPECT_FALSE(PosixCommDriver().Open(PortNo));

    // The child leaves through _exit so that no test teardown or exit handlers run on its copy of
    // the fixture. Its exit code is 0 if the open was refused and 1 if it succeeded.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(PosixCommDevice::Open(device.SlavePath().toStdString()) ? 1 : 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child opened the port too";

    port->Close();
    port = PosixCommDriver().Open(PortNo);
    EXPECT_TRUE(port) << "closing must release the port";
}

TEST(PosixCommDriver, MissingPortsAreNotOpened)
{
    PtyDevice device(PortNo);
    const QString folder = SerialPorts::DefaultPortsFolder();
    // COM12 becomes a dangling link: the name exists but its target does not. Port 11 is given no
    // entry, and the last two opens try a missing path and a directory, which exists but is no
    // terminal.
    QFile::link(folder + "/gone-device", folder + "/COM12");
    EXPECT_FALSE(PosixCommDriver().Open(11));
    EXPECT_FALSE(PosixCommDriver().Open(12));
    EXPECT_FALSE(PosixCommDevice::Open("/nonexistent/tty"));
    EXPECT_FALSE(PosixCommDevice::Open(QDir::tempPath().toStdString()));
}

TEST_F(DriverOnPty, StateMapsToTheLine)
{
    CommDcb dcb;
    ASSERT_TRUE(port->GetState(dcb));
    dcb.BaudRate = 115200;
    dcb.StopBits = TWOSTOPBITS;
    dcb.Flags = DcbBinary | DcbParity | DcbOutxCtsFlow | DcbOutX | DcbInX;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    ASSERT_TRUE(port->SetState(dcb));
    LineTermios line = device.SlaveTermios();
    EXPECT_EQ(LineRate(line), 115200u);
    EXPECT_EQ(line.OutputSpeed, 115200u);
    EXPECT_TRUE(line.ControlFlags & CSTOPB);
    EXPECT_TRUE(line.ControlFlags & CRTSCTS);
    EXPECT_EQ(line.InputFlags & (IXON | IXOFF), IXON | IXOFF);
    EXPECT_EQ(line.ControlChars[VSTART], 0x11);
    EXPECT_EQ(line.ControlChars[VSTOP], 0x13);

    // A rate with no B-constant goes through termios2.
    dcb.BaudRate = 12345;
    dcb.StopBits = ONESTOPBIT;
    dcb.Flags = DcbBinary | DcbParity;
    ASSERT_TRUE(port->SetState(dcb));
    line = device.SlaveTermios();
    EXPECT_EQ(line.OutputSpeed, 12345u);
    EXPECT_EQ(line.InputSpeed, 12345u);
    // The two stop bits and the hardware flow control set in the first half must be gone, so
    // SetState has to clear bits as well as set them.
    EXPECT_FALSE(line.ControlFlags & (CSTOPB | CRTSCTS));
    EXPECT_EQ(line.InputFlags & (IXON | IXOFF), 0u);

    CommDcb back;
    ASSERT_TRUE(port->GetState(back));
    EXPECT_EQ(back.BaudRate, 12345u);
    EXPECT_EQ(back.Flags, dcb.Flags);
}

TEST_F(DriverOnPty, EveryCharacterSizeIsAccepted)
{
    CommDcb dcb;
    ASSERT_TRUE(port->GetState(dcb));
    // The pseudo-terminal itself stays at 8 data bits, so a size such as 5 can be read back only
    // from what the port remembers, not from the terminal.
    for (uint8_t size = 5; size <= 8; ++size) {
        dcb.ByteSize = size;
        EXPECT_TRUE(port->SetState(dcb)) << int(size);
        CommDcb back;
        port->GetState(back);
        EXPECT_EQ(back.ByteSize, size);
    }
}

// One way to make a good record unacceptable. Spoil edits a copy of a record the port has already
// accepted, so a refusal is due to that edit.
struct RefusedField {
    const char* Name;
    std::function<void(CommDcb&)> Spoil;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name; without it, it
// would dump the object's raw bytes.
void PrintTo(const RefusedField& field, std::ostream* out) { *out << field.Name; }

class RefusedState : public DriverOnPty, public ::testing::WithParamInterface<RefusedField> {};

TEST_P(RefusedState, ChangesNothing)
{
    CommDcb good;
    ASSERT_TRUE(port->GetState(good));
    good.BaudRate = 57600;
    good.StopBits = TWOSTOPBITS;
    ASSERT_TRUE(port->SetState(good));
    const LineTermios before = device.SlaveTermios();

    CommDcb bad = good;
    bad.BaudRate = 4800;  // a change that must not happen either
    // The record now holds a usable new rate beside the spoiled field, except in rate0, where the
    // spoiling replaces the 4800. A SetState that applied fields one by one could leave 4800
    // behind, so both the remembered record and the terminal are compared afterwards.
    GetParam().Spoil(bad);
    EXPECT_FALSE(port->SetState(bad));

    CommDcb kept;
    ASSERT_TRUE(port->GetState(kept));
    EXPECT_EQ(kept.BaudRate, 57600u);
    EXPECT_EQ(kept.StopBits, TWOSTOPBITS);
    const LineTermios after = device.SlaveTermios();
    EXPECT_EQ(LineRate(after), LineRate(before));
    EXPECT_EQ(after.ControlFlags, before.ControlFlags);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RefusedState,
    ::testing::Values(RefusedField{"rate0", [](CommDcb& d) { d.BaudRate = 0; }},
                      RefusedField{"size4", [](CommDcb& d) { d.ByteSize = 4; }},
                      RefusedField{"size9", [](CommDcb& d) { d.ByteSize = 9; }},
                      RefusedField{"mark", [](CommDcb& d) { d.Parity = 3; }},
                      RefusedField{"space", [](CommDcb& d) { d.Parity = 4; }},
                      RefusedField{"stop15", [](CommDcb& d) { d.StopBits = ONE5STOPBITS; }},
                      RefusedField{"stop3", [](CommDcb& d) { d.StopBits = 3; }},
                      RefusedField{"rtsToggle",
                                   [](CommDcb& d) {
                                       // RTS control is a field of several bits. It is cleared
                                       // before the new value goes in, or the old bits would mix
                                       // with it and select another mode.
                                       d.Flags = (d.Flags & ~DcbRtsControlMask)
                                                 | RTS_CONTROL_TOGGLE << DcbRtsControlShift;
                                   }},
                      RefusedField{"xonIsXoff",
                                   [](CommDcb& d) {
                                       d.Flags |= DcbOutX;
                                       d.XonChar = d.XoffChar = 0x13;
                                   }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DriverOnPty, ReadTakesQueuedBytesAtOnce)
{
    device.Send("hello");
    // All five bytes must be queued before the read starts, or the single Poll below would race
    // with their arrival.
    ASSERT_TRUE(WaitUntil([&] { return InQueue() == 5; }));

    uint8_t buffer[3];
    auto read = port->StartRead(buffer, 3);
    ASSERT_TRUE(read);
    IoResult result = read->Poll();
    EXPECT_EQ(result.Status, IoStatus::Done);
    EXPECT_EQ(result.Count, 3u);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer), 3), "hel");
    EXPECT_EQ(InQueue(), 2u);

    uint8_t rest[10];
    // Asking for more than is queued must not wait: ten are wanted, two are there, and the read is
    // done at once with 2.
    read = port->StartRead(rest, 10);
    ASSERT_TRUE(read);
    result = read->Poll();
    EXPECT_EQ(result.Status, IoStatus::Done);
    EXPECT_EQ(result.Count, 2u);
    EXPECT_EQ(InQueue(), 0u);
}

TEST_F(DriverOnPty, ReadWithNothingQueuedWaitsForItsLengthOrTheTimeout)
{
    SetReadTimeout(300);
    uint8_t buffer[4];

    // Nothing comes: done empty after the time-out.
    auto read = port->StartRead(buffer, 4);
    ASSERT_TRUE(read);
    auto [result, took] = Finish(*read);
    EXPECT_EQ(result.Status, IoStatus::Done);
    EXPECT_EQ(result.Count, 0u);
    // Finish starts its clock after StartRead, so the measured time can fall a little short of the
    // 300 ms time-out. The lower bounds leave room for that, and more in the next case, where a
    // Send comes in between.
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 3s);

    // Part comes: done with that part after the time-out.
    read = port->StartRead(buffer, 4);
    device.Send("ab");
    std::tie(result, took) = Finish(*read);
    EXPECT_EQ(result.Status, IoStatus::Done);
    EXPECT_EQ(result.Count, 2u);
    EXPECT_GE(took, 200ms);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer), 2), "ab");

    // All comes in two pieces: done as soon as the length is there.
    SetReadTimeout(10000);
    read = port->StartRead(buffer, 4);
    device.Send("cd");
    EXPECT_EQ(read->Poll().Status, IoStatus::Pending);
    // This makes five bytes in all: c, d, e and f fill the read and g stays queued, hence the
    // final count of 1. Ending far below the 10 s time-out shows that the length ended the read.
    device.Send("efg");
    std::tie(result, took) = Finish(*read);
    EXPECT_EQ(result.Status, IoStatus::Done);
    EXPECT_EQ(result.Count, 4u);
    EXPECT_LT(took, 5s);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer), 4), "cdef");
    EXPECT_TRUE(WaitUntil([&] { return InQueue() == 1; }));
}

TEST_F(DriverOnPty, ReadWithoutTotalTimeoutReturnsAtOnce)
{
    SetReadTimeout(0);
    uint8_t buffer[4];
    auto read = port->StartRead(buffer, 4);
    ASSERT_TRUE(read);
    const IoResult result = read->Poll();
    EXPECT_EQ(result.Status, IoStatus::Done);
    EXPECT_EQ(result.Count, 0u);
}

TEST_F(DriverOnPty, NestedReadsEachKeepTheirOwnState)
{
    SetReadTimeout(5000);
    uint8_t outer[2];
    uint8_t inner[2];
    auto first = port->StartRead(outer, 2);
    auto second = port->StartRead(inner, 2);
    device.Send("wxyz");
    // The later read is polled first and still gets yz, so bytes go to waiting reads by starting
    // order and not by polling order.
    EXPECT_EQ(Finish(*second).first.Count, 2u);
    EXPECT_EQ(Finish(*first).first.Count, 2u);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(outer), 2), "wx");  // served in the order started
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(inner), 2), "yz");
}

TEST_F(DriverOnPty, RxCharOnlyForBytesThatArrivedSinceTheLastWait)
{
    device.Send("a");
    uint32_t mask = 0;
    ASSERT_TRUE(port->WaitEvent(mask));
    EXPECT_EQ(mask, EV_RXCHAR);

    // The byte is still unread: that alone must not end the next wait.
    auto waiting = std::async(std::launch::async, [&] {
        uint32_t m = 0;
        const bool ok = port->WaitEvent(m);
        return std::make_pair(ok, m);
    });
    EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
    // A future from std::async blocks in its destructor, so the wait has to be ended before the
    // test can return.
    port->CancelWait();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(waiting.get().first);

    // The cancel was used up by the wait it ended, so waiting works again. The byte a was never
    // read, which is why two are queued at the end.
    device.Send("b");
    ASSERT_TRUE(port->WaitEvent(mask));
    EXPECT_EQ(mask, EV_RXCHAR);
    EXPECT_EQ(InQueue(), 2u);
}

TEST_F(DriverOnPty, CancelBeforeTheWaitEndsTheNextWait)
{
    // A cancel that finds no waiter is kept for the next WaitEvent. Were it dropped, a thread just
    // about to wait would miss it and sleep on. The mask is set to 0 and does not keep its old
    // 1234.
    port->CancelWait();
    uint32_t mask = 1234;
    EXPECT_FALSE(port->WaitEvent(mask));
    EXPECT_EQ(mask, 0u);
}

TEST_F(DriverOnPty, PurgesAbortReadsAndEmptyTheQueue)
{
    SetReadTimeout(10000);
    uint8_t buffer[8];
    auto read = port->StartRead(buffer, 8);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Poll().Status, IoStatus::Pending);
    EXPECT_TRUE(port->Purge(PURGE_RXABORT));
    EXPECT_EQ(read->Poll().Status, IoStatus::Aborted);

    device.Send("stale");
    ASSERT_TRUE(WaitUntil([&] { return InQueue() == 5; }));
    EXPECT_TRUE(port->Purge(PURGE_RXCLEAR));
    EXPECT_EQ(InQueue(), 0u);

    // The port must still receive after both purges: neither the abort nor the clearing may carry
    // over to later reads.
    device.Send("new");
    SetReadTimeout(2000);
    EXPECT_EQ(ReadAll(3), "new");
}

TEST_F(DriverOnPty, WriteIsCutShortByItsTimeout)
{
    SetReadTimeout(500, 300);
    // Nobody reads the master: the pty's buffer fills and the write stalls.
    std::vector<uint8_t> data(4 * 1024 * 1024, 'x');
    const auto start = Clock::now();
    const IoResult result = port->Write(data.data(), data.size());
    const auto took = Clock::now() - start;
    // A timed-out write counts as Done, not Failed. The caller learns of the cut only by comparing
    // Count with the 4 MiB it asked for.
    EXPECT_EQ(result.Status, IoStatus::Done);
    EXPECT_GT(result.Count, 0u);
    EXPECT_LT(result.Count, data.size());
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 5s);
}

TEST_F(DriverOnPty, TxAbortEndsAWriteInProgress)
{
    SetReadTimeout(500, 0);  // no write time-out
    std::vector<uint8_t> data(4 * 1024 * 1024, 'x');
    auto writing = std::async(std::launch::async, [&] { return port->Write(data.data(), data.size()); });
    // Still running after 200 ms means the write has filled the terminal's buffer and is blocked,
    // so the purge meets it in progress.
    EXPECT_EQ(writing.wait_for(200ms), std::future_status::timeout);
    EXPECT_TRUE(port->Purge(PURGE_TXABORT | PURGE_TXCLEAR));
    ASSERT_EQ(writing.wait_for(5s), std::future_status::ready);
    const IoResult result = writing.get();
    EXPECT_EQ(result.Status, IoStatus::Aborted);
    EXPECT_LT(result.Count, data.size());

    // A purge ends only the write it met.
    device.ReadAvailable();
    // The master was drained first to make room for these two bytes; with no write time-out, a
    // full buffer could hold them up without limit.
    const uint8_t next[] = {'o', 'k'};
    EXPECT_EQ(port->Write(next, 2).Status, IoStatus::Done);
}

TEST_F(DriverOnPty, EveryByteValueCrossesUnchanged)
{
    const QByteArray bytes = AllByteValues();
    device.Send(bytes);
    SetReadTimeout(3000);
    EXPECT_EQ(ReadAll(bytes.size()), bytes);
    EXPECT_EQ(InQueue(), 0u);

    // Markers exist on input only. On output an FF goes out once, and the master must receive
    // exactly the same 266 bytes.
    const IoResult written = port->Write(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
    EXPECT_EQ(written.Status, IoStatus::Done);
    EXPECT_EQ(written.Count, static_cast<std::size_t>(bytes.size()));
    EXPECT_EQ(device.Receive(bytes.size()), bytes);

    uint32_t errors = 0;
    uint32_t inQueue = 0;
    EXPECT_TRUE(port->ClearError(errors, inQueue));
    EXPECT_EQ(errors, 0u);
}

TEST_F(DriverOnPty, FullQueueLeavesTheRestInTheKernelAndLosesNothing)
{
    // More than the queue holds (64 KiB) and more than the pty's own buffer.
    QByteArray bytes;
    // The pattern moves on by one every 256 bytes: i = 0 gives 0, and i = 256 gives 1793, which is
    // 1 after masking. A lost or swapped block of 256 bytes therefore changes the content.
    for (int i = 0; i < 256 * 1024; ++i)
        bytes.append(static_cast<char>((i * 7 + i / 256) & 0xFF));
    auto sending = std::async(std::launch::async, [&] { return device.Send(bytes, 20s); });
    // The queue must fill to exactly 65536 bytes before the driver stops taking more. The sender
    // being still blocked then shows that the pressure reaches the master end.
    ASSERT_TRUE(WaitUntil([&] { return InQueue() == 64 * 1024; }));
    EXPECT_EQ(sending.wait_for(100ms), std::future_status::timeout) << "the kernel should be holding the rest";

    SetReadTimeout(5000);
    QByteArray received;
    while (received.size() < bytes.size()) {
        const QByteArray part = ReadAll(bytes.size() - received.size());
        // An empty part means 5 s passed without a byte. Leaving the loop turns a loss into a
        // failed size check instead of an endless wait.
        if (part.isEmpty())
            break;
        received += part;
    }
    EXPECT_TRUE(sending.get());
    ASSERT_EQ(received.size(), bytes.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print both 256 KiB arrays.
    EXPECT_TRUE(received == bytes);
    uint32_t errors = 0;
    uint32_t inQueue = 0;
    port->ClearError(errors, inQueue);
    EXPECT_EQ(errors, 0u);
}

// A pty makes no line errors, but with PARMRK cleared on its slave the bytes the test
// sends arrive as the kernel's markers would.
TEST_F(DriverOnPty, MarkersBecomeBreaksAndLineErrors)
{
    // With PARMRK set, the terminal would double each FF sent by the master and the driver would
    // see plain data. With it cleared, FF 00 00 reaches the driver as sent and is read as a break.
    LineTermios line = device.SlaveTermios();
    line.InputFlags &= ~PARMRK;
    ASSERT_TRUE(device.SetSlaveTermios(line));

    auto expectEvents = [&](const QByteArray& stream, uint32_t wantedMask, uint32_t wantedErrors,
                            const QByteArray& wantedData) {
        device.Send(stream);
        uint32_t seen = 0;
        const auto deadline = Clock::now() + 5s;
        // The wanted events may come in one wait or be spread over several, so their bits are
        // collected until all have been seen.
        while ((seen & wantedMask) != wantedMask && Clock::now() < deadline) {
            uint32_t mask = 0;
            ASSERT_TRUE(port->WaitEvent(mask));
            seen |= mask;
        }
        // Equality also rejects extra bits: a break that raised EV_ERR as well would fail here.
        EXPECT_EQ(seen, wantedMask);
        uint32_t errors = 0;
        uint32_t inQueue = 0;
        ASSERT_TRUE(port->ClearError(errors, inQueue));
        EXPECT_EQ(errors, wantedErrors);
        EXPECT_EQ(ReadAll(inQueue), wantedData);
        ASSERT_TRUE(port->ClearError(errors, inQueue));
        EXPECT_EQ(errors, 0u) << "reading the error word clears it";
    };

    expectEvents(QByteArray::fromHex("41ff000042"), EV_RXCHAR | EV_BREAK, CE_BREAK, "AB");
    expectEvents(QByteArray::fromHex("ff005a43"), EV_RXCHAR | EV_ERR, CE_FRAME, "ZC");

    CommDcb dcb;
    ASSERT_TRUE(port->GetState(dcb));
    // The marker FF 00 x does not say what was wrong with x, so the driver names the error by the
    // parity setting: CE_FRAME for 5A above without parity, CE_RXPARITY for 44 below with even
    // parity.
    dcb.Parity = EVENPARITY;
    ASSERT_TRUE(port->SetState(dcb));
    ASSERT_TRUE(device.SetSlaveTermios(line));  // SetState put PARMRK back
    expectEvents(QByteArray::fromHex("ff0044"), EV_RXCHAR | EV_ERR, CE_RXPARITY, "D");
}

TEST_F(DriverOnPty, EscapesSucceedWithoutModemLines)
{
    // A pseudo-terminal has no modem lines to switch, yet the caller must see success, so programs
    // that set DTR or RTS also work on such a port.
    for (CommEscape escape : {CommEscape::SetRts, CommEscape::ClrRts, CommEscape::SetDtr, CommEscape::ClrDtr})
        EXPECT_TRUE(port->Escape(escape));
}

// Each escape lands as the request it names, on the line it names and no other: read
// back through modem lines the test program gives the pty (see PtyModemLines.h).
TEST(DriverModemLines, EachEscapeSwitchesTheLineItNames)
{
    // Built before the terminal and the port, and destroyed after them, so the lines are there for
    // every request from opening to closing.
    PtyModemLines modem;
    PtyDevice device(PortNo);
    std::shared_ptr<CommDevice> port = PosixCommDriver().Open(PortNo);
    ASSERT_TRUE(port);
    // Both lines are put down first because opening may have left either one raised; the table
    // below counts from 0.
    ASSERT_TRUE(port->Escape(CommEscape::ClrDtr));
    ASSERT_TRUE(port->Escape(CommEscape::ClrRts));
    // The rows build on each other and their order matters: SetRts expects both lines because
    // SetDtr came before it, and ClrDtr then leaves RTS alone.
    const struct {
        CommEscape Escape;
        int Lines;  // DTR and RTS after it
    } steps[] = {
        {CommEscape::SetDtr, TIOCM_DTR},
        {CommEscape::SetRts, TIOCM_DTR | TIOCM_RTS},
        {CommEscape::ClrDtr, TIOCM_RTS},
        {CommEscape::ClrRts, 0},
        {CommEscape::SetRts, TIOCM_RTS},
        {CommEscape::ClrRts, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(int(step.Escape));
        EXPECT_TRUE(port->Escape(step.Escape));
        EXPECT_EQ(modem.Lines() & (TIOCM_DTR | TIOCM_RTS), step.Lines);
    }
    // The lines a real port shows besides are left alone.
    EXPECT_EQ(modem.Lines() & (TIOCM_CTS | TIOCM_DSR | TIOCM_CAR), TIOCM_CTS | TIOCM_DSR | TIOCM_CAR);
    port->Close();
}

TEST_F(DriverOnPty, LostDeviceFailsWaitsWithoutSpinning)
{
    auto waiting = std::async(std::launch::async, [&] {
        uint32_t m = 0;
        return port->WaitEvent(m);
    });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    // Closing the master hangs up the slave, which must end the blocked wait with false and
    // without a CancelWait.
    device.CloseMaster();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());

    const auto cpuBefore = ProcessProbe::CpuTime();
    const auto wallBefore = Clock::now();
    uint32_t mask = 0;
    int waits = 0;
    // Up to about 15 rounds of 20 ms fit into 300 ms, so more than 5 shows that the waits return
    // promptly. Less than 60 ms of processor time over the same span rules out a thread looping on
    // the dead terminal.
    while (Clock::now() - wallBefore < 300ms) {
        EXPECT_FALSE(port->WaitEvent(mask));  // at once, every time
        ++waits;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_LT(ProcessProbe::CpuTime() - cpuBefore, 60ms) << "something spins after the device went away";
    EXPECT_GT(waits, 5);

    const uint8_t byte = 'x';
    EXPECT_EQ(port->Write(&byte, 1).Status, IoStatus::Failed);
    uint8_t buffer[1];
    // A lost port refuses the read with a null pointer, so callers must check the result before
    // they poll it.
    EXPECT_FALSE(port->StartRead(buffer, 1));
    uint32_t errors = 0;
    uint32_t inQueue = 0;
    EXPECT_FALSE(port->ClearError(errors, inQueue));

    // The device comes back under the same number.
    port->Close();
    // The old port object is closed and not revived: the terminal is made anew, and a fresh Open
    // under the same number gives a working port.
    ASSERT_TRUE(device.Reopen());
    port = PosixCommDriver().Open(PortNo);
    ASSERT_TRUE(port);
    device.Send("again");
    // Time-outs belong to the port object, so the newly opened one needs its own before it is
    // read.
    SetReadTimeout(3000);
    EXPECT_EQ(ReadAll(5), "again");
}

TEST_F(DriverOnPty, CloseWakesEveryBlockedCaller)
{
    // With a 60 s read time-out and no write time-out, only Close can end these calls within the 5
    // s allowed below.
    SetReadTimeout(60000, 0);
    auto waiting = std::async(std::launch::async, [&] {
        uint32_t m = 0;
        return port->WaitEvent(m);
    });
    std::vector<uint8_t> data(4 * 1024 * 1024, 'x');
    auto writing = std::async(std::launch::async, [&] { return port->Write(data.data(), data.size()); });
    uint8_t buffer[4];
    auto read = port->StartRead(buffer, 4);
    ASSERT_TRUE(read);
    EXPECT_EQ(writing.wait_for(100ms), std::future_status::timeout);

    port->Close();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    ASSERT_EQ(writing.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_EQ(writing.get().Status, IoStatus::Failed);
    // Closing gives Failed where a purge gives Aborted, so a caller can tell a port that is gone
    // from a request that was called off.
    EXPECT_EQ(read->Poll().Status, IoStatus::Failed);

    CommDcb dcb;
    EXPECT_FALSE(port->GetState(dcb));
    EXPECT_FALSE(port->SetState(dcb));
    EXPECT_FALSE(port->StartRead(buffer, 4));
    EXPECT_FALSE(port->Purge(PURGE_RXCLEAR));
    port->Close();  // twice is harmless
}

TEST(PosixCommDriver, DestroyingAnOpenDeviceReleasesIt)
{
    PtyDevice device(PortNo);
    {
        auto port = PosixCommDriver().Open(PortNo);
        ASSERT_TRUE(port);
        device.Send("unread");
    }
    // Leaving the block dropped the test's only reference without a Close and with six bytes
    // unread. This open succeeds only if the destructor released the port.
    EXPECT_TRUE(PosixCommDriver().Open(PortNo));
}

TEST(PosixCommDriver, DefaultDriverIsThePosixOne)
{
    PtyDevice device(PortNo);
    // Only the driver interface is used from here on; opening the pseudo-terminal's port shows
    // that the default driver finds the same ports.
    auto driver = DefaultCommDriver();
    ASSERT_TRUE(driver);
    EXPECT_TRUE(driver->Open(PortNo));
}

}  // namespace
