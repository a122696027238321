/*
 * Transfers on the master try the non-blocking read or write first and poll only when the kernel
 * has nothing to give or no room; the timed calls fix one deadline at their start, so progress
 * does not extend it. OpenPair() makes both ends and Link() points the COM name at the slave, in
 * that order, because Link() needs the path OpenPair() stored. A closed end is kept as -1, which
 * lets ClosePair() follow a partial failure or CloseMaster().
 */
#include "support/PtyDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <QFileInfo>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "platform/SerialPorts.h"
#include "support/TestEnvironment.h"

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline)
{
    // Rounded up, so 0.4 ms left becomes a 1 ms wait instead of a zero one that gives up early.
    // Past the deadline the result is 0, and poll() still checks once without blocking.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until `fd` is ready for `events` or the deadline passes. False on time-out,
// hang-up or error.
bool WaitReady(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        // A hang-up alone gives false, but a hang-up with input still queued gives true for
        // POLLIN, so the last bytes can be read.
        return ready > 0 && (p.revents & events);
    }
}

void MakeRaw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
}

}  // namespace

PtyDevice::PtyDevice(int portNo) : FPortNo(portNo)
{
    // The home must be in place before the next statement asks for the ports folder.
    if (TemporaryHome().isEmpty())
        UseTemporaryHome();
    FLinkPath = SerialPorts::DefaultPortsFolder() + '/' + PortName();
    if (OpenPair())
        Link();
}

PtyDevice::~PtyDevice()
{
    ClosePair();
    // Removes the symbolic link itself, not the device it points to.
    QFile::remove(FLinkPath);
}

bool PtyDevice::OpenPair()
{
    // O_NOCTTY keeps the pty from becoming the test program's controlling terminal.
    FMaster = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128] = {};
    if (FMaster < 0 || grantpt(FMaster) != 0 || unlockpt(FMaster) != 0 || ptsname_r(FMaster, name, sizeof name) != 0) {
        // errno is reported before ClosePair(), whose close() calls could overwrite it.
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        ClosePair();
        return false;
    }
    FSlavePath = QFile::decodeName(name);
    FSlave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (FSlave < 0) {
        ADD_FAILURE() << "cannot open " << name << ": " << std::strerror(errno);
        ClosePair();
        return false;
    }
    // Raw from the start: a cooked slave would echo what the test sends back to it.
    MakeRaw(FSlave);
    MakeRaw(FMaster);
    return true;
}

void PtyDevice::ClosePair()
{
    if (FSlave >= 0)
        ::close(FSlave);
    if (FMaster >= 0)
        ::close(FMaster);
    FSlave = FMaster = -1;
}

bool PtyDevice::Link()
{
    QDir().mkpath(QFileInfo(FLinkPath).path());
    // symlink() fails on an existing name, and on Reopen() the link to the previous slave is still
    // there.
    QFile::remove(FLinkPath);
    if (::symlink(QFile::encodeName(FSlavePath).constData(), QFile::encodeName(FLinkPath).constData()) != 0) {
        ADD_FAILURE() << "cannot link " << FLinkPath.toStdString() << ": " << std::strerror(errno);
        return false;
    }
    return true;
}

bool PtyDevice::Send(const QByteArray& bytes, std::chrono::milliseconds timeout)
{
    if (FMaster < 0)
        return false;
    const auto deadline = Clock::now() + timeout;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(FMaster, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written > 0) {
            done += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno != EAGAIN)
            return false;
        // Reached when the pty is full. The deadline matters only here, so bytes that fit at once
        // are sent even with a zero time-out.
        if (!WaitReady(FMaster, POLLOUT, deadline))
            return false;
    }
    return true;
}

QByteArray PtyDevice::Receive(std::size_t count, std::chrono::milliseconds timeout)
{
    QByteArray received;
    if (FMaster < 0)
        return received;
    const auto deadline = Clock::now() + timeout;
    while (static_cast<std::size_t>(received.size()) < count) {
        char chunk[4096];
        // Never asks for more than is still missing, so later bytes stay queued for the next call:
        // a count of 5000 is read as at most 4096 and then 904.
        const std::size_t want = std::min(sizeof chunk, count - static_cast<std::size_t>(received.size()));
        const ssize_t got = ::read(FMaster, chunk, want);
        if (got > 0) {
            received.append(chunk, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // End of file or an error such as the EIO of a hung-up pty ends the wait early; the bytes
        // gathered so far are still returned.
        if (got == 0 || errno != EAGAIN)
            break;
        if (!WaitReady(FMaster, POLLIN, deadline))
            break;
    }
    return received;
}

QByteArray PtyDevice::ReceiveFor(std::chrono::milliseconds duration)
{
    QByteArray received;
    const auto deadline = Clock::now() + duration;
    while (FMaster >= 0 && Clock::now() < deadline) {
        received += ReadAvailable();
        // Time-out and hang-up both end the loop here, and the read after it collects what arrived
        // in the last moment.
        if (!WaitReady(FMaster, POLLIN, deadline))
            break;
    }
    received += ReadAvailable();
    return received;
}

QByteArray PtyDevice::ReadAvailable()
{
    QByteArray received;
    char chunk[4096];
    while (FMaster >= 0) {
        const ssize_t got = ::read(FMaster, chunk, sizeof chunk);
        if (got > 0)
            received.append(chunk, got);
        else if (!(got < 0 && errno == EINTR))
            break;
    }
    return received;
}

LineTermios PtyDevice::SlaveTermios() const
{
    LineTermios line;
    if (FSlave < 0 || !ReadLineTermios(FSlave, line))
        ADD_FAILURE() << "cannot read the slave's line settings";
    return line;
}

void PtyDevice::CloseMaster()
{
    if (FMaster >= 0)
        ::close(FMaster);
    // With -1 in place Send() fails and the receiving calls return empty at once, while the
    // fixture's slave stays open for SlaveTermios().
    FMaster = -1;
}

bool PtyDevice::Reopen()
{
    // OpenPair() overwrites both descriptors, so the old ones must be closed first or they would
    // leak.
    ClosePair();
    return OpenPair() && Link();
}
