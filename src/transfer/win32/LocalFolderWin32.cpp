// The folder of received files on Windows: new files are created with CREATE_NEW
// (QIODevice::NewOnly), so no existing file or link is written through, and the final
// name is given by a rename that never replaces unless the caller allowed it.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "transfer/LocalFiles.h"

namespace transfer {

// Holds a path, not an open system handle, so each operation looks the folder up again.
struct LocalFolder::Handle {
    QDir Dir;
};

namespace {

// Owns the open partial file and its own copy of the folder path, so it can outlive the
// LocalFolder that made it. Destroying it closes the file and leaves it on disk.
class Win32Sink : public TransferSink {
public:
    Win32Sink(QDir dir, std::unique_ptr<QFile> file, QString name, QString partial)
        : FDir(std::move(dir)), FFile(std::move(file)), FName(std::move(name)), FPartial(std::move(partial))
    {
    }

    bool Write(const QByteArray& bytes) override { return FFile->write(bytes) == bytes.size(); }

    CommitResult Commit(bool replace) override
    {
        // Commit and Abandon both close the file, so a Commit after either, even after NameTaken,
        // returns Failed.
        if (!FFile->isOpen())
            return CommitResult::Failed;
        // QFile buffers writes, so an error such as a full disk may show only here. The file is
        // closed next because Windows may refuse to rename an open one.
        const bool flushed = FFile->flush();
        FFile->close();
        if (!flushed)
            return CommitResult::Failed;
        const QString target = FDir.filePath(FName);
        if (QFile::rename(FDir.filePath(FPartial), target))
            return CommitResult::Done;
        // The rename fails when the target exists, so the reason is looked up afterwards. exists()
        // follows links, hence the second test for a link whose target is gone.
        if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink())
            return CommitResult::Failed;
        if (!replace)
            return CommitResult::NameTaken;
        // QFile::rename does not overwrite, so the old file has to go first; it stays untouched
        // until the new one is flushed and closed.
        if (!QFile::remove(target))
            return CommitResult::Failed;
        return QFile::rename(FDir.filePath(FPartial), target) ? CommitResult::Done : CommitResult::Failed;
    }

    void Abandon() override { FFile->close(); }
    QString PartialName() const override { return FPartial; }

private:
    QDir FDir;
    std::unique_ptr<QFile> FFile;
    QString FName;
    QString FPartial;
};

}  // namespace

LocalFolder::LocalFolder(const QString& path) : FPath(path), FHandle(std::make_shared<Handle>())
{
    FHandle->Dir = QDir(path);
    if (!FHandle->Dir.exists())
        FError = QStringLiteral("the folder does not exist");
}

LocalFolder::~LocalFolder() = default;

bool LocalFolder::IsOpen() const
{
    return FError.isEmpty();
}

bool LocalFolder::Exists(const QString& name)
{
    // A refused name counts as taken, so a search for a free name passes over it.
    if (!IsOpen() || !IsSingleName(name))
        return true;
    const QFileInfo info(FHandle->Dir.filePath(name));
    return info.exists() || info.isSymLink();
}

std::unique_ptr<TransferSink> LocalFolder::Create(const QString& name, QString& error)
{
    if (!IsOpen()) {
        error = FError;
        return nullptr;
    }
    // On Windows a colon can select a drive or an alternate stream of another file.
    if (!IsSingleName(name) || name.contains(u':')) {
        error = QStringLiteral("not a single file name");
        return nullptr;
    }
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString partial = PartialName(name, attempt);
        auto file = std::make_unique<QFile>(FHandle->Dir.filePath(partial));
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return std::make_unique<Win32Sink>(FHandle->Dir, std::move(file), name, partial);
        // If the name is present, it counts as taken and the next attempt uses another; otherwise
        // the open failed for a reason that a new name would hardly cure.
        if (!QFileInfo::exists(file->fileName())) {
            error = file->errorString();
            return nullptr;
        }
    }
    error = QStringLiteral("no free partial file name");
    return nullptr;
}

}  // namespace transfer
