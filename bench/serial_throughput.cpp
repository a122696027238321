// Throughput of the serial port component on a pseudo-terminal, each way on its own:
// 16 MiB written with SendString to a peer that reads the master, and 16 MiB sent by
// the peer and taken with Read from OnReceive. Every byte is checked (length and
// checksum). Reports MB/s and the component's CPU seconds per MB (the peer thread's
// own CPU time is left out).
//
//     build/bench/serial_throughput [MiB [bit rate [BufLenTrans]]]
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "serial/CommX.h"
#include "serial/PtyPeer.h"
#include "support/PtyDevice.h"
#include "support/TestEnvironment.h"

namespace {

using Clock = std::chrono::steady_clock;
long long gCalls = 0;

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

QByteArray Pattern(qsizetype size, uint32_t seed)
{
    QByteArray data(size, 0);
    uint32_t x = 2463534242u ^ seed;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = static_cast<char>(x >> 8);
    }
    return data;
}

// FNV-1a over the bytes, position-sensitive: a lost, doubled or swapped byte changes it.
uint64_t Checksum(const QByteArray& data)
{
    uint64_t h = 1469598103934665603ull;
    for (char c : data) {
        h ^= static_cast<uint8_t>(c);
        h *= 1099511628211ull;
    }
    return h;
}

struct Result {
    const char* Direction;
    qsizetype Expected;
    qsizetype Got;
    bool Intact;
    double Seconds;
    double CpuSeconds;
};

void Print(const Result& r)
{
    const double mb = r.Expected / 1e6;
    std::printf("%-20s %8.2f MB  %7.2f MB/s  %.4f CPU s/MB  %s (%lld of %lld bytes)\n", r.Direction, mb,
                mb / r.Seconds, r.CpuSeconds / mb, r.Intact ? "intact" : "CORRUPT", static_cast<long long>(r.Got),
                static_cast<long long>(r.Expected));
}

Result Transmit(TCommX& comm, PtyDevice& device, const QByteArray& data)
{
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = Clock::now();
    PtyPeer peer(device.MasterFd(), QByteArray(), data.size(), std::chrono::seconds(120));
    // Fed in pieces the way a program sends: each piece waits for free blocks.
    const qsizetype piece = 256 * 1024;
    for (qsizetype at = 0; at < data.size(); at += piece)
        comm.SendString(data.mid(at, piece));
    while (comm.TransPending() > 0) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    peer.Join();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = ProcessCpuSeconds() - cpu0 - peer.CpuSeconds();
    return {"component -> peer", data.size(), peer.Received().size(),
            Checksum(peer.Received()) == Checksum(data) && peer.Received().size() == data.size(), seconds, cpu};
}

Result Receive(TCommX& comm, PtyDevice& device, const QByteArray& data)
{
    QByteArray received;
    received.reserve(data.size());
    comm.OnReceive = [&](TCustomCommX* sender, int size) {
        ++gCalls;
        const qsizetype at = received.size();
        received.resize(at + size);
        const int n = sender->Read(received.data() + at, size);
        received.resize(at + (n > 0 ? n : 0));
    };
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = Clock::now();
    PtyPeer peer(device.MasterFd(), data, 0, std::chrono::seconds(120));
    // The event loop sleeps until a report comes; the timer only bounds the wait.
    QTimer wake;
    wake.start(100);
    const auto deadline = t0 + std::chrono::seconds(120);
    while (received.size() < data.size() && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    peer.Join();
    const double cpu = ProcessCpuSeconds() - cpu0 - peer.CpuSeconds();
    comm.OnReceive = nullptr;

    std::printf("(%lld OnReceive calls)\n", gCalls);
    return {"peer -> component", data.size(), received.size(),
            Checksum(received) == Checksum(data) && received.size() == data.size(), seconds, cpu};
}

}  // namespace

int main(int argc, char** argv)
{
    UseTemporaryHome();
    QCoreApplication app(argc, argv);
    const qsizetype mebibytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 16;
    const qsizetype size = mebibytes * 1024 * 1024;

    PtyDevice device;
    TCommX comm;
    comm.SetPortNo(device.PortNo());
    comm.SetBitRate(argc > 2 ? QByteArray(argv[2]).toInt() : 115200);
    comm.SetFlowCtrl(cfcNone);
    if (argc > 3)
        comm.SetBufLenTrans(QByteArray(argv[3]).toInt());
    comm.Open();

    const Result out = Transmit(comm, device, Pattern(size, 1));
    const Result in = Receive(comm, device, Pattern(size, 2));
    comm.Close();

    std::printf("serial_throughput: %lld MiB each way, BufLenTrans %d, BufLenReceive %d\n",
                static_cast<long long>(mebibytes), comm.BufLenTrans(), comm.BufLenReceive());
    Print(out);
    Print(in);
    return out.Intact && in.Intact ? 0 : 1;
}
