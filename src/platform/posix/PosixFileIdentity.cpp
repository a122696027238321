/*
 * Identifies a file by its device and inode numbers, taken from an open handle or a path; a failed
 * lookup returns a default-constructed identity.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileDevice>

namespace {

TFileIdentity IdentityOfStat(const struct stat& info)
{
    return {static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino), true};
}

}  // namespace

TFileIdentity IdentityOfOpenFile(QFileDevice& file)
{
    struct stat info {};
    const int fd = file.handle();
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return {};
    return IdentityOfStat(info);
}

TFileIdentity IdentityOfPath(const QString& path)
{
    struct stat info {};
    // stat follows symbolic links, so a link gets its target's identity.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return IdentityOfStat(info);
}
