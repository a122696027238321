// Why a device would not open, told from errno and a fake process table: which errno
// means which cause, and how the holder of a device in use is found (the kernel's lock
// table first, then the processes' descriptors, this process last).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>

#include "platform/OpenFailure.h"

namespace {

TEST(OpenFailure, EachErrnoHasItsCause)
{
    const struct {
        int Error;
        OpenFailureCause Cause;
    } cases[] = {
        {EACCES, OpenFailureCause::NoPermission}, {EPERM, OpenFailureCause::NoPermission},
        {EBUSY, OpenFailureCause::InUse},         {EWOULDBLOCK, OpenFailureCause::InUse},
        {ENOENT, OpenFailureCause::NotPresent},   {ENXIO, OpenFailureCause::NotPresent},
        {ENODEV, OpenFailureCause::NotPresent},   {EIO, OpenFailureCause::Other},
        {ENOTTY, OpenFailureCause::NotSerialPort}, {EINVAL, OpenFailureCause::Other},
    };
    // An empty process table replaces the real one, so the in-use cases do not depend on what runs
    // on the machine.
    QTemporaryDir emptyProc;
    for (const auto& c : cases) {
        // The device exists throughout, yet ENOENT must still give NotPresent: the cause follows
        // from the errno passed in, not from a fresh look at the device.
        const OpenFailure failure = DiagnoseOpenFailure(c.Error, QStringLiteral("/dev/null"), {emptyProc.path()});
        EXPECT_EQ(failure.Cause, c.Cause) << c.Error;
        EXPECT_EQ(failure.Error, c.Error);
        EXPECT_EQ(failure.SystemMessage, QString::fromLocal8Bit(strerror(c.Error)));
        EXPECT_EQ(failure.Device, "/dev/null");
        // Any port may be a ports-folder link here, so a missing one may be a link's fault.
        EXPECT_EQ(failure.PortsMayBeLinks, c.Cause == OpenFailureCause::NotPresent) << c.Error;
    }
}

TEST(OpenFailure, LinksAreFollowedToTheDeviceAlsoWhenItIsGone)
{
    QTemporaryDir folder;
    // COM5 reaches the device over two links, so following one is not enough. COM6 points to a
    // node that does not exist; its target must still be named, which a lookup that requires an
    // existing file could not do.
    QFile::link(QStringLiteral("/dev/null"), folder.path() + "/by-id");
    QFile::link(folder.path() + "/by-id", folder.path() + "/COM5");
    QFile::link(QStringLiteral("/dev/pts/nonexistent77"), folder.path() + "/COM6");
    EXPECT_EQ(ResolvedDevicePath(folder.path() + "/COM5"), "/dev/null");
    EXPECT_EQ(ResolvedDevicePath(folder.path() + "/COM6"), "/dev/pts/nonexistent77");
    EXPECT_EQ(DiagnoseOpenFailure(ENOENT, folder.path() + "/COM6").Device, "/dev/pts/nonexistent77");
}

TEST(OpenFailure, NoPermissionNamesTheNodesGroup)
{
    // /dev/null belongs to the group with id 0 everywhere.
    const OpenFailure failure = DiagnoseOpenFailure(EACCES, QStringLiteral("/dev/null"));
    EXPECT_EQ(failure.Cause, OpenFailureCause::NoPermission);
    EXPECT_EQ(failure.Group, "root");
}

// Writes a folder laid out like Linux's /proc: a comm file and an fd folder of links for each
// process, and one lock table. The folder is deleted with the object, so the object must outlive
// the diagnosis that reads it.
class FakeProc {
public:
    QString Root() const { return FDir.path(); }
    // The position in openFiles becomes the descriptor number. The program name ends with a
    // newline, as in the kernel's own comm file, and the tests expect it back without one. Leaving
    // the method closes the file and so writes out its contents.
    void Process(qint64 pid, const QByteArray& program, const QStringList& openFiles) const
    {
        const QString folder = Root() + '/' + QString::number(pid);
        QDir().mkpath(folder + "/fd");
        QFile comm(folder + "/comm");
        comm.open(QIODevice::WriteOnly);
        comm.write(program + '\n');
        for (int fd = 0; fd < openFiles.size(); ++fd)
            QFile::link(openFiles[fd], folder + "/fd/" + QString::number(fd));
    }
    void Locks(const QByteArray& table) const
    {
        QFile locks(Root() + "/locks");
        locks.open(QIODevice::WriteOnly);
        locks.write(table);
    }

private:
    QTemporaryDir FDir;
};

// Formats a line like those in /proc/locks, where a file is identified by device major and minor
// in hex and inode in decimal. The numbers come from st_dev, the file system that holds the node,
// not from st_rdev, the device the node stands for. They are read from the running system, since
// they differ between machines.
QByteArray LockLine(int number, qint64 pid, const QString& device, const char* kind = "FLOCK")
{
    struct stat info {};
    ::stat(QFile::encodeName(device).constData(), &info);
    return QStringLiteral("%1: %2  ADVISORY  WRITE %3 %4:%5:%6 0 EOF\n")
        .arg(number)
        .arg(QLatin1String(kind))
        .arg(pid)
        .arg(major(info.st_dev), 2, 16, QLatin1Char('0'))
        .arg(minor(info.st_dev), 2, 16, QLatin1Char('0'))
        .arg(quint64(info.st_ino))
        .toLatin1();
}

TEST(OpenFailure, InUseNamesTheLockHolderFirst)
{
    FakeProc proc;
    const QString device = QStringLiteral("/dev/null");
    proc.Process(100, "cat", {device});          // has it open, holds no lock
    proc.Process(2345, "minicom", {device});     // holds the lock
    // Three lines of which one counts: the first locks another device, the second is the holder,
    // and the one with "->" is a process still waiting for a lock. Process 100 also has the device
    // open, so naming 2345 shows that the lock table decides before the descriptors do.
    proc.Locks(LockLine(1, 77, QStringLiteral("/dev/zero")) + LockLine(2, 2345, device)
               + "2: -> FLOCK  ADVISORY  WRITE 999 00:05:1 0 EOF\n");
    const OpenFailure failure = DiagnoseOpenFailure(EWOULDBLOCK, device, {proc.Root()});
    EXPECT_EQ(failure.Cause, OpenFailureCause::InUse);
    EXPECT_EQ(failure.HolderPid, 2345);
    EXPECT_EQ(failure.HolderProgram, "minicom");
}

TEST(OpenFailure, InUseWithoutALockNamesAnotherProcessWithTheDeviceOpen)
{
    FakeProc proc;
    const QString device = QStringLiteral("/dev/null");
    proc.Process(::getpid(), "wirlexon", {device});  // this process: named only when nobody else
    proc.Process(31, "screen", {QStringLiteral("/dev/tty1")});
    // The device is the second open file here, so a search that stops at the first descriptor
    // would miss it.
    proc.Process(42, "picocom", {QStringLiteral("/dev/zero"), device});
    // The table exists but is empty. The two later setups have no lock table at all, and both
    // situations must lead on to the descriptors.
    proc.Locks("");
    OpenFailure failure = DiagnoseOpenFailure(EBUSY, device, {proc.Root()});
    EXPECT_EQ(failure.HolderPid, 42);
    EXPECT_EQ(failure.HolderProgram, "picocom");

    FakeProc onlySelf;
    // With no other candidate this process is named after all, which tells the user that the
    // program itself holds the port.
    onlySelf.Process(::getpid(), "wirlexon", {device});
    failure = DiagnoseOpenFailure(EBUSY, device, {onlySelf.Root()});
    EXPECT_EQ(failure.HolderPid, ::getpid());

    FakeProc nobody;
    nobody.Process(42, "picocom", {QStringLiteral("/dev/zero")});
    failure = DiagnoseOpenFailure(EBUSY, device, {nobody.Root()});
    // The cause stays InUse because errno alone decides it; pid 0 with an empty name means that
    // the holder could not be found.
    EXPECT_EQ(failure.Cause, OpenFailureCause::InUse);
    EXPECT_EQ(failure.HolderPid, 0);
    EXPECT_TRUE(failure.HolderProgram.isEmpty());
}

}  // namespace
