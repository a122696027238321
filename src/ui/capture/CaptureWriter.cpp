#include "ui/capture/CaptureWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/FileIdentity.h"
#include "platform/FileSync.h"
#include "ui/capture/CaptureIndex.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TBurst {
    QByteArray Bytes;
    TArrivalTime Arrival;
};

enum class TState { Idle, Running, Failed, Stopped };

// Opens for writing without emptying yet: an existing file is emptied only once both
// files could be opened.
bool OpenForWriting(QFile& file, QString& error)
{
    if (file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return true;
    error = QStringLiteral("ファイル %1 を作成できません (%2)").arg(file.fileName(), file.errorString());
    return false;
}

}  // namespace

struct TCaptureWriter::Shared {
    qint64 QueueLimit;
    QFile Capture;  // worker's once started
    QFile Index;
    QString Path;  // the owner's copies of the names
    QString IndexPath;
    TFileIdentity CaptureIdentity;  // set before the worker starts, read-only after
    TFileIdentity IndexIdentity;
    qint64 StartNs = 0;
    QString ErrorText;

    std::mutex Lock;  // guards everything below up to the atomics
    std::condition_variable Wake;
    std::deque<TBurst> Queue;
    qint64 QueuedBytes = 0;  // queued or being written
    bool FlushRequested = false;
    bool StopRequested = false;
    TState State = TState::Idle;
    QString Cause;
    qint64 BytesKept = 0;
    bool FileLost = false;

    std::atomic<qint64> Taken{0};
    std::atomic<qint64> Written{0};
    bool FailureReported = false;  // owner's thread only
    std::thread Worker;

    // Worker side.
    TCaptureIndexRows Rows;
};

TCaptureWriter::TCaptureWriter(QObject* parent, qint64 queueLimit) : QObject(parent), d(std::make_unique<Shared>())
{
    d->QueueLimit = queueLimit;
}

TCaptureWriter::~TCaptureWriter()
{
    Stop();
}

bool TCaptureWriter::Start(const QString& path, const TArrivalTime& start)
{
    if (d->State != TState::Idle)
        return false;
    d->Path = path;
    d->IndexPath = CaptureIndexPath(path);
    d->Capture.setFileName(d->Path);
    d->Index.setFileName(d->IndexPath);
    if (!OpenForWriting(d->Capture, d->ErrorText))
        return false;
    if (!OpenForWriting(d->Index, d->ErrorText)) {
        d->Capture.close();
        return false;
    }
    const QByteArray header = CaptureIndexHeader(QFileInfo(path).fileName(), start.WallMs);
    // A pipe (or another device) has nothing to empty.
    auto empty = [](QFile& file) { return file.isSequential() || file.resize(0); };
    if (!empty(d->Capture) || !empty(d->Index) || d->Index.write(header) != header.size()) {
        d->ErrorText = QStringLiteral("ファイル %1 に書き込めません (%2)").arg(path, d->Capture.errorString());
        d->Capture.close();
        d->Index.close();
        return false;
    }
    d->CaptureIdentity = IdentityOfOpenFile(d->Capture);
    d->IndexIdentity = IdentityOfOpenFile(d->Index);
    d->StartNs = start.MonotonicNs;
    d->State = TState::Running;
    d->Worker = std::thread([this] { RunWorker(); });
    return true;
}

QString TCaptureWriter::ErrorText() const { return d->ErrorText; }

bool TCaptureWriter::Append(const QByteArray& burst, const TArrivalTime& arrival)
{
    bool overflow = false;
    {
        std::lock_guard lock(d->Lock);
        if (d->State != TState::Running)
            return false;
        if (burst.isEmpty())
            return true;
        overflow = d->QueuedBytes + burst.size() > d->QueueLimit;
        if (overflow) {
            d->State = TState::Failed;
            d->Cause = QStringLiteral("ディスクへの書き込みが受信に追いつきません");
            d->BytesKept = d->Taken;  // what is queued is still written
            d->StopRequested = true;
        } else {
            d->Queue.push_back({burst, arrival});
            d->QueuedBytes += burst.size();
            d->Taken += burst.size();
        }
    }
    d->Wake.notify_one();
    if (overflow) {
        // Not from inside the receive handler: a box there would hold up receiving.
        QMetaObject::invokeMethod(this, [this] { ReportFailure(); }, Qt::QueuedConnection);
        return false;
    }
    return true;
}

void TCaptureWriter::Flush()
{
    {
        std::lock_guard lock(d->Lock);
        d->FlushRequested = true;
    }
    d->Wake.notify_one();
}

void TCaptureWriter::Stop()
{
    {
        std::lock_guard lock(d->Lock);
        d->StopRequested = true;
        if (d->State == TState::Running)
            d->State = TState::Stopped;
    }
    d->Wake.notify_one();
    if (d->Worker.joinable())
        d->Worker.join();
}

bool TCaptureWriter::IsRunning() const
{
    std::lock_guard lock(d->Lock);
    return d->State == TState::Running;
}

QString TCaptureWriter::FileName() const { return d->Path; }
QString TCaptureWriter::IndexFileName() const { return d->IndexPath; }
qint64 TCaptureWriter::BytesTaken() const { return d->Taken; }
qint64 TCaptureWriter::BytesWritten() const { return d->Written; }

QString TCaptureWriter::FailureCause() const
{
    std::lock_guard lock(d->Lock);
    return d->Cause;
}

bool TCaptureWriter::FileLost() const
{
    std::lock_guard lock(d->Lock);
    return d->FileLost;
}

// By the file a name leads to, so that another spelling of the path, a link or a hard
// link is caught; by the name as well, for a file that is not there to be looked at.
bool TCaptureWriter::IsOneOfItsFiles(const QString& path) const
{
    if (!IsRunning() || path.isEmpty())
        return false;
    const TFileIdentity identity = IdentityOfPath(path);
    if (identity.SameFileAs(d->CaptureIdentity) || identity.SameFileAs(d->IndexIdentity))
        return true;
    const QString wanted = QFileInfo(path).absoluteFilePath();
    return wanted == QFileInfo(d->Path).absoluteFilePath() || wanted == QFileInfo(d->IndexPath).absoluteFilePath();
}

// Worker thread. The first failure wins; a later one (the queue still being written
// after an overflow) changes nothing the user was told.
void TCaptureWriter::Fail(const QString& cause, bool keepQueue, bool fileLost)
{
    bool report = false;
    {
        std::lock_guard lock(d->Lock);
        if (!keepQueue) {
            d->Queue.clear();
            d->QueuedBytes = 0;
        }
        if (d->Cause.isEmpty()) {
            d->Cause = cause;
            d->BytesKept = d->Written;
            d->FileLost = fileLost;
            report = d->State == TState::Running;
        }
        if (d->State == TState::Running)
            d->State = TState::Failed;
    }
    if (report)
        QMetaObject::invokeMethod(this, [this] { ReportFailure(); }, Qt::QueuedConnection);
}

void TCaptureWriter::ReportFailureAtStop()
{
    ReportFailure();
}

void TCaptureWriter::ReportFailure()
{
    if (d->FailureReported)
        return;
    QString cause;
    qint64 kept = 0;
    {
        std::lock_guard lock(d->Lock);
        cause = d->Cause;
        kept = d->BytesKept;
    }
    if (cause.isEmpty())
        return;
    d->FailureReported = true;
    if (OnFailed)
        OnFailed(d->Path, cause, kept);
}

namespace {

// Writes the bursts as one block; `written` gets how much of it reached the file.
bool WriteBursts(QFile& file, const std::deque<TBurst>& bursts, qint64& written)
{
    if (bursts.size() == 1) {
        written = file.write(bursts.front().Bytes);
        return written == bursts.front().Bytes.size();
    }
    QByteArray block;
    qsizetype total = 0;
    for (const TBurst& burst : bursts)
        total += burst.Bytes.size();
    block.reserve(total);
    for (const TBurst& burst : bursts)
        block += burst.Bytes;
    written = file.write(block);
    return written == block.size();
}

}  // namespace

// Worker thread. Whether the paths still name the files the worker holds open: a file
// deleted, moved away or replaced (saved over by another program) would swallow
// everything written on into it. Empty when they do, or when the system could not say
// which file was opened.
QString TCaptureWriter::FilesGoneCause(bool& captureLost) const
{
    auto gone = [](const QString& path, const TFileIdentity& opened) {
        return opened.Valid && !IdentityOfPath(path).SameFileAs(opened);
    };
    captureLost = gone(d->Path, d->CaptureIdentity);
    if (captureLost)
        return QStringLiteral("ファイルが削除されたか、移動または置き換えられました");
    if (gone(d->IndexPath, d->IndexIdentity))
        return QStringLiteral("時刻インデックス %1 が削除されたか、移動または置き換えられました").arg(d->IndexPath);
    return {};
}

void TCaptureWriter::RunWorker()
{
    const auto syncInterval = std::chrono::milliseconds(kSyncIntervalMs);
    auto lastSync = Clock::now();
    bool unsynced = false;
    for (;;) {
        std::deque<TBurst> batch;
        bool flush = false;
        bool stop = false;
        {
            std::unique_lock lock(d->Lock);
            auto ready = [&] { return !d->Queue.empty() || d->FlushRequested || d->StopRequested; };
            if (unsynced)
                d->Wake.wait_until(lock, lastSync + syncInterval, ready);
            else
                d->Wake.wait(lock, ready);
            batch.swap(d->Queue);
            flush = d->FlushRequested;
            d->FlushRequested = false;
            stop = d->StopRequested;
        }

        qint64 batchBytes = 0;
        for (const TBurst& burst : batch)
            batchBytes += burst.Bytes.size();
        bool whole = true;
        QByteArray lines;
        if (!batch.empty()) {
            qint64 written = 0;
            whole = WriteBursts(d->Capture, batch, written);
            if (written > 0)
                d->Written += written;
            // The index lists what reached the file, a burst cut short with its part.
            qint64 left = std::max<qint64>(written, 0);
            for (const TBurst& burst : batch) {
                if (left <= 0)
                    break;
                const qint64 size = std::min<qint64>(burst.Bytes.size(), left);
                const qint64 elapsedUs = std::max<qint64>(0, (burst.Arrival.MonotonicNs - d->StartNs) / 1000);
                d->Rows.Add(size, burst.Arrival.WallMs, elapsedUs, lines);
                left -= size;
            }
            unsynced = true;
        }
        // What goes to the disk goes with the rows that list it. The stop always syncs, so
        // that it also looks at the files.
        const bool syncNow = stop || (unsynced && (flush || Clock::now() - lastSync >= syncInterval));
        if (syncNow || !whole)
            d->Rows.Close(lines);
        const bool indexed = lines.isEmpty() || d->Index.write(lines) == lines.size();
        if (!whole) {
            Fail(QStringLiteral("書き込みに失敗しました (%1)").arg(d->Capture.errorString()), false);
            break;
        }
        if (!indexed) {
            Fail(QStringLiteral("時刻インデックス %1 に書き込めません (%2)").arg(d->Index.fileName(), d->Index.errorString()),
                 false);
            break;
        }
        if (!batch.empty()) {
            std::lock_guard lock(d->Lock);
            d->QueuedBytes -= batchBytes;
        }

        if (syncNow) {
            if (!SyncFileData(d->Capture) || !SyncFileData(d->Index)) {
                Fail(QStringLiteral("ディスクに書き出せません"), false);
                break;
            }
            bool captureLost = false;
            const QString gone = FilesGoneCause(captureLost);
            if (!gone.isEmpty()) {
                Fail(gone, false, captureLost);
                break;
            }
            unsynced = false;
            lastSync = Clock::now();
        }
        if (stop) {
            std::lock_guard lock(d->Lock);
            if (d->Queue.empty())
                break;
        }
    }
    d->Capture.close();
    d->Index.close();
}
