// The folder of received files on POSIX: every name is opened relative to the folder's
// own descriptor, so the folder being renamed or replaced meanwhile changes nothing,
// and with O_EXCL | O_NOFOLLOW, so no existing file or link is ever written through.
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "transfer/LocalFiles.h"

namespace transfer {

struct LocalFolder::Handle {
    int Fd = -1;
    ~Handle()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

namespace {

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The final name, given only when the partial file is complete; an existing file keeps
// its place unless `replace`.
TransferSink::CommitResult RenameInto(int folder, const QByteArray& from, const QByteArray& to, bool replace)
{
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0)
        return TransferSink::CommitResult::Done;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace rename: a new link fails when the name
        // is taken, as the rename would.
        if (::linkat(folder, from.constData(), folder, to.constData(), 0) == 0) {
            ::unlinkat(folder, from.constData(), 0);
            return TransferSink::CommitResult::Done;
        }
    }
    if (errno != EEXIST)
        return TransferSink::CommitResult::Failed;
    if (!replace)
        return TransferSink::CommitResult::NameTaken;
    return ::renameat(folder, from.constData(), folder, to.constData()) == 0 ? TransferSink::CommitResult::Done
                                                                             : TransferSink::CommitResult::Failed;
}

class PosixSink : public TransferSink {
public:
    PosixSink(std::shared_ptr<LocalFolder::Handle> folder, int fd, QString name, QString partial)
        : FFolder(std::move(folder)), FFd(fd), FName(std::move(name)), FPartial(std::move(partial))
    {
    }
    ~PosixSink() override { Close(); }

    bool Write(const QByteArray& bytes) override
    {
        qsizetype done = 0;
        while (done < bytes.size() && FFd >= 0) {
            const ssize_t n = ::write(FFd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        FWritten += done;
        StartWriteBack();
        return done == bytes.size();
    }

    CommitResult Commit(bool replace) override
    {
        if (FFd < 0)
            return CommitResult::Failed;
        // On the storage before it has its name: a crash then cannot leave a final
        // name on a file that is not all there.
        const bool synced = ::fsync(FFd) == 0 || errno == EINVAL;
        const bool closed = ::close(FFd) == 0;
        FFd = -1;
        if (!synced || !closed)
            return CommitResult::Failed;
        return RenameInto(FFolder->Fd, QFile::encodeName(FPartial), QFile::encodeName(FName), replace);
    }

    void Abandon() override { Close(); }
    QString PartialName() const override { return FPartial; }

private:
    // Hands what was written so far to the storage in the background, a piece at a
    // time, so the sync before the final name waits for the last piece only: the
    // transfer runs on the window's thread, and syncing a large file at once would
    // stall the window for a noticeable moment.
    void StartWriteBack()
    {
#ifdef __linux__
        if (FWritten - FWrittenBack < WriteBackPiece)
            return;
        ::sync_file_range(FFd, FWrittenBack, FWritten - FWrittenBack, SYNC_FILE_RANGE_WRITE);
        FWrittenBack = FWritten;
#endif
    }

    void Close()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }

    std::shared_ptr<LocalFolder::Handle> FFolder;
    static constexpr qint64 WriteBackPiece = 256 * 1024;

    int FFd;
    QString FName;
    QString FPartial;
    qint64 FWritten = 0;
    qint64 FWrittenBack = 0;
};

}  // namespace

LocalFolder::LocalFolder(const QString& path) : FPath(path), FHandle(std::make_shared<Handle>())
{
    FHandle->Fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FHandle->Fd < 0)
        FError = ErrnoText(errno);
}

LocalFolder::~LocalFolder() = default;

bool LocalFolder::IsOpen() const
{
    return FHandle->Fd >= 0;
}

bool LocalFolder::Exists(const QString& name)
{
    if (!IsOpen() || !IsSingleName(name))
        return true;  // nothing could be made under that name anyway
    struct stat st {};
    return ::fstatat(FHandle->Fd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
           || errno != ENOENT;
}

std::unique_ptr<TransferSink> LocalFolder::Create(const QString& name, QString& error)
{
    if (!IsOpen()) {
        error = FError;
        return nullptr;
    }
    if (!IsSingleName(name)) {
        error = QStringLiteral("not a single file name");
        return nullptr;
    }
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString partial = PartialName(name, attempt);
        const int fd = ::openat(FHandle->Fd, QFile::encodeName(partial).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            return std::make_unique<PosixSink>(FHandle, fd, name, partial);
        if (errno != EEXIST) {
            error = ErrnoText(errno);
            return nullptr;
        }
    }
    error = QStringLiteral("no free partial file name");
    return nullptr;
}

}  // namespace transfer
