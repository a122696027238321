// The capture writer on its own: a disk that does not keep up (a pipe that nobody
// reads) overflows the queue; what was taken still arrives whole, in order, and the
// failure is reported once, from the event loop. A file that cannot be created leaves
// an existing capture as it was.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <fcntl.h>
#include <unistd.h>

#include "CaptureSupport.h"
#include "UiTestSupport.h"
#include "support/TestEnvironment.h"
#include "ui/CaptureWriter.h"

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
        {"/d/night.bin", "/d/night.idx"},
        {"/d/night.2024.bin", "/d/night.2024.idx"},
        {"/d/night", "/d/night.idx"},
        {"/d/night.idx", "/d/night.idx.idx"},
        {"/d/.bin", "/d/.bin.idx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureIndexPath(QString::fromUtf8(c.Capture)).toStdString(), c.Index);
}

}  // namespace
