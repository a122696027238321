// Transfer files on disk: a file to send, and the folder received files go into.
//
// The folder is opened once; every received file is created inside it by a single name
// (never a path), as a new file (never through an existing name or link), under a
// partial name ("name.part", or "name.2.part" when that is taken) that becomes the final
// name only when the file has arrived whole, without replacing an existing file unless
// the caller allowed it. A failed transfer leaves the partial file, complete up to the
// last byte written. The caller's thread only.
#pragma once

#include <QString>
#include <memory>

#include "transfer/TransferFiles.h"

namespace transfer {

class LocalFolder : public TransferFolder {
public:
    explicit LocalFolder(const QString& path);
    ~LocalFolder() override;

    // False (and Error() says why) when the folder could not be opened; then nothing
    // can be created in it.
    bool IsOpen() const;
    QString Error() const { return FError; }
    QString Path() const { return FPath; }

    bool Exists(const QString& name) override;
    std::unique_ptr<TransferSink> Create(const QString& name, QString& error) override;

    // True for one file name: not empty, not "." or "..", no separator, no NUL.
    static bool IsSingleName(const QString& name);
    // The partial name tried `attempt`th (1: "name.part").
    static QString PartialName(const QString& name, int attempt);

    struct Handle;  // the open folder, shared with the files made in it

private:
    QString FPath;
    QString FError;
    std::shared_ptr<Handle> FHandle;
};

// A file to send, read from disk.
class LocalSource : public TransferSource {
public:
    // Null (and `error` set) when the file cannot be opened for reading.
    static std::unique_ptr<LocalSource> Open(const QString& path, QString& error);
    ~LocalSource() override;

    QString Name() const override;
    qint64 Size() const override;
    std::optional<QByteArray> Read(qint64 max) override;

private:
    struct Impl;
    explicit LocalSource(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

}  // namespace transfer
