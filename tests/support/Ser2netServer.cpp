/*
 * Runs a ser2net child process for a test and finds out when it is ready. Start writes a
 * configuration, forks, and watches the kernel's socket table until the port shows up. FPid links
 * Start, Running and Stop, and goes back to -1 once the child has been reaped. Start calls Stop
 * before its first attempt and after a failed one, so an object has at most one child at a time.
 */
#include "support/Ser2netServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "support/LoopbackSocket.h"
#include "support/WaitUntil.h"

Ser2netServer::Ser2netServer(Kind kind, QString devicePath) : FKind(kind), FDevicePath(std::move(devicePath)) {}

Ser2netServer::~Ser2netServer()
{
    Stop();
}

bool Ser2netServer::Available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ser2net")).isEmpty();
}

uint16_t Ser2netServer::FreePort()
{
    return LoopbackSocket::FreePort();
}

// For port 3000, which is BB8 in hex, the entry looked for is 0100007F:0BB8; without the padding,
// ports below 4096 would not match.
bool Ser2netServer::Listening(uint16_t port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // local address 127.0.0.1:port in the kernel's hex, state 0A (LISTEN).
    const QByteArray wanted = QByteArray("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        // Once the spaces are collapsed, field 0 is the row number, 1 the local address, 2 the
        // remote address and 3 the state.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[1] == wanted && fields[3] == "0A")
            return true;
    }
    return false;
}

QString Ser2netServer::Address() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(FKind == Kind::Rfc2217 ? "rfc2217" : "tcp").arg(FPort);
}

QString Ser2netServer::Log() const
{
    QFile log(FFolder.filePath(QStringLiteral("ser2net.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

bool Ser2netServer::Start(std::chrono::milliseconds timeout)
{
    Stop();
    // A port taken between FreePort and the server's bind shows as a server that never
    // listens; a few fresh ports make that harmless.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The first attempt reuses the port of an earlier Start, so a restarted server keeps its
        // address.
        if (FPort == 0 || attempt > 0)
            FPort = FreePort();
        const QString accepter = FKind == Kind::Rfc2217 ? QStringLiteral("telnet(rfc2217),tcp") : QStringLiteral("tcp");
        const QString config = QStringLiteral("connection: &wirlex\n"
                                              "  accepter: %1,127.0.0.1,%2\n"
                                              "  connector: serialdev,%3,9600n81,local\n")
                                   .arg(accepter)
                                   .arg(FPort)
                                   .arg(FDevicePath);
        const QString path = FFolder.filePath(QStringLiteral("ser2net.yaml"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config.toUtf8()) < 0)
            break;
        file.close();
        // The strings are built before the fork, because a child of a threaded process may find
        // the allocator's lock held.
        const QByteArray logPath = QFile::encodeName(FFolder.filePath(QStringLiteral("ser2net.log")));
        const QByteArray configPath = QFile::encodeName(path);
        const char* argv[] = {"ser2net", "-n", "-d", "-u", "-c", configPath.constData(), nullptr};
        FPid = ::fork();
        if (FPid == 0) {
            // A test process that dies (a sanitizer's abort) takes its server along.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int log = ::open(logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (log >= 0) {
                ::dup2(log, STDOUT_FILENO);
                ::dup2(log, STDERR_FILENO);
            }
            ::execvp("ser2net", const_cast<char* const*>(argv));
            ::_exit(127);
        }
        if (FPid < 0)
            break;
        const uint16_t port = FPort;
        auto exited = [this] { return ::waitpid(FPid, nullptr, WNOHANG) == FPid; };
        bool gone = false;
        // The wait also ends when the child exits, so both outcomes are looked at again.
        if (WaitUntil([&] { return Listening(port) || (gone = exited()); }, timeout) && !gone && Listening(port))
            return true;
        // exited() has already reaped the child; its number may be reused, so Stop must not signal
        // it.
        if (gone)
            FPid = -1;
        Stop();
    }
    ADD_FAILURE() << "ser2net did not start listening: " << Log().toStdString();
    return false;
}

void Ser2netServer::Stop()
{
    if (FPid <= 0)
        return;
    ::kill(FPid, SIGTERM);
    // WNOHANG polling keeps the event loop running meanwhile.
    bool ended = WaitUntil([this] { return ::waitpid(FPid, nullptr, WNOHANG) == FPid; }, std::chrono::seconds(20));
    if (!ended) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
    }
    FPid = -1;
}
