// A port that will not open says why: the classic message stays the error's text, the
// cause with its remedy comes as the error's detail, in the component's language, and
// the cause itself as the error's OpenCause(), for a caller that acts on it.
// Each cause is produced for real: a device another process holds, a device this user
// may not open (the component run as "nobody" in a forked child), a link whose device
// is gone, a number with no device, a device or file that is no terminal, and no port
// chosen at all.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "CommTestSupport.h"
#include "platform/SerialPorts.h"
#include "support/PtyDevice.h"

namespace {

struct Raised {
    QString Message;
    QString Detail;
    CommMessage Code = CommMessage::AlreadyOpen;
    OpenFailureCause Cause = OpenFailureCause::None;
};

Raised OpenFails(int portNo, TCommLanguage language)
{
    TCommX comm;
    comm.SetPortNo(portNo);
    comm.SetLanguage(language);
    try {
        comm.Open();
    } catch (const ECommError& e) {
        return {e.Message(), e.Detail(), e.Code(), e.OpenCause()};
    }
    ADD_FAILURE() << "COM" << portNo << " opened";
    return {};
}

QString OwnProgramName()
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
}

// Another process that opens `path` and takes its exclusive lock, as a second Wirlex
// (or any terminal program that locks) does; it lets go when destroyed.
class HoldingProcess {
public:
    explicit HoldingProcess(const QString& path)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(FRelease) != 0)
            return;
        FPid = ::fork();
        if (FPid == 0) {
            ::close(ready[0]);
            ::close(FRelease[1]);  // so the parent's close is seen as the end of the pipe
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
            const char ok = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            char byte;
            (void)!::read(FRelease[0], &byte, 1);  // until the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(FRelease[0]);
        char ok = 'n';
        FLocked = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
        ::close(ready[0]);
    }
    ~HoldingProcess()
    {
        ::close(FRelease[1]);
        if (FPid > 0)
            ::waitpid(FPid, nullptr, 0);
    }
    pid_t Pid() const { return FPid; }
    bool Locked() const { return FLocked; }

private:
    pid_t FPid = -1;
    int FRelease[2] = {-1, -1};
    bool FLocked = false;
};

TEST(CommOpenCause, InUseNamesTheProgramAndProcessThatHoldTheDevice)
{
    PtyDevice device(21);
    HoldingProcess holder(device.SlavePath());
    ASSERT_TRUE(holder.Locked());

    const Raised japanese = OpenFails(21, clJapanese);
    EXPECT_EQ(japanese.Message, QStringLiteral("ポートをオープンできませんでした"));
    EXPECT_EQ(japanese.Detail, QStringLiteral("%1 は %2 (プロセス ID %3) が使用中です。")
                                   .arg(device.SlavePath(), OwnProgramName())
                                   .arg(holder.Pid()));
    EXPECT_EQ(japanese.Code, CommMessage::CannotOpen);
    EXPECT_EQ(japanese.Cause, OpenFailureCause::InUse);
    const Raised english = OpenFails(21, clEnglish);
    EXPECT_EQ(english.Message, QStringLiteral("Can not open port."));
    EXPECT_EQ(english.Cause, OpenFailureCause::InUse);
    EXPECT_EQ(english.Detail, QStringLiteral("%1 is in use by %2 (process %3).")
                                  .arg(device.SlavePath(), OwnProgramName())
                                  .arg(holder.Pid()));
}

TEST(CommOpenCause, InUseByThisVeryProcessIsFoundToo)
{
    PtyDevice device(22);
    TCommX first;
    first.SetPortNo(22);
    first.Open();
    const Raised second = OpenFails(22, clEnglish);
    EXPECT_EQ(second.Detail, QStringLiteral("%1 is in use by %2 (process %3).")
                                 .arg(device.SlavePath(), OwnProgramName())
                                 .arg(::getpid()));
    EXPECT_EQ(second.Cause, OpenFailureCause::InUse);
    first.Close();
}

TEST(CommOpenCause, NotPresentNamesTheMissingDevice)
{
    // A number with no device and no link at all.
    const Raised none = OpenFails(42, clEnglish);
    EXPECT_EQ(none.Message, QStringLiteral("Can not open port."));
    EXPECT_EQ(none.Detail, QStringLiteral("COM42 is not present: the adapter was unplugged, or the link points nowhere."));
    EXPECT_EQ(none.Code, CommMessage::CannotOpen);
    EXPECT_EQ(none.Cause, OpenFailureCause::NotPresent);

    // A link left behind by a device that went away.
    PtyDevice device(23);
    const QString slave = device.SlavePath();
    device.CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return !QFile::exists(slave); }));
    const Raised gone = OpenFails(23, clJapanese);
    EXPECT_EQ(gone.Detail, QStringLiteral("%1 がありません。アダプターが抜かれたか、リンクの指す先がありません。").arg(slave));
    EXPECT_EQ(gone.Cause, OpenFailureCause::NotPresent);
}

// Whatever a link leads to that is no serial port says so: with the kernel's tty table
// the list leaves the link out, without it the list keeps a device and the open finds
// out. Either way the user reads the same.
TEST(CommOpenCause, WhatIsNoSerialPortSaysSo)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString plainFile = scratch.path() + "/plain.txt";
    QFile plain(plainFile);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString folder = scratch.path() + "/folder";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString targets[] = {QStringLiteral("/dev/null"), QStringLiteral("/dev/zero"), plainFile, folder};

    const SerialPortRoots saved = SerialPorts::DefaultRoots();
    const QString link = SerialPorts::LinkPath(24);
    QDir().mkpath(QFileInfo(link).path());
    for (bool ttyTable : {true, false}) {
        SerialPortRoots roots = saved;
        if (!ttyTable)
            roots.ProcRoot = scratch.path();  // no tty/drivers in it
        SerialPorts::SetDefaultRoots(roots);
        for (const QString& target : targets) {
            ASSERT_TRUE(QFile::link(target, link));
            const Raised japanese = OpenFails(24, clJapanese);
            EXPECT_EQ(japanese.Message, QStringLiteral("ポートをオープンできませんでした"));
            EXPECT_EQ(japanese.Code, CommMessage::CannotOpen);
            EXPECT_EQ(japanese.Cause, OpenFailureCause::NotSerialPort) << "tty table: " << ttyTable;
            EXPECT_EQ(japanese.Detail, QStringLiteral("%1 はシリアルポートではありません。").arg(target))
                << "tty table: " << ttyTable;
            EXPECT_EQ(OpenFails(24, clEnglish).Detail, QStringLiteral("%1 is not a serial port.").arg(target))
                << "tty table: " << ttyTable;
            QFile::remove(link);
        }
    }
    SerialPorts::SetDefaultRoots(saved);
}

// Connect with nothing picked in the port list reaches Open with a number below 1.
TEST(CommOpenCause, NoPortChosenSaysToPickOne)
{
    for (int portNo : {-1, 0}) {
        const Raised japanese = OpenFails(portNo, clJapanese);
        EXPECT_EQ(japanese.Message, QStringLiteral("ポートをオープンできませんでした"));
        EXPECT_EQ(japanese.Detail, QStringLiteral("ポートが選ばれていません。一覧からポートを選んでください。")) << portNo;
        EXPECT_EQ(japanese.Cause, OpenFailureCause::NoPortChosen) << portNo;
        const Raised english = OpenFails(portNo, clEnglish);
        EXPECT_EQ(english.Message, QStringLiteral("Can not open port."));
        EXPECT_EQ(english.Detail, QStringLiteral("No port is chosen. Pick one from the list.")) << portNo;
    }
}

TEST(CommOpenCause, ADriverThatCannotTellLeavesTheMessageAlone)
{
    auto driver = std::make_shared<ScriptedCommDriver>();
    driver->SetMissing(3);
    TCommX comm(nullptr, driver);
    comm.SetPortNo(3);
    try {
        comm.Open();
        FAIL() << "opened";
    } catch (const ECommError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ポートをオープンできませんでした"));
        EXPECT_TRUE(e.Detail().isEmpty());
        EXPECT_EQ(e.Code(), CommMessage::CannotOpen);
        EXPECT_EQ(e.OpenCause(), OpenFailureCause::None);
    }
}

// The component run as an unprivileged user against a device only root and its group
// may open (a pty slave: root, group tty, mode 0620).
TEST(CommOpenCause, NoPermissionNamesTheGroupAndTheRemedy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    PtyDevice device(25);
    struct stat node {};
    ASSERT_EQ(::stat(QFile::encodeName(device.SlavePath()).constData(), &node), 0);
    const group* owner = ::getgrgid(node.st_gid);
    ASSERT_NE(owner, nullptr);
    const QString groupName = QString::fromLocal8Bit(owner->gr_name);

    // A ports folder the other user can read.
    QTemporaryDir folder(QDir::tempPath() + "/wirlex-ports-XXXXXX");
    ASSERT_TRUE(folder.isValid());
    ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
    ASSERT_TRUE(QFile::link(device.SlavePath(), folder.path() + "/COM25"));

    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(result[0]);
        constexpr uid_t Nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            ::_exit(3);
        SerialPortRoots roots = SerialPorts::DefaultRoots();
        roots.PortsFolder = folder.path();
        SerialPorts::SetDefaultRoots(roots);
        QByteArray report;
        for (TCommLanguage language : {clJapanese, clEnglish}) {
            const Raised raised = OpenFails(25, language);
            report += raised.Message.toUtf8() + '\x1f' + raised.Detail.toUtf8() + '\x1f' +
                      QByteArray::number(int(raised.Cause)) + '\x1e';
        }
        (void)!::write(result[1], report.constData(), size_t(report.size()));
        ::_exit(0);
    }
    ::close(result[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(result[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, n);
    ::close(result[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

    const QList<QByteArray> answers = report.split('\x1e');
    ASSERT_GE(answers.size(), 2);
    const QList<QByteArray> japanese = answers[0].split('\x1f');
    const QList<QByteArray> english = answers[1].split('\x1f');
    ASSERT_EQ(japanese.size(), 3);
    ASSERT_EQ(english.size(), 3);
    EXPECT_EQ(japanese[2].toInt(), int(OpenFailureCause::NoPermission));
    EXPECT_EQ(english[2].toInt(), int(OpenFailureCause::NoPermission));
    EXPECT_EQ(QString::fromUtf8(japanese[0]), QStringLiteral("ポートをオープンできませんでした"));
    EXPECT_EQ(QString::fromUtf8(japanese[1]),
              QStringLiteral("%1 を開く権限がありません。この装置はグループ %2 に属しています。\n"
                             "sudo usermod -aG %2 $USER を実行し、ログインし直してください。")
                  .arg(device.SlavePath(), groupName));
    EXPECT_EQ(QString::fromUtf8(english[0]), QStringLiteral("Can not open port."));
    EXPECT_EQ(QString::fromUtf8(english[1]),
              QStringLiteral("You have no permission to open %1. It belongs to the group %2.\n"
                             "Run sudo usermod -aG %2 $USER, then log in again.")
                  .arg(device.SlavePath(), groupName));
}

}  // namespace
