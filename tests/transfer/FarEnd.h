// The far end of a transfer test, on the master side of a pseudo-terminal: a program
// (lrzsz) with its standard input and output on the master, a transfer engine run by a
// thread of its own on a descriptor, and a relay between two ptys that damages one byte.
// Every wait has a deadline.
#pragma once

#include <QByteArray>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "transfer/TransferEngine.h"

extern char** environ;

// Puts a descriptor into blocking or non-blocking mode (a file description flag: it
// changes every descriptor that shares it).
inline void SetBlocking(int fd, bool blocking)
{
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

// Writes all of `data` to `fd`, waiting while it is full, until `stop` is raised.
inline void WriteAllUnless(int fd, const char* data, ssize_t size, const std::atomic<bool>& stop)
{
    for (ssize_t done = 0; done < size && !stop;) {
        const ssize_t n = ::write(fd, data + done, static_cast<size_t>(size - done));
        if (n > 0) {
            done += n;
        } else {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 20);
        }
    }
}

// Whether lrzsz's programs are installed (scripts/install-deps.sh installs them).
inline bool HasLrzsz()
{
    return !QStandardPaths::findExecutable(QStringLiteral("sx")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("rb")).isEmpty();
}

// Reads and drops what waits on `fd` (non-blocking meanwhile).
inline QByteArray DrainFd(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    QByteArray all;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        all.append(buffer, n);
    ::fcntl(fd, F_SETFL, flags);
    return all;
}

// A program whose standard input is `input` and output `output`, in the folder `workDir`, its
// standard error in `logPath`. Killed and reaped by the destructor if still running.
class PeerProgram {
public:
    PeerProgram(int input, int output, const QStringList& args, const QString& workDir, const QString& logPath)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input, 0);
        posix_spawn_file_actions_adddup2(&actions, output, 1);
        posix_spawn_file_actions_addopen(&actions, 2, logPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, workDir.toLocal8Bit().constData());
        std::vector<QByteArray> storage;
        for (const QString& a : args)
            storage.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& a : storage)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&FPid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            FPid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~PeerProgram()
    {
        if (FPid > 0 && !Exited()) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, &FStatus, 0);
        }
    }
    bool Started() const { return FPid > 0; }
    bool Exited()
    {
        if (FPid <= 0 || FDone)
            return true;
        if (::waitpid(FPid, &FStatus, WNOHANG) == FPid)
            FDone = true;
        return FDone;
    }
    // The exit code once Exited(); -1 for a program a signal ended.
    int ExitCode() const { return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -1; }
    void Signal(int signal) const
    {
        if (FPid > 0)
            ::kill(FPid, signal);
    }

private:
    pid_t FPid = -1;
    int FStatus = 0;
    bool FDone = false;
};

inline qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs `engine` on descriptor `fd` in a thread of its own until it finishes or `limit`
// passes; the engine is not touched from elsewhere until Join().
class EngineOnFd {
public:
    EngineOnFd(int fd, transfer::TransferEngine& engine, std::chrono::milliseconds limit)
        : FFd(fd), FEngine(engine), FThread([this, limit] { Run(limit); })
    {
    }
    ~EngineOnFd() { Join(); }
    void Join()
    {
        if (FThread.joinable())
            FThread.join();
    }

private:
    void Run(std::chrono::milliseconds limit)
    {
        const qint64 end = SteadyMs() + limit.count();
        FEngine.Start(SteadyMs());
        char buffer[4096];
        while (SteadyMs() < end) {
            const QByteArray out = FEngine.TakeOutput();
            for (qsizetype done = 0; done < out.size();) {
                const ssize_t n = ::write(FFd, out.constData() + done, static_cast<size_t>(out.size() - done));
                if (n > 0)
                    done += n;
                else if (errno == EAGAIN) {
                    pollfd p{FFd, POLLOUT, 0};
                    ::poll(&p, 1, 10);
                } else
                    return;
            }
            if (FEngine.Finished())
                return;
            const qint64 deadline = FEngine.NextDeadline();
            const int wait = deadline < 0 ? 20 : static_cast<int>(std::clamp<qint64>(deadline - SteadyMs(), 0, 20));
            pollfd p{FFd, POLLIN, 0};
            if (::poll(&p, 1, wait) > 0 && (p.revents & POLLIN)) {
                const ssize_t n = ::read(FFd, buffer, sizeof buffer);
                if (n > 0)
                    FEngine.Receive(QByteArrayView(buffer, n), SteadyMs());
            }
            FEngine.Tick(SteadyMs());
        }
    }

    int FFd;
    transfer::TransferEngine& FEngine;
    std::thread FThread;
};

// The cable between our end of the line and the far program: what our port sends is
// read from `fromUs` and written to `toPeer`; what the program writes is read from
// `fromPeer` and written to `toUs`. One bit of the byte at offset `flipAt` of the chosen
// direction is flipped on the way (none for -1). Anything readable on `drain` is dropped.
// With `pieceBytes`, both ways go in pieces of that many bytes a millisecond apart, as a
// USB serial adapter hands them on.
class FlippingRelay {
public:
    FlippingRelay(int fromUs, int toPeer, int fromPeer, int toUs, qint64 flipAt, bool flipOurBytes, int drain = -1,
                  int pieceBytes = 0)
        : FFromUs(fromUs), FToPeer(toPeer), FFromPeer(fromPeer), FToUs(toUs), FDrain(drain), FPieceBytes(pieceBytes),
          FFlipAt(flipAt), FFlipOurBytes(flipOurBytes), FThread([this] { Run(); })
    {
    }
    ~FlippingRelay()
    {
        FStop = true;
        FThread.join();
    }
    bool Flipped() const { return FFlipped; }

private:
    void Run()
    {
        while (!FStop) {
            pollfd p[3] = {{FFromUs, POLLIN, 0}, {FFromPeer, POLLIN, 0}, {FDrain, POLLIN, 0}};
            if (::poll(p, 3, 20) <= 0)
                continue;
            if (p[0].revents & POLLIN)
                Copy(FFromUs, FToPeer, FFlipOurBytes, FCountFromUs);
            if (p[1].revents & POLLIN)
                Copy(FFromPeer, FToUs, !FFlipOurBytes, FCountFromPeer);
            if (p[2].revents & POLLIN) {
                char scrap[4096];
                [[maybe_unused]] const ssize_t n = ::read(FDrain, scrap, sizeof scrap);
            }
        }
    }
    void Copy(int from, int to, bool flipHere, qint64& count)
    {
        char buffer[4096];
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0)
            return;
        if (flipHere && !FFlipped && FFlipAt >= count && FFlipAt < count + n) {
            buffer[FFlipAt - count] ^= 0x40;
            FFlipped = true;
        }
        count += n;
        if (FPieceBytes <= 0) {
            WriteAll(to, buffer, n);
            return;
        }
        for (ssize_t done = 0; done < n && !FStop; done += FPieceBytes) {
            if (done > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            WriteAll(to, buffer + done, std::min<ssize_t>(FPieceBytes, n - done));
        }
    }
    void WriteAll(int fd, const char* data, ssize_t size) { WriteAllUnless(fd, data, size, FStop); }

    int FFromUs;
    int FToPeer;
    int FFromPeer;
    int FToUs;
    int FDrain;
    int FPieceBytes;
    qint64 FFlipAt;
    bool FFlipOurBytes;
    qint64 FCountFromUs = 0;
    qint64 FCountFromPeer = 0;
    std::atomic<bool> FFlipped{false};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// A pseudo-terminal pair of its own, both ends raw, non-blocking.
class PtyPair {
public:
    PtyPair()
    {
        FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        char name[128] = {};
        if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0 || ::ptsname_r(FMaster, name, sizeof name) != 0)
            return;
        FSlave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        for (const int fd : {FMaster, FSlave}) {
            termios t {};
            if (fd >= 0 && ::tcgetattr(fd, &t) == 0) {
                ::cfmakeraw(&t);
                ::tcsetattr(fd, TCSANOW, &t);
            }
        }
    }
    ~PtyPair()
    {
        for (const int fd : {FMaster, FSlave})
            if (fd >= 0)
                ::close(fd);
    }
    int Master() const { return FMaster; }
    int Slave() const { return FSlave; }

private:
    int FMaster = -1;
    int FSlave = -1;
};
