// YMODEM-1K over a pseudo-terminal: Wirlex's engine through the serial component against
// lrzsz, both ways, and lrzsz against itself (sb to rb) on the same kind of line, in one
// run. Prints the rate and the processor time per MiB of each. Run by hand:
//
//     build/bench/transfer_bench [--mib N] [--turnaround MS]   (default 8 MiB, 0 ms)
//
// Every line is the same: each program reads a terminal of its own and writes into a pipe,
// and a relay thread in this process (the cable) joins the two ends, so the relay's cost
// is in every figure alike. Processor time counts this process (engine, serial
// component, cable) and the lrzsz programs it ran.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

#include "serial/CommX.h"
#include "support/PtyDevice.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "transfer/BlockReceiver.h"
#include "transfer/BlockSender.h"
#include "transfer/LocalFiles.h"
#include "transfer/PortTransfer.h"
#include "transfer/EngineLoop.h"  // tests/transfer: RandomBytes
#include "transfer/FarEnd.h"

using namespace transfer;

namespace {

double CpuSeconds()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage {};
        getrusage(who, &usage);
        total += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

struct Figure {
    const char* Label;
    double Seconds = 0;
    double Cpu = 0;
    bool Ok = false;
};

void Print(const Figure& f, double mib)
{
    std::printf("%-28s %s  %7.2f s  %7.2f MiB/s  %6.3f s CPU per MiB\n", f.Label, f.Ok ? "ok  " : "FAIL", f.Seconds,
                mib / f.Seconds, f.Cpu / mib);
}

// A far program on a terminal of its own, joined by a cable to `ourMaster`.
template <typename Body>
Figure WithPeer(const char* label, int ourMaster, const QStringList& args, const QString& dir, Body body)
{
    Figure figure{label};
    PtyPair far;
    SetBlocking(far.Slave(), true);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return figure;
    const double cpu = CpuSeconds();
    QElapsedTimer clock;
    clock.start();
    {
        FlippingRelay cable(ourMaster, far.Master(), pipeFds[0], ourMaster, -1, true, far.Master());
        PeerProgram peer(far.Slave(), pipeFds[1], args, dir, QDir::temp().filePath("transfer_bench.log"));
        figure.Ok = body(peer);
    }
    figure.Seconds = clock.elapsed() / 1000.0;
    figure.Cpu = CpuSeconds() - cpu;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return figure;
}

}  // namespace

int main(int argc, char** argv)
{
    UseTemporaryHome();
    QCoreApplication app(argc, argv);
    int mibCount = 8;
    int turnaroundMs = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--mib")
            mibCount = std::max(1, atoi(argv[i + 1]));
        if (QByteArray(argv[i]) == "--turnaround")
            turnaroundMs = std::max(0, atoi(argv[i + 1]));
    }
    const double mib = mibCount;
    QTemporaryDir work;
    QDir().mkpath(work.filePath("send"));
    const QByteArray data = RandomBytes(qsizetype(mibCount) << 20, 99);
    {
        QFile file(work.filePath("send/data.bin"));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return 1;
    }
    auto sameFile = [&](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.readAll() == data;
    };

    PtyDevice device;
    TCommX comm;
    comm.SetPortNo(device.PortNo());
    comm.SetBitRate(115200);
    comm.SetFlowCtrl(cfcNone);
    comm.Open();
    std::printf("YMODEM-1K, %d MiB over a pseudo-terminal, turnaround %d ms\n", mibCount, turnaroundMs);

    // Ours sending, rb receiving.
    const QString rbDir = work.filePath("rb");
    QDir().mkpath(rbDir);
    Print(WithPeer("Wirlex -> rb", device.MasterFd(), {"rb", "-b", "-q"}, rbDir,
                   [&](PeerProgram& peer) {
                       std::vector<std::unique_ptr<TransferSource>> files;
                       QString error;
                       files.push_back(LocalSource::Open(work.filePath("send/data.bin"), error));
                       BlockSendOptions options;
                       options.Protocol = BlockProtocol::Ymodem;
                       options.OneK = true;
                       options.Timing.TurnaroundMs = turnaroundMs;
                       PortTransfer t(comm, std::make_unique<BlockSender>(std::move(files), options));
                       t.Start();
                       WaitUntil([&] { return t.Finished(); }, 600000);
                       WaitUntil([&] { return peer.Exited(); }, 10000);
                       return t.Engine().Succeeded() && sameFile(rbDir + "/data.bin");
                   }),
          mib);
    DrainFd(device.MasterFd());
    comm.ClearReceive();

    // sb sending, ours receiving.
    const QString ourDir = work.filePath("ours");
    QDir().mkpath(ourDir);
    Print(WithPeer("sb -> Wirlex", device.MasterFd(), {"sb", "-b", "-k", "-q", "data.bin"}, work.filePath("send"),
                   [&](PeerProgram& peer) {
                       LocalFolder folder(ourDir);
                       BlockReceiveOptions options;
                       options.Protocol = BlockProtocol::Ymodem;
                       options.Timing.TurnaroundMs = turnaroundMs;
                       PortTransfer t(comm, std::make_unique<BlockReceiver>(folder, options));
                       t.Start();
                       WaitUntil([&] { return t.Finished(); }, 600000);
                       WaitUntil([&] { return peer.Exited(); }, 10000);
                       return t.Engine().Succeeded() && sameFile(ourDir + "/data.bin");
                   }),
          mib);
    comm.Close();

    // sb to rb on the same kind of line: sb on one terminal, rb on another, the cable
    // between their masters.
    const QString pairDir = work.filePath("pair");
    QDir().mkpath(pairDir);
    {
        PtyPair near;
        SetBlocking(near.Slave(), true);
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return 1;
        // sb reads its terminal and writes into a pipe whose far end the cable reads.
        const double cpu = CpuSeconds();
        QElapsedTimer clock;
        clock.start();
        Figure figure{"sb -> rb"};
        {
            PtyPair far;
            SetBlocking(far.Slave(), true);
            int farPipe[2];
            if (::pipe2(farPipe, O_CLOEXEC) != 0)
                return 1;
            FlippingRelay cable(pipeFds[0], far.Master(), farPipe[0], near.Master(), -1, true, far.Master());
            PeerProgram rb(far.Slave(), farPipe[1], {"rb", "-b", "-q"}, pairDir, QDir::temp().filePath("transfer_bench.log"));
            PeerProgram sb(near.Slave(), pipeFds[1], {"sb", "-b", "-k", "-q", "data.bin"}, work.filePath("send"),
                           QDir::temp().filePath("transfer_bench_sb.log"));
            WaitUntil([&] { return sb.Exited() && rb.Exited(); }, 600000);
            figure.Ok = sb.ExitCode() == 0 && rb.ExitCode() == 0 && sameFile(pairDir + "/data.bin");
            ::close(farPipe[0]);
            ::close(farPipe[1]);
        }
        figure.Seconds = clock.elapsed() / 1000.0;
        figure.Cpu = CpuSeconds() - cpu;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        Print(figure, mib);
    }
    return 0;
}
