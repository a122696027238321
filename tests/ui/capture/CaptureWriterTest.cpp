// The capture writer on its own: a disk that does not keep up (a pipe that nobody
// reads) overflows the queue; what was taken still arrives whole, in order, and the
// failure is reported once, from the event loop. A file that cannot be created leaves
// an existing capture as it was.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <fcntl.h>
#include <unistd.h>

#include "CaptureSupport.h"
#include "UiTestSupport.h"
#include "support/TestEnvironment.h"
#include "ui/capture/CaptureWriter.h"

namespace {

struct TFailure {
    QString FileName, Cause;
    qint64 Kept = -1;
};

TEST(CaptureWriter, QueueOverflowStopsTheCaptureReportsOnceAndKeepsWhatWasTaken)
{
    QTemporaryDir dir(TemporaryHome() + QStringLiteral("/writer-XXXXXX"));
    const QString fifo = dir.filePath(QStringLiteral("slow.bin"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    constexpr qint64 kLimit = 256 * 1024;
    TCaptureWriter writer(nullptr, kLimit);
    std::vector<TFailure> failures;
    writer.OnFailed = [&](const QString& file, const QString& cause, qint64 kept) { failures.push_back({file, cause, kept}); };
    ASSERT_TRUE(writer.Start(fifo, TArrivalTime::Now())) << writer.ErrorText().toStdString();

    QRandomGenerator random(7);
    QByteArray taken;
    int refused = 0;
    for (int i = 0; i < 64 && refused < 3; ++i) {
        const QByteArray burst = RandomBurst(random, 32 * 1024);
        if (writer.Append(burst, TArrivalTime::Now()))
            taken += burst;
        else
            ++refused;
    }
    EXPECT_EQ(refused, 3) << "the queue never filled";
    EXPECT_FALSE(writer.IsRunning());
    EXPECT_TRUE(failures.empty()) << "reported from inside Append";
    EXPECT_LT(taken.size(), 2 * kLimit) << "the queue is not bounded";
    EXPECT_TRUE(WaitUntil([&] { return !failures.empty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].FileName, fifo);
    EXPECT_EQ(failures[0].Cause, QStringLiteral("ディスクへの書き込みが受信に追いつきません"));
    EXPECT_EQ(failures[0].Kept, taken.size());

    // The reader comes at last: everything taken arrives, in order, and then the end.
    const int reader = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    QByteArray arrived;
    WaitUntil([&] {
        char buffer[65536];
        const ssize_t n = ::read(reader, buffer, sizeof buffer);
        if (n > 0)
            arrived.append(buffer, n);
        return arrived.size() >= taken.size();
    });
    writer.Stop();
    ::close(reader);
    EXPECT_TRUE(arrived == taken) << arrived.size() << " of " << taken.size();
    qint64 listed = 0;
    for (const TCaptureIndexEntry& entry : CaptureEntries(fifo))
        listed += entry.Bytes;
    EXPECT_EQ(listed, taken.size());
}

TEST(CaptureWriter, StartThatFailsLeavesAnExistingCaptureAsItWas)
{
    QTemporaryDir dir(TemporaryHome() + QStringLiteral("/writer-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("kept.bin"));
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("last night");
    }
    // The index's place is taken by a folder, so the index cannot be created.
    ASSERT_TRUE(QDir().mkpath(CaptureIndexPath(path)));
    TCaptureWriter writer;
    EXPECT_FALSE(writer.Start(path, TArrivalTime::Now()));
    EXPECT_TRUE(writer.ErrorText().contains(CaptureIndexPath(path))) << writer.ErrorText().toStdString();
    EXPECT_FALSE(writer.IsRunning());
    EXPECT_FALSE(writer.Append("x", TArrivalTime::Now()));
    EXPECT_EQ(CaptureBytes(path), "last night");
}

TEST(CaptureIndex, PathSitsBesideTheCaptureAndNeverOnIt)
{
    const struct {
        const char* Capture;
        const char* Index;
    } cases[] = {
        {"/d/night.bin", "/d/night.bin.idx"},
        {"/d/night.cap", "/d/night.cap.idx"},
        {"/d/night.2024.bin", "/d/night.2024.bin.idx"},
        {"/d/night", "/d/night.idx"},
        {"/d/night.idx", "/d/night.idx.idx"},
        {"/d/.bin", "/d/.bin.idx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureIndexPath(QString::fromUtf8(c.Capture)).toStdString(), c.Index);
}

// Captures made before the index carried the whole name have `run.idx` beside
// `run.bin`; they are still read, but never for another capture that shares the base.
TEST(CaptureIndex, ReadsItsOwnIndexOrAnEarlierOneOfTheSameCapture)
{
    const QByteArray header = CaptureIndexHeader(QStringLiteral("run.bin"), 0);
    const struct {
        const char* Name;
        std::vector<std::pair<const char*, QByteArray>> Files;  // besides run.bin itself
        const char* Capture;
        const char* Read;  // empty: none
    } cases[] = {
        {"OwnIndex", {{"run.bin.idx", header}}, "run.bin", "run.bin.idx"},
        {"OwnIndexBeforeAnEarlierOne", {{"run.bin.idx", header}, {"run.idx", header}}, "run.bin", "run.bin.idx"},
        {"EarlierIndexOfThisCapture", {{"run.idx", header}}, "run.bin", "run.idx"},
        {"EarlierIndexWithoutAName", {{"run.idx", "# written by hand\n0\t3\tx\t0.000\n"}}, "run.bin", "run.idx"},
        {"EarlierIndexOfAnotherCapture", {{"run.idx", header}}, "run.cap", ""},
        {"NoIndex", {}, "run.bin", ""},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir(TemporaryHome() + QStringLiteral("/index-XXXXXX"));
        for (const auto& [name, bytes] : c.Files) {
            QFile file(dir.filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        const QString capture = dir.filePath(QString::fromUtf8(c.Capture));
        const QString expected = *c.Read ? dir.filePath(QString::fromUtf8(c.Read)) : QString();
        EXPECT_EQ(CaptureIndexToRead(capture).toStdString(), expected.toStdString()) << c.Name;
    }
}

struct TBurstAt {
    qint64 Bytes;
    qint64 ElapsedUs;
};

struct TRowsCase {
    const char* Name;
    std::vector<TBurstAt> Bursts;
    std::vector<TCaptureIndexEntry> Rows;  // offset, bytes, (wall clock unused), elapsed
};

// `count` bursts of `bytes`, one every `everyUs` from `fromUs`.
std::vector<TBurstAt> Every(int count, qint64 bytes, qint64 everyUs, qint64 fromUs = 0)
{
    std::vector<TBurstAt> bursts;
    for (int i = 0; i < count; ++i)
        bursts.push_back({bytes, fromUs + i * everyUs});
    return bursts;
}

std::vector<TBurstAt> Then(std::vector<TBurstAt> first, const std::vector<TBurstAt>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A row holds what came within 100 ms of its first byte, up to 4 KiB, and carries the
// time of its first byte; the rows add up whatever the bursts were.
TEST(CaptureIndexRows, JoinBurstsPer100MillisecondsOr4KiB)
{
    const TRowsCase cases[] = {
        {"ByteEvery2ms", Every(200, 1, 2000), {{0, 50, 0, 0}, {50, 50, 0, 100000}, {100, 50, 0, 200000}, {150, 50, 0, 300000}}},
        {"SameMomentUpTo4KiB", Every(5, 1024, 0, 7), {{0, 4096, 0, 7}, {4096, 1024, 0, 7}}},
        {"BurstLargerThan4KiBIsARowOfItsOwn",
         {{100, 0}, {10000, 1000}, {100, 2000}},
         {{0, 100, 0, 0}, {100, 10000, 0, 1000}, {10100, 100, 0, 2000}}},
        {"RowEndsAt100ms", {{10, 0}, {10, 99999}, {10, 100000}}, {{0, 20, 0, 0}, {20, 10, 0, 100000}}},
        {"SlowThenFast",
         Then(Every(3, 1, 60000), Every(3, 3000, 10, 200000)),
         {{0, 2, 0, 0}, {2, 3001, 0, 120000}, {3003, 3000, 0, 200010}, {6003, 3000, 0, 200020}}},
    };
    for (const TRowsCase& c : cases) {
        TCaptureIndexRows rows;
        QByteArray lines;
        for (const TBurstAt& burst : c.Bursts)
            rows.Add(burst.Bytes, 0, burst.ElapsedUs, lines);
        rows.Close(lines);
        std::vector<TCaptureIndexEntry> got;
        for (const QByteArray& line : lines.split('\n'))
            if (const auto entry = ParseCaptureIndexLine(line))
                got.push_back(*entry);
        ASSERT_EQ(got.size(), c.Rows.size()) << c.Name << "\n" << lines.toStdString();
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Offset, c.Rows[i].Offset) << c.Name << " row " << i;
            EXPECT_EQ(got[i].Bytes, c.Rows[i].Bytes) << c.Name << " row " << i;
            EXPECT_EQ(got[i].ElapsedUs, c.Rows[i].ElapsedUs) << c.Name << " row " << i;
        }
    }
}

// A device that sends a byte every 2 ms for ten seconds: the index's rows take less room
// than the bytes they list, each row's time is that of its first byte, and the rows add up.
TEST(CaptureWriter, SlowDeviceGivesAnIndexSmallerThanItsCapture)
{
    QTemporaryDir dir(TemporaryHome() + QStringLiteral("/writer-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("slow.bin"));
    const TArrivalTime start{1'800'000'000'000, 5'000'000'000};
    TCaptureWriter writer;
    ASSERT_TRUE(writer.Start(path, start)) << writer.ErrorText().toStdString();
    constexpr int kBursts = 5000;
    constexpr qint64 kEveryNs = 2'000'000;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kBursts; ++i)
        ASSERT_TRUE(writer.Append(QByteArray(1, char('a' + i % 26)), {start.WallMs + i * 2, start.MonotonicNs + i * kEveryNs}));
    writer.Stop();
    // Besides one row per 100 ms, a row also ends where the capture was synced (once a
    // second of real time, and at the stop).
    const qint64 syncs = clock.elapsed() / TCaptureWriter::kSyncIntervalMs + 1;

    const std::vector<TCaptureIndexEntry> rows = CaptureEntries(path);
    EXPECT_GE(qint64(rows.size()), kBursts * 2 / 100);
    EXPECT_LE(qint64(rows.size()), kBursts * 2 / 100 + syncs);
    const qint64 headerSize = CaptureIndexHeader(QStringLiteral("slow.bin"), start.WallMs).size();
    EXPECT_LT(QFile(CaptureIndexPath(path)).size() - headerSize, QFile(path).size()) << "the rows outgrow the capture";
    qint64 next = 0;
    for (const TCaptureIndexEntry& row : rows) {
        EXPECT_EQ(row.Offset, next);
        EXPECT_EQ(row.ElapsedUs, row.Offset * kEveryNs / 1000) << "row at " << row.Offset;
        EXPECT_LT(row.Bytes * kEveryNs / 1000, TCaptureIndexRows::kRowSpanUs + 1) << "row at " << row.Offset;
        next = row.Offset + row.Bytes;
    }
    EXPECT_EQ(next, kBursts);
    EXPECT_EQ(QFile(path).size(), kBursts);
}
}  // namespace
