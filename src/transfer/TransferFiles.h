// Where a transfer's bytes come from and go to. The engine sees files only through
// these interfaces, so it runs the same on disk and in memory (tests, fuzzing).
// Used on the caller's thread; nothing here is shared between threads.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace transfer {

// One file to send, read from start to end once.
class TransferSource {
public:
    virtual ~TransferSource() = default;
    // The name to announce (YMODEM): the file's own name, no folders.
    virtual QString Name() const = 0;
    // The exact size in bytes.
    virtual qint64 Size() const = 0;
    // The next bytes, at most `max`; empty at the end; nullopt when the read failed.
    virtual std::optional<QByteArray> Read(qint64 max) = 0;
};

// A file being received. Bytes go to a partial file under a name that says it is
// incomplete; only Commit gives it its final name.
class TransferSink {
public:
    virtual ~TransferSink() = default;
    virtual bool Write(const QByteArray& bytes) = 0;
    enum class CommitResult { Done, NameTaken, Failed };
    // Finishes the file and gives it its final name. With `replace` false an existing
    // file of that name is left alone (NameTaken; the partial file stays).
    virtual CommitResult Commit(bool replace) = 0;
    // The transfer failed: the partial file stays as it is, under its partial name.
    virtual void Abandon() = 0;
    // The name the partial file has (for the user to find it).
    virtual QString PartialName() const = 0;
};

// The folder received files go into. Names given to it are single, already checked
// file names (see PeerFileName.h); it refuses anything else.
class TransferFolder {
public:
    virtual ~TransferFolder() = default;
    // True when anything (a file, a folder, a link) has that name.
    virtual bool Exists(const QString& name) = 0;
    // A new partial file for the final name `name`; null (and `error` set) on failure.
    virtual std::unique_ptr<TransferSink> Create(const QString& name, QString& error) = 0;
};

// What to do when a received file's name is taken.
enum class ExistingFileAnswer {
    Refuse,    // stop the transfer (FileExists); the existing file stays
    KeepBoth,  // receive it under a free name beside the existing one
    Replace,   // replace the existing file once the new one has arrived whole
};
// Asked with the name that is taken. Unset means Refuse.
using ExistingFileQuestion = std::function<ExistingFileAnswer(const QString& name)>;

}  // namespace transfer
