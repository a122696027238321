// Transfers against a real peer: lrzsz (sx/rx, sb/rb) on the far side of a
// pseudo-terminal, the engine on the near side through the serial component, as the
// program runs it. Also a line that damages a byte, cancels from both sides, a peer
// that never answers, a sender that offers hostile names, and paced raw sending.
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "EngineLoop.h"
#include "FarEnd.h"
#include "MemoryFiles.h"
#include "serial/CommX.h"
#include "support/FileContents.h"
#include "support/PtyDevice.h"
#include "support/WaitUntil.h"
#include "transfer/BlockReceiver.h"
#include "transfer/BlockSender.h"
#include "transfer/LocalFiles.h"
#include "transfer/PortTransfer.h"
#include "transfer/RawSender.h"
#include "transfer/TransferFraming.h"

using namespace transfer;
using namespace std::chrono_literals;

namespace {

// Long enough for a mebibyte by 128-byte blocks under a sanitizer on a busy machine.
constexpr auto TransferLimit = 300s;

// What an XMODEM receiver may keep of `data`: the data, then 0x1A up to the end of a
// 128- or 1024-byte block.
::testing::AssertionResult IsPaddedCopy(const QByteArray& got, const QByteArray& data)
{
    if (!got.startsWith(data))
        return ::testing::AssertionFailure() << "the data differs (" << got.size() << " bytes for " << data.size() << ")";
    const QByteArray tail = got.sliced(data.size());
    if (tail.count(PadByte) != tail.size() || got.size() % ShortBlock != 0 || tail.size() >= LongBlock)
        return ::testing::AssertionFailure() << "padding of " << tail.size() << " bytes";
    return ::testing::AssertionSuccess();
}

bool Readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

class Lrzsz : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HasLrzsz())
            GTEST_SKIP() << "lrzsz is not installed (scripts/install-deps.sh installs it)";
        Device = std::make_unique<PtyDevice>();
        Comm = std::make_unique<TCommX>();
        Comm->SetPortNo(Device->PortNo());
        Comm->SetBitRate(115200);
        Comm->SetFlowCtrl(cfcNone);
        Comm->Open();
        ASSERT_TRUE(Comm->IsOpen());
        ASSERT_TRUE(QDir().mkpath(Work.filePath("send")));
    }
    void TearDown() override
    {
        Comm.reset();
        Device.reset();
    }

    QString Folder(const QString& name)
    {
        const QString path = Work.filePath(name);
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        return path;
    }

    // Runs `engine` over the port against `peerArgs` (a program on the master, in
    // `peerDir`) until both have ended; `during` is called while it runs.
    struct Outcome {
        bool Ended = false;
        int PeerExit = -2;
        TransferCause Cause = TransferCause::None;
        TransferProgress Progress;
        std::vector<TransferEvent> Events;
        QString Log;
        bool Flipped = false;
    };
    Outcome Run(std::unique_ptr<TransferEngine> engine, const QStringList& peerArgs, const QString& peerDir,
                const std::function<void(PortTransfer&, PeerProgram&)>& during = nullptr, qint64 flipAt = -1,
                bool flipOurBytes = true, bool waitForPeerExit = true)
    {
        Outcome outcome;
        const QString log = Work.filePath("peer.log");
        // lrzsz reads from a terminal of its own, as from a serial port: on our pty's
        // master its line settings and flushes would act on our end of the line. It
        // writes into a pipe: lrzsz clears its terminal's output on the way out, which
        // on a pty can swallow its last answer before the cable has read it. A relay
        // (the cable) joins both to our pty's master.
        // With PeerWritesToItsTerminal it writes there as on a serial port, and may lose
        // its last answer as it would on one.
        PtyPair far;
        EXPECT_GE(far.Slave(), 0);
        SetBlocking(far.Slave(), true);
        int pipeFds[2] = {-1, -1};
        EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        {
            FlippingRelay cable(Device->MasterFd(), far.Master(), PeerWritesToItsTerminal ? far.Master() : pipeFds[0],
                                Device->MasterFd(), flipAt, flipOurBytes, PeerWritesToItsTerminal ? -1 : far.Master(),
                                CablePieceBytes);
            PeerProgram peer(far.Slave(), PeerWritesToItsTerminal ? far.Slave() : pipeFds[1], peerArgs, peerDir, log);
            EXPECT_TRUE(peer.Started());
            PortTransfer transfer(*Comm, std::move(engine));
            transfer.OnEvent = [&](const TransferEvent& e) { outcome.Events.push_back(e); };
            transfer.Start();
            outcome.Ended = WaitUntil(
                [&] {
                    if (during)
                        during(transfer, peer);
                    return transfer.Finished() && (!waitForPeerExit || peer.Exited());
                },
                TransferLimit);
            if (peer.Exited())
                outcome.PeerExit = peer.ExitCode();
            outcome.Cause = transfer.Engine().Cause();
            outcome.Progress = transfer.Engine().Progress();
            outcome.Flipped = cable.Flipped();
        }
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        outcome.Log = QString::fromLocal8Bit(FileBytes(log));
        // Whatever either side left on the line belongs to no later case.
        WaitUntil([&] { return Comm->TransPending() == 0; }, 5000);
        DrainFd(Device->MasterFd());
        Comm->ClearReceive();
        return outcome;
    }

    std::unique_ptr<TransferEngine> Sender(BlockProtocol protocol, bool oneK, const QStringList& paths)
    {
        std::vector<std::unique_ptr<TransferSource>> sources;
        for (const QString& path : paths) {
            QString error;
            auto source = LocalSource::Open(path, error);
            EXPECT_TRUE(source) << error.toStdString();
            sources.push_back(std::move(source));
        }
        BlockSendOptions options;
        options.Protocol = protocol;
        options.OneK = oneK;
        return std::make_unique<BlockSender>(std::move(sources), options);
    }

    std::unique_ptr<TransferEngine> Receiver(BlockProtocol protocol, bool crc, LocalFolder& folder)
    {
        BlockReceiveOptions options;
        options.Protocol = protocol;
        options.Crc = crc;
        options.XmodemName = QStringLiteral("received.bin");
        return std::make_unique<BlockReceiver>(folder, options);
    }

    // The port still carries bytes both ways.
    void ExpectPortUsable()
    {
        QByteArray got;
        Comm->OnReceive = [&](TCustomCommX* sender, int size) {
            QByteArray b(size, 0);
            const int n = sender->Read(b.data(), size);
            got.append(b.first(std::max(n, 0)));
        };
        EXPECT_TRUE(Comm->SendString("ping"));
        EXPECT_EQ(Device->Receive(4), QByteArray("ping"));
        EXPECT_TRUE(Device->Send("pong"));
        EXPECT_TRUE(WaitUntil([&] { return got.endsWith("pong"); }, 10000)) << got.toHex().toStdString();
        Comm->OnReceive = nullptr;
    }

    // How the cable and the far program behave in Run (see there).
    int CablePieceBytes = 0;
    bool PeerWritesToItsTerminal = false;
    QTemporaryDir Work;
    std::unique_ptr<PtyDevice> Device;
    std::unique_ptr<TCommX> Comm;
};

struct PeerVariant {
    const char* Label;
    BlockProtocol Protocol;
    bool OneK;
    bool Crc;
};

const PeerVariant PeerVariants[] = {
    {"XMODEM checksum", BlockProtocol::Xmodem, false, false},
    {"XMODEM CRC", BlockProtocol::Xmodem, false, true},
    {"XMODEM-1K", BlockProtocol::Xmodem, true, true},
    {"YMODEM", BlockProtocol::Ymodem, false, true},
    {"YMODEM-1K", BlockProtocol::Ymodem, true, true},
};

const qsizetype SmallSizes[] = {0, 1, 127, 128, 129, 1023, 1024, 1025};
constexpr qsizetype Mebibyte = 1 << 20;

// The sizes a variant runs: all the small ones, and a mebibyte for the 1K variants
// (by 128-byte blocks it would take eight times the round trips and prove nothing more).
std::vector<qsizetype> SizesOf(const PeerVariant& v)
{
    std::vector<qsizetype> sizes(std::begin(SmallSizes), std::end(SmallSizes));
    if (v.OneK)
        sizes.push_back(Mebibyte);
    return sizes;
}

QStringList ReceiverArgs(const PeerVariant& v)
{
    if (v.Protocol == BlockProtocol::Ymodem)
        return {QStringLiteral("rb"), QStringLiteral("-b"), QStringLiteral("-q")};
    QStringList args = {QStringLiteral("rx"), QStringLiteral("-b"), QStringLiteral("-q")};
    if (v.Crc)
        args << QStringLiteral("-c");
    return args << QStringLiteral("got.bin");
}

QStringList SenderArgs(const PeerVariant& v, const QStringList& files)
{
    QStringList args = {v.Protocol == BlockProtocol::Ymodem ? QStringLiteral("sb") : QStringLiteral("sx"),
                        QStringLiteral("-b"), QStringLiteral("-q")};
    if (v.OneK)
        args << QStringLiteral("-k");
    return args + files;
}

TEST_F(Lrzsz, WeSendLrzszReceivesEveryProtocolAndSize)
{
    for (const PeerVariant& v : PeerVariants) {
        for (const qsizetype size : SizesOf(v)) {
            SCOPED_TRACE(testing::Message() << v.Label << ", " << size << " bytes");
            const QByteArray data = RandomBytes(size, static_cast<uint32_t>(size) + 17);
            const QString path = Work.filePath(QStringLiteral("send/f%1.bin").arg(size));
            ASSERT_TRUE(WriteFile(path, data));
            const QString into = Folder(QStringLiteral("lrzsz-in"));
            // lrzsz has the file once it acknowledged the end; it lingers a second or
            // three before it exits, which this many cases need not wait for.
            const Outcome o = Run(Sender(v.Protocol, v.OneK, {path}), ReceiverArgs(v), into, nullptr, -1, true, false);
            ASSERT_TRUE(o.Ended) << o.Log.toStdString();
            EXPECT_EQ(o.Cause, TransferCause::None) << CauseName(o.Cause) << "\n" << o.Log.toStdString();
            // Our end can come before lrzsz has written its file: a receiver slow to answer
            // the last EOT leaves a success all the same.
            if (v.Protocol == BlockProtocol::Ymodem) {
                const QString got = into + QStringLiteral("/f%1.bin").arg(size);
                WaitUntil([&] { return FileBytes(got) == data; }, 10000);
                EXPECT_EQ(FileBytes(got), data);
            } else {
                WaitUntil([&] { return IsPaddedCopy(FileBytes(into + "/got.bin"), data); }, 10000);
                EXPECT_TRUE(IsPaddedCopy(FileBytes(into + "/got.bin"), data));
            }
        }
    }
}

TEST_F(Lrzsz, LrzszSendsWeReceiveEveryProtocolAndSize)
{
    for (const PeerVariant& v : PeerVariants) {
        for (const qsizetype size : SizesOf(v)) {
            SCOPED_TRACE(testing::Message() << v.Label << ", " << size << " bytes");
            const QByteArray data = RandomBytes(size, static_cast<uint32_t>(size) + 29);
            const QString name = QStringLiteral("g%1.bin").arg(size);
            ASSERT_TRUE(WriteFile(Work.filePath("send/" + name), data));
            LocalFolder folder(Folder(QStringLiteral("ours")));
            const Outcome o = Run(Receiver(v.Protocol, v.Crc, folder), SenderArgs(v, {name}), Work.filePath("send"));
            ASSERT_TRUE(o.Ended) << o.Log.toStdString();
            EXPECT_EQ(o.Cause, TransferCause::None) << CauseName(o.Cause) << "\n" << o.Log.toStdString();
            EXPECT_EQ(o.PeerExit, 0) << o.Log.toStdString();
            if (v.Protocol == BlockProtocol::Ymodem) {
                EXPECT_EQ(FileBytes(folder.Path() + "/" + name), data);
            } else {
                EXPECT_TRUE(IsPaddedCopy(FileBytes(folder.Path() + "/received.bin"), data));
            }
            EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files).size(), 1) << "no partial file left";
        }
    }
}

TEST_F(Lrzsz, YmodemBatchOfSeveralFilesBothWays)
{
    const QStringList names = {QStringLiteral("one.txt"), QStringLiteral("two.bin"), QStringLiteral("empty")};
    const std::vector<QByteArray> contents = {"hello\n", RandomBytes(5000, 3), QByteArray()};
    QStringList paths;
    for (int i = 0; i < names.size(); ++i) {
        paths << Work.filePath("send/" + names[i]);
        ASSERT_TRUE(WriteFile(paths.last(), contents[i]));
    }
    const QString into = Folder(QStringLiteral("lrzsz-in"));
    const Outcome sent = Run(Sender(BlockProtocol::Ymodem, true, paths), ReceiverArgs(PeerVariants[4]), into);
    ASSERT_TRUE(sent.Ended);
    EXPECT_EQ(sent.Cause, TransferCause::None) << sent.Log.toStdString();
    LocalFolder folder(Folder(QStringLiteral("ours")));
    const Outcome received = Run(Receiver(BlockProtocol::Ymodem, true, folder), SenderArgs(PeerVariants[4], names),
                                 Work.filePath("send"));
    ASSERT_TRUE(received.Ended);
    EXPECT_EQ(received.Cause, TransferCause::None) << received.Log.toStdString();
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(FileBytes(into + "/" + names[i]), contents[i]) << names[i].toStdString();
        EXPECT_EQ(FileBytes(folder.Path() + "/" + names[i]), contents[i]) << names[i].toStdString();
    }
}

TEST_F(Lrzsz, AByteDamagedInTransitIsRepeatedAndTheFileArrivesExact)
{
    // The cable flips one byte in the middle of the stream that carries the data.
    const QByteArray data = RandomBytes(20000, 41);
    ASSERT_TRUE(WriteFile(Work.filePath("send/d.bin"), data));
    struct Case {
        const char* Label;
        bool WeSend;
    };
    for (const Case c : {Case{"we send", true}, Case{"lrzsz sends", false}}) {
        SCOPED_TRACE(c.Label);
        LocalFolder folder(Folder(QStringLiteral("ours")));
        const QString into = Folder(QStringLiteral("lrzsz-in"));
        const Outcome o = c.WeSend ? Run(Sender(BlockProtocol::Ymodem, true, {Work.filePath("send/d.bin")}),
                                         ReceiverArgs(PeerVariants[4]), into, nullptr, 9000, true)
                                   : Run(Receiver(BlockProtocol::Ymodem, true, folder),
                                         SenderArgs(PeerVariants[4], {"d.bin"}), Work.filePath("send"), nullptr, 9000, false);
        EXPECT_TRUE(o.Flipped);
        ASSERT_TRUE(o.Ended) << o.Log.toStdString();
        EXPECT_EQ(o.Cause, TransferCause::None) << CauseName(o.Cause) << "\n" << o.Log.toStdString();
        if (!c.WeSend) {
            EXPECT_GE(o.Progress.Retries, 1) << "the damaged block was asked for again";
        }
        EXPECT_EQ(FileBytes((c.WeSend ? into : folder.Path()) + "/d.bin"), data);
    }
}

TEST_F(Lrzsz, CancelFromEitherSideEndsAtOnceAndLeavesThePortUsable)
{
    const QByteArray data = RandomBytes(4 * Mebibyte, 5);
    ASSERT_TRUE(WriteFile(Work.filePath("send/big.bin"), data));
    {
        SCOPED_TRACE("we cancel while sending");
        bool cancelled = false;
        qint64 cancelledAtMs = 0;
        QElapsedTimer clock;
        clock.start();
        const Outcome o = Run(Sender(BlockProtocol::Ymodem, true, {Work.filePath("send/big.bin")}),
                              ReceiverArgs(PeerVariants[4]), Folder(QStringLiteral("lrzsz-in")),
                              [&](PortTransfer& t, PeerProgram&) {
                                  if (!cancelled && t.Engine().Progress().Bytes >= 64 * 1024) {
                                      cancelled = true;
                                      t.Cancel();
                                      EXPECT_TRUE(t.Finished()) << "a cancel ends the transfer at once";
                                      cancelledAtMs = clock.elapsed();
                                  }
                              });
        ASSERT_TRUE(cancelled);
        EXPECT_TRUE(o.Ended) << "the peer heard the cancel";
        EXPECT_EQ(o.Cause, TransferCause::UserCancelled);
        EXPECT_NE(o.PeerExit, 0) << "the peer reports the cancel";
        EXPECT_LT(o.Progress.Bytes, data.size());
        ExpectPortUsable();
    }
    {
        SCOPED_TRACE("lrzsz cancels while sending");
        LocalFolder folder(Folder(QStringLiteral("ours")));
        bool signalled = false;
        const Outcome o = Run(Receiver(BlockProtocol::Ymodem, true, folder), SenderArgs(PeerVariants[4], {"big.bin"}),
                              Work.filePath("send"), [&](PortTransfer& t, PeerProgram& peer) {
                                  if (!signalled && t.Engine().Progress().Bytes >= 64 * 1024) {
                                      signalled = true;
                                      peer.Signal(SIGTERM);  // lrzsz cancels with CANs on its way out
                                  }
                              });
        ASSERT_TRUE(signalled);
        EXPECT_TRUE(o.Ended);
        EXPECT_EQ(o.Cause, TransferCause::PeerCancelled) << CauseName(o.Cause);
        EXPECT_FALSE(QFile::exists(folder.Path() + "/big.bin")) << "never under its final name";
        EXPECT_TRUE(QFile::exists(folder.Path() + "/big.bin.part")) << "the partial file is kept";
        ExpectPortUsable();
    }
}

TEST_F(Lrzsz, OurCancelStopsTheFarSideEveryTimeOnALineThatDeliversInPieces)
{
    // In real time: what loses a cancel sent once is lrzsz clearing its input right
    // after it answers a block, against the moments a line that delivers in pieces hands
    // the block's tail and the cancel over. Each try ends a few blocks in, so twenty
    // take well under a minute; a cancel that is lost costs lrzsz's own 10 s timeout.
    CablePieceBytes = 16;
    const QByteArray data = RandomBytes(256 * 1024, 9);
    ASSERT_TRUE(WriteFile(Work.filePath("send/c.bin"), data));
    constexpr int Tries = 20;
    constexpr int ClosingTries = 4;
    qint64 slowestStopMs = 0;
    // A try whose transfer ended or stalled before its cancel point (seen on a loaded
    // machine; a healthy try gets there within a second) says nothing about cancelling:
    // it is made again, twice at most.
    int redone = 0;
    for (int i = 0; i < Tries + ClosingTries; ++i) {
        const bool closes = i >= Tries;  // 切断: the port closes right after the cancel
        const PeerVariant& v = i % 2 == 0 ? PeerVariants[1] : PeerVariants[4];
        SCOPED_TRACE(testing::Message() << "try " << i << ", " << v.Label << (closes ? ", closing the port" : ""));
        const int cancelAfterBlocks = 2 + i % 5;
        QElapsedTimer clock;
        clock.start();
        qint64 cancelledAt = -1;
        qint64 peerGoneAt = -1;
        const Outcome o = Run(Sender(v.Protocol, v.OneK, {Work.filePath("send/c.bin")}), ReceiverArgs(v),
                              Folder(QStringLiteral("lrzsz-in")), [&](PortTransfer& t, PeerProgram& peer) {
                                  if (cancelledAt < 0 && (t.Finished() || clock.elapsed() > 20000)) {
                                      if (!t.Finished())
                                          t.Cancel();
                                      peer.Signal(SIGKILL);
                                      return;
                                  }
                                  if (cancelledAt < 0 && t.Engine().Progress().Blocks >= cancelAfterBlocks) {
                                      cancelledAt = clock.elapsed();
                                      if (closes) {
                                          t.CancelBeforeClose(2000);
                                          // What was handed to the line has reached the cable.
                                          WaitUntil([&] { return !Readable(Device->MasterFd()); }, 2000);
                                          Comm->Close();
                                      } else {
                                          t.Cancel();
                                      }
                                  }
                                  if (cancelledAt >= 0 && peerGoneAt < 0 && peer.Exited())
                                      peerGoneAt = clock.elapsed();
                                  // A far side that never heard would wait out its own retries.
                                  if (cancelledAt >= 0 && clock.elapsed() - cancelledAt > 8000)
                                      peer.Signal(SIGKILL);
                              });
        // The run ends when it sees the peer gone, which may be just after the last look
        // above: then it went no later than now.
        if (o.Ended && peerGoneAt < 0)
            peerGoneAt = clock.elapsed();
        if (!Comm->IsOpen())
            Comm->Open();
        if (cancelledAt < 0 && redone < 2) {
            std::fprintf(stderr, "try %d ended before its cancel point (%s); made again\n", i, CauseName(o.Cause));
            ++redone;
            --i;
            continue;
        }
        ASSERT_GE(cancelledAt, 0);
        ASSERT_TRUE(o.Ended) << o.Log.toStdString();
        EXPECT_EQ(o.Cause, TransferCause::UserCancelled);
        EXPECT_NE(o.PeerExit, 0) << "lrzsz reports the cancel";
        ASSERT_GE(peerGoneAt, 0);
        // Heard, it stops in well under 2 s; the bound is wide for a busy machine, and
        // still far below lrzsz's 10 s wait for a block that never comes.
        EXPECT_LT(peerGoneAt - cancelledAt, 5000) << o.Log.toStdString();
        slowestStopMs = std::max(slowestStopMs, peerGoneAt - cancelledAt);
    }
    RecordProperty("slowest_stop_ms", static_cast<int>(slowestStopMs));
    ExpectPortUsable();
}

TEST_F(Lrzsz, TheFarSidesTailAfterACancelStaysOutOfThePane)
{
    // The far side is played here on the pty's master: it answers the block in flight
    // after our cancel, replies with a cancel of its own, then prints its prompt.
    QByteArray pane;  // what the port's own handler (the panes) gets
    Comm->OnReceive = [&](TCustomCommX* sender, int size) {
        QByteArray b(std::max(size, sender->ReceiveCount()), 0);
        const int n = sender->Read(b.data(), static_cast<int>(b.size()));
        pane.append(b.first(std::max(n, 0)));
    };
    {
        std::vector<std::unique_ptr<TransferSource>> files;
        files.push_back(std::make_unique<MemorySource>(QStringLiteral("t.bin"), RandomBytes(10000, 12)));
        PortTransfer transfer(*Comm, std::make_unique<BlockSender>(std::move(files), BlockSendOptions{}));
        transfer.OnUnclaimed = [&](const QByteArray& bytes) { pane.append(bytes); };
        bool released = false;
        transfer.OnReleased = [&] { released = true; };
        // What the far side reads next, `n` bytes, while our event loop runs.
        QByteArray heard;
        const auto farReads = [&](qsizetype n) {
            WaitUntil([&] { heard += DrainFd(Device->MasterFd()); return heard.size() >= n; }, 10000);
            const QByteArray got = heard.first(std::min(n, heard.size()));
            heard.remove(0, got.size());
            return got;
        };
        transfer.Start();
        ASSERT_TRUE(Device->Send("C"));
        ASSERT_EQ(farReads(3 + ShortBlock + 2).size(), 3 + ShortBlock + 2);
        transfer.Cancel();
        EXPECT_EQ(farReads(16), TransferEngine::CancelSequence());
        ASSERT_TRUE(Device->Send(QByteArray(1, ACK)));
        EXPECT_EQ(farReads(16), TransferEngine::CancelSequence()) << "told again on the far side's turn";
        ASSERT_TRUE(Device->Send(QByteArray(10, CAN) + QByteArray(10, '\b')));
        ASSERT_TRUE(Device->Send("\r\nU-Boot> "));
        ASSERT_TRUE(WaitUntil([&] { return pane.endsWith("U-Boot> ") && released; }, 10000))
            << pane.toHex().toStdString();
        ASSERT_TRUE(Device->Send("more"));
        ASSERT_TRUE(WaitUntil([&] { return pane.endsWith("more"); }, 10000)) << pane.toHex().toStdString();
    }
    EXPECT_EQ(pane, QByteArray("\r\nU-Boot> more"));
    Comm->OnReceive = nullptr;
}

TEST_F(Lrzsz, AReceiverThatDropsItsLastAnswerLeavesASuccessSoon)
{
    // lrzsz on its own terminal clears its line on the way out, and with it the answer
    // to our end (EOT, or YMODEM's empty block 0) more often than not.
    PeerWritesToItsTerminal = true;
    const QByteArray data = RandomBytes(3000, 10);
    ASSERT_TRUE(WriteFile(Work.filePath("send/e.bin"), data));
    for (const PeerVariant& v : {PeerVariants[1], PeerVariants[4]}) {
        SCOPED_TRACE(v.Label);
        const QString into = Folder(QStringLiteral("lrzsz-in"));
        QElapsedTimer clock;
        clock.start();
        const Outcome o = Run(Sender(v.Protocol, v.OneK, {Work.filePath("send/e.bin")}), ReceiverArgs(v), into);
        ASSERT_TRUE(o.Ended) << o.Log.toStdString();
        EXPECT_EQ(o.Cause, TransferCause::None) << CauseName(o.Cause) << "\n" << o.Log.toStdString();
        EXPECT_LT(clock.elapsed(), 10000) << "a few seconds, not tens";
        if (v.Protocol == BlockProtocol::Ymodem)
            EXPECT_EQ(FileBytes(into + "/e.bin"), data);
        else
            EXPECT_TRUE(IsPaddedCopy(FileBytes(into + "/got.bin"), data));
    }
}

TEST_F(Lrzsz, APeerThatNeverAnswersFailsWithinTheStatedTimeAndThePortStaysUsable)
{
    TransferTiming timing;
    timing.SilenceLimitMs = 2000;
    timing.StartRetryMs = 300;
    MemoryFolder memory;
    struct Case {
        const char* Label;
        std::function<std::unique_ptr<TransferEngine>()> Make;
    };
    const Case cases[] = {
        {"sender", [&] {
             std::vector<std::unique_ptr<TransferSource>> files;
             files.push_back(std::make_unique<MemorySource>(QStringLiteral("a"), QByteArray("abc")));
             BlockSendOptions options;
             options.Timing = timing;
             return std::unique_ptr<TransferEngine>(new BlockSender(std::move(files), options));
         }},
        {"receiver", [&] {
             BlockReceiveOptions options;
             options.Protocol = BlockProtocol::Ymodem;
             options.Timing = timing;
             return std::unique_ptr<TransferEngine>(new BlockReceiver(memory, options));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        PortTransfer transfer(*Comm, c.Make());
        QElapsedTimer clock;
        clock.start();
        transfer.Start();
        ASSERT_TRUE(WaitUntil([&] { return transfer.Finished(); }, 60000));
        const qint64 took = clock.elapsed();
        EXPECT_EQ(transfer.Engine().Cause(), TransferCause::NoAnswer);
        EXPECT_GE(took, timing.SilenceLimitMs - 50) << "not before the stated time";
        EXPECT_LE(took, timing.SilenceLimitMs + 20000) << "and not long after it";
        // The cancel that tells a late peer to stop, and the receiver's requests.
        ASSERT_TRUE(WaitUntil([&] { return Comm->TransPending() == 0; }, 10000));
        const QByteArray told = DrainFd(Device->MasterFd());
        EXPECT_TRUE(told.endsWith(TransferEngine::CancelSequence())) << told.toHex().toStdString();
        ExpectPortUsable();
    }
    EXPECT_TRUE(memory.Created.empty());
}

TEST_F(Lrzsz, HostileNamesFromAYmodemSenderStayInTheFolder)
{
    // Our own sender on the far side, as lrzsz refuses to offer such names.
    const QString outside = Work.filePath(QStringLiteral("evil"));
    const bool etcHadX = QFile::exists(QStringLiteral("/etc/x"));
    std::vector<std::unique_ptr<TransferSource>> files;
    for (const QString& name : {QStringLiteral("../evil"), QStringLiteral("/etc/x"), QStringLiteral("dir/"),
                                QStringLiteral("a\x01\x1b[2J"), QStringLiteral("..")})
        files.push_back(std::make_unique<MemorySource>(name, QByteArray("payload")));
    BlockSendOptions sendOptions;
    sendOptions.Protocol = BlockProtocol::Ymodem;
    BlockSender hostile(std::move(files), sendOptions);

    const QString into = Folder(QStringLiteral("in"));
    LocalFolder folder(into);
    std::vector<TransferEvent> events;
    {
        PortTransfer transfer(*Comm, Receiver(BlockProtocol::Ymodem, true, folder));
        transfer.OnEvent = [&](const TransferEvent& e) { events.push_back(e); };
        EngineOnFd far(Device->MasterFd(), hostile, 60s);
        transfer.Start();
        ASSERT_TRUE(WaitUntil([&] { return transfer.Finished(); }, 60000));
        far.Join();
        EXPECT_EQ(transfer.Engine().Cause(), TransferCause::None) << CauseName(transfer.Engine().Cause());
    }
    EXPECT_TRUE(hostile.Succeeded()) << CauseName(hostile.Cause());
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_EQ(QFile::exists(QStringLiteral("/etc/x")), etcHadX);
    QStringList got = QDir(into).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(got, QStringList({QStringLiteral("evil"), QStringLiteral("received-3"), QStringLiteral("received-4"),
                                QStringLiteral("received-5"), QStringLiteral("x")}));
    for (const QString& name : got)
        EXPECT_EQ(FileBytes(into + "/" + name), QByteArray("payload"));
    const auto replaced = std::count_if(events.begin(), events.end(), [](const TransferEvent& e) {
        return e.What == TransferEvent::Kind::NameReplaced;
    });
    EXPECT_EQ(replaced, 5) << "every changed name is reported";
    EXPECT_EQ(QDir(Work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({QStringLiteral("in"), QStringLiteral("send")}));
}

TEST_F(Lrzsz, RawSendArrivesExactAndPacingGapsShowOnTheFarSide)
{
    {
        SCOPED_TRACE("a mebibyte unpaced");
        const QByteArray data = RandomBytes(Mebibyte, 77);
        ASSERT_TRUE(WriteFile(Work.filePath("send/raw.bin"), data));
        QString error;
        PortTransfer transfer(*Comm, std::make_unique<RawSender>(LocalSource::Open(Work.filePath("send/raw.bin"), error), RawPacing {}));
        QByteArray got;
        transfer.Start();
        ASSERT_TRUE(WaitUntil(
            [&] {
                got += DrainFd(Device->MasterFd());
                return transfer.Finished() && got.size() >= data.size();
            },
            120000));
        EXPECT_TRUE(transfer.Engine().Succeeded());
        EXPECT_EQ(got, data);
    }
    {
        SCOPED_TRACE("paced lines");
        constexpr int LineDelayMs = 150;
        const QByteArray text = "line one\r\nline two\r\nline three\r\n";
        PortTransfer transfer(*Comm, std::make_unique<RawSender>(std::make_unique<MemorySource>(QStringLiteral("t"), text),
                                                                 RawPacing {LineDelayMs, 0}));
        // Arrival time of every byte, read on the far side.
        std::vector<std::pair<qint64, char>> arrivals;
        QElapsedTimer clock;
        clock.start();
        transfer.Start();
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (const char c : DrainFd(Device->MasterFd()))
                    arrivals.emplace_back(clock.elapsed(), c);
                return transfer.Finished() && arrivals.size() >= static_cast<size_t>(text.size());
            },
            30000));
        QByteArray got;
        std::vector<qint64> lineStarts;
        for (size_t i = 0; i < arrivals.size(); ++i) {
            if (i > 0 && arrivals[i - 1].second == '\n')
                lineStarts.push_back(arrivals[i].first - arrivals[i - 1].first);
            got.append(arrivals[i].second);
        }
        EXPECT_EQ(got, text);
        ASSERT_EQ(lineStarts.size(), 2u);
        for (const qint64 gap : lineStarts)
            EXPECT_GE(gap, LineDelayMs - 20) << "the pause after a line end";
    }
}

}  // namespace
