// Throughput of the serial port component on a remote port against the same pty used
// locally, in one run: first COM9 opened locally, then the same pty served by ser2net
// (rfc2217:// on loopback). Each way on its own: N MiB written with SendString to a
// peer reading the master, then N MiB sent by the peer and taken with Read from
// OnReceive; every byte checked (length and checksum). Reports MB/s each way and the
// remote/local ratio. Last, what the server itself carries: a bare client (one socket,
// blocking calls, only the telnet escaping, no component) against the same ser2net and
// pty, so a remote figure can be read against the server's own limit.
//
//     build/bench/remote_throughput [MiB]      (default 16; needs ser2net)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <thread>

#include "net/RemoteTestSupport.h"
#include "support/Ser2netServer.h"
#include "serial/CommX.h"
#include "serial/PtyPeer.h"
#include "support/PtyDevice.h"
#include "support/TestEnvironment.h"
#include "platform/net/TelnetCodec.h"

namespace {

using Clock = std::chrono::steady_clock;

uint64_t Checksum(const QByteArray& data)
{
    uint64_t h = 1469598103934665603ull;
    for (char c : data) {
        h ^= static_cast<uint8_t>(c);
        h *= 1099511628211ull;
    }
    return h;
}

struct Figures {
    double OutMBs = 0;
    double InMBs = 0;
    bool Intact = false;
};

Figures Measure(TCommX& comm, PtyDevice& device, qsizetype size)
{
    Figures f;
    const QByteArray out = EveryByteValuePattern(static_cast<int>(size), 1);
    auto t0 = Clock::now();
    PtyPeer reader(device.MasterFd(), QByteArray(), size, std::chrono::seconds(300));
    for (qsizetype at = 0; at < size; at += 256 * 1024)
        comm.SendString(out.mid(at, 256 * 1024));
    while (comm.TransPending() > 0) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reader.Join();
    f.OutMBs = size / 1e6 / std::chrono::duration<double>(Clock::now() - t0).count();
    const bool outIntact = reader.Received().size() == size && Checksum(reader.Received()) == Checksum(out);

    const QByteArray in = EveryByteValuePattern(static_cast<int>(size), 2);
    QByteArray received;
    received.reserve(size);
    CollectInto(comm, received);
    t0 = Clock::now();
    PtyPeer writer(device.MasterFd(), in, 0, std::chrono::seconds(300));
    QTimer wake;
    wake.start(100);
    const auto deadline = t0 + std::chrono::seconds(300);
    while (received.size() < size && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    f.InMBs = size / 1e6 / std::chrono::duration<double>(Clock::now() - t0).count();
    writer.Join();
    comm.OnReceive = nullptr;
    f.Intact = outIntact && received.size() == size && Checksum(received) == Checksum(in);
    return f;
}

// A client with no component: connects, offers binary and COM-PORT-OPTION, then moves
// the same data as Measure with blocking socket calls on this thread.
Figures MeasureBareClient(uint16_t port, PtyDevice& device, qsizetype size)
{
    Figures f;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return f;
    TelnetDecoder decoder;
    const std::vector<uint8_t> start = decoder.Start();
    ::send(fd, start.data(), start.size(), 0);
    timeval settle{0, 300000};  // the server's greeting comes within this on loopback
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &settle, sizeof settle);
    std::vector<uint8_t> buffer(1 << 16);
    TelnetOutput greeting;
    for (ssize_t n; (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;)
        decoder.Feed(buffer.data(), static_cast<std::size_t>(n), greeting);
    if (!greeting.Replies.empty())
        ::send(fd, greeting.Replies.data(), greeting.Replies.size(), 0);
    timeval patient{300, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patient, sizeof patient);

    const QByteArray out = EveryByteValuePattern(static_cast<int>(size), 1);
    std::vector<uint8_t> wire;
    AppendTelnetData(reinterpret_cast<const uint8_t*>(out.constData()), out.size(), true, wire);
    auto t0 = Clock::now();
    PtyPeer reader(device.MasterFd(), QByteArray(), size, std::chrono::seconds(300));
    for (std::size_t at = 0; at < wire.size();) {
        const ssize_t n = ::send(fd, wire.data() + at, wire.size() - at, 0);
        if (n <= 0)
            break;
        at += static_cast<std::size_t>(n);
    }
    reader.Join();
    f.OutMBs = size / 1e6 / std::chrono::duration<double>(Clock::now() - t0).count();
    const bool outIntact = reader.Received().size() == size && Checksum(reader.Received()) == Checksum(out);

    const QByteArray in = EveryByteValuePattern(static_cast<int>(size), 2);
    TelnetOutput received;
    received.Data.reserve(size);
    t0 = Clock::now();
    PtyPeer writer(device.MasterFd(), in, 0, std::chrono::seconds(300));
    while (received.Data.size() < static_cast<std::size_t>(size)) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        decoder.Feed(buffer.data(), static_cast<std::size_t>(n), received);
    }
    f.InMBs = size / 1e6 / std::chrono::duration<double>(Clock::now() - t0).count();
    writer.Join();
    ::close(fd);
    f.Intact = outIntact && received.Data.size() == static_cast<std::size_t>(size)
               && Checksum(QByteArray(reinterpret_cast<const char*>(received.Data.data()), size)) == Checksum(in);
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    UseTemporaryHome();
    QCoreApplication app(argc, argv);
    const qsizetype size = (argc > 1 ? QByteArray(argv[1]).toLongLong() : 16) * 1024 * 1024;
    if (!Ser2netServer::Available()) {
        std::fprintf(stderr, "remote_throughput: ser2net is not installed\n");
        return 2;
    }
    PtyDevice device;

    Figures local;
    {
        TCommX comm;
        comm.SetPortNo(device.PortNo());
        comm.SetBitRate(115200);
        comm.SetFlowCtrl(cfcNone);
        comm.Open();
        local = Measure(comm, device, size);
        comm.Close();
    }

    Ser2netServer server(Ser2netServer::Kind::Rfc2217, device.SlavePath());
    if (!server.Start())
        return 2;
    Figures remote;
    {
        TCommX comm(nullptr, RemoteDriver(device.PortNo(), server.Address()));
        comm.SetPortNo(device.PortNo());
        comm.SetBitRate(115200);
        comm.SetFlowCtrl(cfcNone);
        comm.Open();
        remote = Measure(comm, device, size);
        comm.Close();
    }
    const Figures bare = MeasureBareClient(server.Port(), device, size);

    std::printf("remote_throughput: %lld MiB each way\n", static_cast<long long>(size / 1024 / 1024));
    std::printf("local pty       %8.2f MB/s out  %8.2f MB/s in  %s\n", local.OutMBs, local.InMBs,
                local.Intact ? "intact" : "CORRUPT");
    std::printf("ser2net rfc2217 %8.2f MB/s out  %8.2f MB/s in  %s\n", remote.OutMBs, remote.InMBs,
                remote.Intact ? "intact" : "CORRUPT");
    std::printf("ser2net, bare   %8.2f MB/s out  %8.2f MB/s in  %s\n", bare.OutMBs, bare.InMBs,
                bare.Intact ? "intact" : "CORRUPT");
    std::printf("remote/local    %8.2fx out     %8.2fx in\n", remote.OutMBs / local.OutMBs, remote.InMBs / local.InMBs);
    std::printf("bare/local      %8.2fx out     %8.2fx in\n", bare.OutMBs / local.OutMBs, bare.InMBs / local.InMBs);
    std::printf("remote/bare     %8.2fx out     %8.2fx in\n", remote.OutMBs / bare.OutMBs, remote.InMBs / bare.InMBs);
    return local.Intact && remote.Intact && bare.Intact ? 0 : 1;
}
