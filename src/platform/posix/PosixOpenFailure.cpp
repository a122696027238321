// Causes are told by errno first; the file system only adds names (group, holder). A
// lock held by another process reads as EWOULDBLOCK from flock, a node another user
// opened with TIOCEXCL as EBUSY from open: both are "in use". ENOTTY comes from the
// terminal requests the open makes, which only a serial port (a terminal) answers.
#include "platform/OpenFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

OpenFailureCause CauseOf(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return OpenFailureCause::NoPermission;
    case EBUSY:
    case EWOULDBLOCK:
        return OpenFailureCause::InUse;
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
        return OpenFailureCause::NotPresent;
    case ENOTTY:
        return OpenFailureCause::NotSerialPort;
    default:
        return OpenFailureCause::Other;
    }
}

QString GroupOf(const QString& device)
{
    struct stat info {};
    if (::stat(QFile::encodeName(device).constData(), &info) != 0)
        return {};
    std::vector<char> buffer(16384);
    group entry {};
    group* found = nullptr;
    if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString::number(info.st_gid);
    return QString::fromLocal8Bit(found->gr_name);
}

bool HoldsDevice(const QString& fdFolder, const QStringList& names)
{
    const QStringList descriptors = QDir(fdFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& fd : descriptors) {
        const QString target = QFile::symLinkTarget(fdFolder + '/' + fd);
        if (!target.isEmpty() && names.contains(target))
            return true;
    }
    return false;
}

QString ProgramOf(const OpenFailureRoots& roots, qint64 pid)
{
    QFile comm(roots.ProcRoot + '/' + QString::number(pid) + "/comm");
    QString program;
    if (comm.open(QIODevice::ReadOnly))
        program = QString::fromLocal8Bit(comm.readAll()).trimmed();
    return program.isEmpty() ? QStringLiteral("?") : program;
}

// The process holding a whole-file lock on the device, from the kernel's lock table:
// "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF" (pid, then major:minor:inode in hex,
// hex, decimal). This names the exact holder of the lock our exclusive open takes.
qint64 LockHolder(const QString& device, const OpenFailureRoots& roots)
{
    struct stat info {};
    if (::stat(QFile::encodeName(device).constData(), &info) != 0)
        return 0;
    const QString wanted = QStringLiteral("%1:%2:%3")
                               .arg(major(info.st_dev), 2, 16, QLatin1Char('0'))
                               .arg(minor(info.st_dev), 2, 16, QLatin1Char('0'))
                               .arg(quint64(info.st_ino));
    QFile locks(roots.ProcRoot + "/locks");
    if (!locks.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A waiter's line reads "->" where the holder's reads FLOCK.
        if (fields.size() < 6 || fields.at(1) != "FLOCK")
            continue;
        if (QString::fromLatin1(fields.at(5)) == wanted)
            return fields.at(4).toLongLong();
    }
    return 0;
}

// Any other process with a descriptor on the device (the lowest pid); this process
// itself only when nobody else has one.
qint64 DescriptorHolder(const QString& device, const QString& path, const OpenFailureRoots& roots)
{
    QStringList names{device};
    if (path != device)
        names << path;
    std::vector<qint64> pids;
    for (const QString& entry : QDir(roots.ProcRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok && pid > 0)
            pids.push_back(pid);
    }
    std::sort(pids.begin(), pids.end());
    qint64 self = 0;
    for (qint64 pid : pids) {
        if (!HoldsDevice(roots.ProcRoot + '/' + QString::number(pid) + "/fd", names))
            continue;
        if (pid != ::getpid())
            return pid;
        self = pid;
    }
    return self;
}

void FindHolder(const QString& device, const QString& path, const OpenFailureRoots& roots, OpenFailure& failure)
{
    qint64 pid = LockHolder(device, roots);
    if (pid <= 0)
        pid = DescriptorHolder(device, path, roots);
    if (pid <= 0)
        return;
    failure.HolderPid = pid;
    failure.HolderProgram = ProgramOf(roots, pid);
}

}  // namespace

QString ResolvedDevicePath(const QString& path)
{
    constexpr int MaxHops = 16;
    QString current = path;
    for (int i = 0; i < MaxHops; ++i) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        QString target = QFile::symLinkTarget(current);
        if (target.isEmpty())
            return current;
        current = QDir::cleanPath(target);
    }
    return current;
}

OpenFailure DiagnoseOpenFailure(int error, const QString& path, const OpenFailureRoots& roots)
{
    OpenFailure failure;
    failure.Error = error;
    failure.Cause = CauseOf(error);
    failure.Device = ResolvedDevicePath(path);
    failure.SystemMessage = QString::fromLocal8Bit(std::strerror(error));
    failure.PortsMayBeLinks = failure.Cause == OpenFailureCause::NotPresent;
    switch (failure.Cause) {
    case OpenFailureCause::NoPermission:
        failure.Group = GroupOf(failure.Device);
        break;
    case OpenFailureCause::InUse:
        FindHolder(failure.Device, path, roots, failure);
        break;
    default:
        break;
    }
    return failure;
}
