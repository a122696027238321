// The far end of a pty in a thread of its own: writes a given stream into the master
// and reads a given number of bytes out of it at the same time, so neither direction
// can stall the other. Used where the component sends and receives at once.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

class PtyPeer {
public:
    // Starts at once on the master descriptor `fd` (non-blocking).
    PtyPeer(int fd, QByteArray toSend, qsizetype toReceive, std::chrono::milliseconds timeout)
        : FFd(fd), FToSend(std::move(toSend)), FToReceive(toReceive),
          FDeadline(std::chrono::steady_clock::now() + timeout), FThread([this] { Run(); })
    {
    }
    ~PtyPeer() { Join(); }

    void Join()
    {
        if (FThread.joinable())
            FThread.join();
    }
    // After Join(): what came out of the master, and how many bytes went in.
    const QByteArray& Received() const { return FReceived; }
    qsizetype Sent() const { return FSent; }
    // CPU time the peer thread used, in seconds.
    double CpuSeconds() const { return FCpuSeconds; }

private:
    void Run()
    {
        Pump();
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        FCpuSeconds = ts.tv_sec + ts.tv_nsec / 1e9;
    }

    void Pump()
    {
        FReceived.reserve(FToReceive);
        QByteArray chunk(65536, 0);
        while (FSent < FToSend.size() || FReceived.size() < FToReceive) {
            if (std::chrono::steady_clock::now() >= FDeadline)
                return;
            pollfd p{FFd, 0, 0};
            if (FReceived.size() < FToReceive)
                p.events |= POLLIN;
            if (FSent < FToSend.size())
                p.events |= POLLOUT;
            if (::poll(&p, 1, 50) <= 0)
                continue;
            if (p.revents & POLLIN) {
                const ssize_t n = ::read(FFd, chunk.data(), chunk.size());
                if (n > 0)
                    FReceived.append(chunk.constData(), n);
            }
            if (p.revents & POLLOUT) {
                const ssize_t n = ::write(FFd, FToSend.constData() + FSent, FToSend.size() - FSent);
                if (n > 0)
                    FSent += n;
            }
            if ((p.revents & (POLLERR | POLLNVAL)) != 0)
                return;
        }
    }

    int FFd;
    QByteArray FToSend;
    qsizetype FToReceive;
    qsizetype FSent = 0;
    QByteArray FReceived;
    double FCpuSeconds = 0;
    std::chrono::steady_clock::time_point FDeadline;
    std::thread FThread;
};
