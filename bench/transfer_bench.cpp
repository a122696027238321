// YMODEM-1K over a pseudo-terminal: Wirlex's engine through the serial component against
// lrzsz, both ways, and lrzsz against itself (sb to rb) on the same kind of line, in one
// run. Prints the rate and the processor time per MiB of each, and for Wirlex's own runs
// the longest the event loop went without turning (what a window would stall). Run by hand:
//
//     build/bench/transfer_bench [--mib N] [--turnaround MS] [--latency-us U] [--rate-kbs K]
//     (defaults: 8 MiB, 0 ms, 1000 us, 1000 KB/s)
//
// Every line is the same: each program reads a terminal of its own and writes into a pipe,
// and a cable in this process joins the two ends, so the cable's cost is in every figure
// alike. The cable behaves like a real port: each byte arrives no sooner than `latency`
// after it was written (a USB serial adapter's typical 1 ms) and no faster than `rate`.
// Without that, an answer comes back within microseconds, and lrzsz, which clears its
// terminal's input right after each answer, throws away blocks at random: the figures
// then swing by ten times between runs. Processor time counts this process (engine,
// serial component, cable) and the lrzsz programs it ran.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <deque>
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
    qint64 LongestStallMs = -1;  // -1: not measured (no event loop of ours ran it)
    // Mean time each end took to answer: from the cable's delivering bytes to it to
    // the first bytes it wrote back (the cable's own wake-up included, alike for all).
    double NearReplyUs = 0;
    double FarReplyUs = 0;
};

void Print(const Figure& f, double mib)
{
    std::printf("%-28s %s  %7.2f s  %7.2f MiB/s  %6.3f s CPU per MiB", f.Label, f.Ok ? "ok  " : "FAIL", f.Seconds,
                mib / f.Seconds, f.Cpu / mib);
    if (f.LongestStallMs >= 0)
        std::printf("  longest stall %lld ms", static_cast<long long>(f.LongestStallMs));
    std::printf("  replies %.0f / %.0f us\n", f.NearReplyUs, f.FarReplyUs);
}

struct LineTiming {
    qint64 LatencyUs = 1000;
    qint64 BytesPerSecond = 1000 * 1000;
};

qint64 NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One direction of a line with the timing of a real port: what is read from `from` is
// written to `to` once `latency` has passed since it was read, at no more than `rate`.
// Anything readable on `drain` (the far terminal's echo side) is dropped.
// How fast one end answers: the line that reads what it writes notes the time from the
// other line's last delivery to it until the first bytes it wrote after that.
struct ReplyTimes {
    std::atomic<qint64> LastDeliveredUs{0};  // written by the line delivering to the end
    qint64 AnsweredDeliveryUs = 0;           // the rest by the line reading from the end
    qint64 SumUs = 0;
    qint64 Count = 0;
    double MeanUs() const { return Count ? double(SumUs) / Count : 0; }
};

class TimedLine {
public:
    // `deliveredTo` notes the deliveries to `to`; `repliesOf` the answers read from `from`.
    TimedLine(int from, int to, LineTiming timing, ReplyTimes& deliveredTo, ReplyTimes& repliesOf, int drain = -1)
        : FFrom(from), FTo(to), FDrain(drain), FTiming(timing), FDeliveredTo(deliveredTo), FRepliesOf(repliesOf),
          FThread([this] { Run(); })
    {
    }
    ~TimedLine()
    {
        FStop = true;
        FThread.join();
    }

private:
    struct Piece {
        qint64 DueUs;
        QByteArray Bytes;
    };
    void Run()
    {
        std::deque<Piece> queue;
        qint64 lineFreeUs = 0;  // when the line has sent what is queued
        while (!FStop) {
            // Sleeps until the next piece is due, to the microsecond: a wait rounded to
            // milliseconds would either spin or make the line late.
            qint64 waitUs = 20000;
            if (!queue.empty())
                waitUs = std::clamp<qint64>(queue.front().DueUs - NowUs(), 0, 20000);
            const timespec wait{0, long(waitUs * 1000)};
            pollfd p[2] = {{FFrom, POLLIN, 0}, {FDrain, POLLIN, 0}};
            if (::ppoll(p, 2, &wait, nullptr) > 0) {
                if (p[0].revents & POLLIN) {
                    char buffer[4096];
                    const ssize_t n = ::read(FFrom, buffer, sizeof buffer);
                    if (n > 0) {
                        const qint64 read = NowUs();
                        NoteReply(read);
                        const qint64 start = std::max(read + FTiming.LatencyUs, lineFreeUs);
                        lineFreeUs = start + n * 1000000 / FTiming.BytesPerSecond;
                        queue.push_back({lineFreeUs, QByteArray(buffer, n)});
                    }
                }
                if (p[1].revents & POLLIN) {
                    char scrap[4096];
                    [[maybe_unused]] const ssize_t n = ::read(FDrain, scrap, sizeof scrap);
                }
            }
            while (!queue.empty() && queue.front().DueUs <= NowUs()) {
                WriteAll(queue.front().Bytes);
                queue.pop_front();
            }
        }
    }
    void WriteAll(const QByteArray& bytes)
    {
        WriteAllUnless(FTo, bytes.constData(), bytes.size(), FStop);
        FDeliveredTo.LastDeliveredUs = NowUs();
    }
    void NoteReply(qint64 readUs)
    {
        const qint64 delivered = FRepliesOf.LastDeliveredUs;
        if (delivered == 0 || delivered == FRepliesOf.AnsweredDeliveryUs || readUs < delivered)
            return;
        FRepliesOf.AnsweredDeliveryUs = delivered;
        FRepliesOf.SumUs += readUs - delivered;
        ++FRepliesOf.Count;
    }

    int FFrom;
    int FTo;
    int FDrain;
    LineTiming FTiming;
    ReplyTimes& FDeliveredTo;
    ReplyTimes& FRepliesOf;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// Both directions of the line between two ends (each a read and a write descriptor).
// How fast each end answered goes to `aReplies` and `bReplies`, complete once the cable
// is gone.
struct TimedCable {
    TimedCable(int aIn, int aOut, int bIn, int bOut, LineTiming timing, int drain, ReplyTimes& aReplies,
               ReplyTimes& bReplies)
        : AtoB(aIn, bOut, timing, bReplies, aReplies, drain), BtoA(bIn, aOut, timing, aReplies, bReplies)
    {
    }
    TimedLine AtoB;
    TimedLine BtoA;
};

// The longest time the event loop went without turning while it lives: a 10 ms timer
// that notes the largest gap between its ticks.
class StallWatch {
public:
    StallWatch()
    {
        FTimer.setInterval(10);
        FTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            FLongest = std::max(FLongest, FSince.restart() - 10);
        });
        FSince.start();
        FTimer.start();
    }
    qint64 LongestMs() const { return std::max<qint64>(0, FLongest); }

private:
    QTimer FTimer;
    QElapsedTimer FSince;
    qint64 FLongest = 0;
};

// A far program on a terminal of its own, joined by a cable to `ourMaster`.
template <typename Body>
Figure WithPeer(const char* label, int ourMaster, const QStringList& args, const QString& dir, LineTiming timing, Body body)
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
    ReplyTimes ours;
    ReplyTimes theirs;
    {
        TimedCable cable(ourMaster, ourMaster, pipeFds[0], far.Master(), timing, far.Master(), ours, theirs);
        PeerProgram peer(far.Slave(), pipeFds[1], args, dir, QDir::temp().filePath("transfer_bench.log"));
        StallWatch stalls;
        figure.Ok = body(peer);
        figure.LongestStallMs = stalls.LongestMs();
    }
    figure.Seconds = clock.elapsed() / 1000.0;
    figure.Cpu = CpuSeconds() - cpu;
    figure.NearReplyUs = ours.MeanUs();
    figure.FarReplyUs = theirs.MeanUs();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return figure;
}

// Runs the event loop as the program does, sleeping only until the next event, until
// `done` holds or `limitMs` passes. (The tests' WaitUntil naps a millisecond between its
// turns, which on a stop-and-wait protocol would be in every block's answer.)
bool RunEventLoopUntil(const std::function<bool()>& done, int limitMs)
{
    QEventLoop loop;
    QTimer check;
    check.setInterval(10);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    check.start();
    if (!done())
        loop.exec();
    return done();
}

}  // namespace

int main(int argc, char** argv)
{
    UseTemporaryHome();
    QCoreApplication app(argc, argv);
    int mibCount = 8;
    int turnaroundMs = 0;
    LineTiming line;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--latency-us")
            line.LatencyUs = std::max(0, atoi(argv[i + 1]));
        if (QByteArray(argv[i]) == "--rate-kbs")
            line.BytesPerSecond = std::max(1, atoi(argv[i + 1])) * 1000LL;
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
    std::printf("YMODEM-1K, %d MiB over a pseudo-terminal, turnaround %d ms, line latency %lld us, %lld KB/s\n", mibCount,
                turnaroundMs, static_cast<long long>(line.LatencyUs), static_cast<long long>(line.BytesPerSecond / 1000));

    // Ours sending, rb receiving.
    const QString rbDir = work.filePath("rb");
    QDir().mkpath(rbDir);
    Print(WithPeer("Wirlex -> rb", device.MasterFd(), {"rb", "-b", "-q"}, rbDir, line,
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
                       RunEventLoopUntil([&] { return t.Finished(); }, 600000);
                       WaitUntil([&] { return peer.Exited(); }, 10000);
                       return t.Engine().Succeeded() && sameFile(rbDir + "/data.bin");
                   }),
          mib);
    DrainFd(device.MasterFd());
    comm.ClearReceive();

    // sb sending, ours receiving.
    const QString ourDir = work.filePath("ours");
    QDir().mkpath(ourDir);
    Print(WithPeer("sb -> Wirlex", device.MasterFd(), {"sb", "-b", "-k", "-q", "data.bin"}, work.filePath("send"), line,
                   [&](PeerProgram& peer) {
                       LocalFolder folder(ourDir);
                       BlockReceiveOptions options;
                       options.Protocol = BlockProtocol::Ymodem;
                       options.Timing.TurnaroundMs = turnaroundMs;
                       PortTransfer t(comm, std::make_unique<BlockReceiver>(folder, options));
                       t.Start();
                       RunEventLoopUntil([&] { return t.Finished(); }, 600000);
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
        ReplyTimes sbReplies;
        ReplyTimes rbReplies;
        {
            PtyPair far;
            SetBlocking(far.Slave(), true);
            int farPipe[2];
            if (::pipe2(farPipe, O_CLOEXEC) != 0)
                return 1;
            TimedCable cable(pipeFds[0], near.Master(), farPipe[0], far.Master(), line, far.Master(), sbReplies,
                             rbReplies);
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
        figure.NearReplyUs = sbReplies.MeanUs();
        figure.FarReplyUs = rbReplies.MeanUs();
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        Print(figure, mib);
    }
    return 0;
}
