// What only this system's files do to a settings file: permissions that bind a user
// other than root, a named pipe in place of the file, a link that points nowhere.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/ProfileFile.h"

namespace {

void WriteSettings(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Permissions only bind a user other than root: the check runs in a child process that
// has become nobody, on files in a folder nobody may enter or not.
QString ReadFailureAsNobody(const QString& path)
{
    int answer[2];
    if (::pipe(answer) != 0)
        return QStringLiteral("<no pipe>");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        constexpr uid_t Nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            ::_exit(3);
        const QByteArray failure = ProfileFile(path).ReadFailure().toUtf8() + '\n';
        (void)!::write(answer[1], failure.constData(), size_t(failure.size()));
        ::_exit(0);
    }
    ::close(answer[1]);
    QByteArray failure;
    char buffer[512];
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;)
        failure.append(buffer, n);
    ::close(answer[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !failure.endsWith('\n'))
        return QStringLiteral("<child failed, status %1>").arg(status);
    return QString::fromUtf8(failure.chopped(1));
}

TEST(ProfileReadPermission, NamesAFileOrFolderTheUserMayNotRead)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const QString open = root.path() + "/Wirlex.ini";
    WriteSettings(open, "[Form]\r\nHeight=3\r\n");
    const QString closedFolder = root.path() + "/closed";
    ASSERT_TRUE(QDir().mkpath(closedFolder));
    const QString behindClosedFolder = closedFolder + "/Wirlex.ini";
    WriteSettings(behindClosedFolder, "[Form]\r\nHeight=3\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(closedFolder).constData(), 0700), 0);

    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0644), 0);
    EXPECT_EQ(ReadFailureAsNobody(open), QString());
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0600), 0);
    EXPECT_EQ(ReadFailureAsNobody(open), QStringLiteral("Permission denied"));
    EXPECT_EQ(ReadFailureAsNobody(behindClosedFolder), QStringLiteral("Permission denied"));
    // Root itself reads both.
    EXPECT_EQ(ProfileFile(open).ReadFailure(), QString());
    EXPECT_EQ(ProfileFile(behindClosedFolder).ReadFailure(), QString());
}

// A link to nothing is no file, as a missing file is: nothing to say.
TEST(ProfileReadLink, ToNothingIsNoFile)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString path = root.path() + "/Wirlex.ini";
    ASSERT_TRUE(QFile::link(root.path() + "/gone.ini", path));
    EXPECT_EQ(ProfileFile(path).ReadFailure(), QString());
}

// Opening a pipe to read would wait for a writer that never comes: it is named, not read.
TEST(ProfileReadPipe, IsNotAPlainFile)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString path = root.path() + "/Wirlex.ini";
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const ProfileFile file(path);
    EXPECT_EQ(file.ReadFailure(), QStringLiteral("it is not a plain file"));
    EXPECT_EQ(file.ReadString("Serial", "Baudrate", "def"), "def");
}

}  // namespace
