// One capture: every received byte, exactly as read from the port and in order, written
// to a file, with a timestamp index beside it (format in CaptureIndex.h).
//
// Threads. Every member is called on the thread that created the writer (the
// user-interface thread). A worker thread of the writer's own does the file work, so
// Append never waits for the disk: it only queues the burst (the bytes are shared, not
// copied). Whatever is queued is written as soon as the worker gets to it, and forced
// onto the storage device at least once a second, at once on Flush and on Stop.
//
// Ownership. The writer owns its files and its worker; Stop and the destructor wait for
// the worker, so nothing outlives the writer. Bursts handed to Append belong to the
// queue until they are written.
//
// Failure contract.
//  - Start fails (false, ErrorText) when the capture file or its index cannot be
//    created; nothing runs then, and an existing file is left as it was.
//  - Once running, the capture stops by itself when the queue would grow beyond its
//    limit (the disk does not keep up) or a write, a sync or the file itself fails
//    (disk full, no permission), or its path no longer names the file or the index it
//    writes (deleted, moved away, replaced; looked at each time it syncs). OnFailed is
//    then called exactly once, later, from the event loop (never from inside Append),
//    with the file, the cause and how many bytes were written; FileLost() tells whether
//    they are still at the file's path. What was written stays in the file and the index
//    lists it; when the queue overflowed, what was already queued is still written. The
//    burst that did not fit and everything after it are not captured. Nothing else is
//    ever dropped: no burst is skipped while the capture goes on.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "ui/capture/ArrivalTime.h"

class TCaptureWriter : public QObject {
    Q_OBJECT

public:
    // A few seconds of a fast serial line and more; at a flood's 30 MB/s about one
    // second, which covers the pauses a disk takes to sync.
    static constexpr qint64 kDefaultQueueLimit = 32 * 1024 * 1024;
    static constexpr int kSyncIntervalMs = 1000;

    explicit TCaptureWriter(QObject* parent = nullptr, qint64 queueLimit = kDefaultQueueLimit);
    ~TCaptureWriter() override;  // Stop()

    // Creates (or empties) `path` and its index and starts capturing; `start` is time
    // zero of the index's elapsed column. Only once per writer.
    bool Start(const QString& path, const TArrivalTime& start);
    QString ErrorText() const;

    // Queues one burst that arrived at `arrival`. False when the capture is not running
    // (stopped or failed), or stops now because the queue is full.
    bool Append(const QByteArray& burst, const TArrivalTime& arrival);

    // Has everything queued written and synced now; returns at once.
    void Flush();
    // Writes and syncs everything queued, closes the files; returns when that is done.
    // No report: a failure in this last write (or a file found gone at the stop) is only
    // seen in FailureCause(), until ReportFailureAtStop.
    void Stop();
    // Calls OnFailed now for a failure that Stop met, unless one was reported already:
    // for a stop the user asked for, who must not believe the bytes are in the file.
    void ReportFailureAtStop();

    bool IsRunning() const;
    QString FileName() const;
    QString IndexFileName() const;
    qint64 BytesTaken() const;    // bursts accepted by Append
    qint64 BytesWritten() const;  // bytes in the file now
    QString FailureCause() const;  // empty while nothing failed
    // True when the capture failed because its path no longer names the file it wrote
    // (deleted, moved away or replaced): the bytes written are not at that path.
    bool FileLost() const;

    // Whether `path` names the running capture's file or its index, by any name or
    // link: writing anything else there would lose what the capture writes.
    bool IsOneOfItsFiles(const QString& path) const;

    std::function<void(const QString& FileName, const QString& Cause, qint64 BytesKept)> OnFailed;

private:
    struct Shared;
    void RunWorker();
    void Fail(const QString& cause, bool keepQueue, bool fileLost = false);
    QString FilesGoneCause(bool& captureLost) const;
    void ReportFailure();

    std::unique_ptr<Shared> d;
};
