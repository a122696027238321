/*
 * One thread polls the pty master together with a stop eventfd, drains what the port sends before
 * writing more, and generates each chunk from the count of bytes already accepted. That count
 * doubles as the stream position, so a short write needs no buffer: the next chunk starts at the
 * first byte the kernel did not take. Start() creates the eventfd before the thread, and Stop()
 * signals it, joins, and only then closes it.
 */
#include "support/FloodingDevice.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr std::size_t kChunk = 4096;

uint64_t SplitMix64(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

QByteArray StreamBytes(uint64_t seed, uint64_t from, std::size_t count)
{
    QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
    uint64_t word = 0;
    // No position divided by 8 reaches this value, so the first byte always computes its word,
    // wherever `from` lies.
    uint64_t wordIndex = UINT64_MAX;
    for (std::size_t i = 0; i < count; ++i) {
        const uint64_t position = from + i;
        if (position / 8 != wordIndex) {
            wordIndex = position / 8;
            word = SplitMix64(seed * 0x100000001B3ull ^ wordIndex);
        }
        // Low byte first: position 13 lies in word 1 and is that word shifted right by 40 bits.
        bytes[static_cast<qsizetype>(i)] = static_cast<char>(word >> (8 * (position % 8)));
    }
    return bytes;
}

FloodingDevice::FloodingDevice(int masterFd, uint64_t seed, Sink sink)
    : FMaster(masterFd), FSeed(seed), FSink(std::move(sink))
{
}

FloodingDevice::~FloodingDevice()
{
    Stop();
}

void FloodingDevice::Start()
{
    if (FThread.joinable())
        return;
    FStopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    FThread = std::thread([this] { Run(); });
}

void FloodingDevice::Stop()
{
    if (!FThread.joinable())
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(FStopFd, &one, sizeof one);
    FThread.join();
    ::close(FStopFd);
    FStopFd = -1;
}

void FloodingDevice::Run()
{
    for (;;) {
        const uint64_t limit = FLimit.load();
        const bool wantWrite = limit == 0 || FSent.load() < limit;
        // POLLOUT is asked for only while bytes are owed; a writable master would otherwise end
        // every poll at once and spin the thread.
        pollfd fds[2] = {{FStopFd, POLLIN, 0}, {FMaster, short(POLLIN | (wantWrite ? POLLOUT : 0)), 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents & POLLIN)
            return;
        const bool readable = fds[1].revents & POLLIN;
        // Pending input is read before a hang-up counts, so the port's last bytes still reach the
        // sink.
        if ((readable && !ReadSome()) || (!readable && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)))) {
            // Nobody holds the other end any more: wait for the stop rather than spin.
            pollfd stop{FStopFd, POLLIN, 0};
            while (::poll(&stop, 1, -1) < 0 && errno == EINTR) {
            }
            return;
        }
        if (fds[1].revents & POLLOUT)
            WriteSome();
    }
}

void FloodingDevice::WriteSome()
{
    const uint64_t sent = FSent.load();
    const uint64_t limit = FLimit.load();
    std::size_t length = kChunk;
    if (limit != 0)
        length = static_cast<std::size_t>(std::min<uint64_t>(length, limit - sent));
    const QByteArray chunk = StreamBytes(FSeed, sent, length);
    const ssize_t written = ::write(FMaster, chunk.constData(), chunk.size());
    if (written > 0)
        FSent += static_cast<uint64_t>(written);
}

bool FloodingDevice::ReadSome()
{
    uint8_t buffer[kChunk];
    const ssize_t got = ::read(FMaster, buffer, sizeof buffer);
    if (got > 0) {
        FReceived += static_cast<uint64_t>(got);
        if (FSink)
            FSink(buffer, static_cast<std::size_t>(got));
        return true;
    }
    // An empty queue or an interrupted read keeps the device running; end of file or another error
    // ends the traffic.
    return got < 0 && (errno == EAGAIN || errno == EINTR);
}
