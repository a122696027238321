// Capture under load: the main window offscreen, connected to a pty device that a
// feeder thread floods with random bytes, capture on, and the capture writer on its own.
//
// Window runs (the whole path: port, receive handler, panes, capture), each once
// without and once with the capture:
//   - both panes on (text pane and HEX codes on their own lines), capture on;
//   - both panes off ("表示する" off, no code mode), capture on: the window's fastest
//     receive rate, which the capture must keep up with.
// Each reports the MB/s received, the longest interval between ticks of a 10 ms timer
// on the user-interface thread, and checks that the capture file holds every byte the
// device sent, in order, and that the index adds up to the file.
//
// Writer runs (TCaptureWriter fed from this thread, no window): 30 MB/s paced in
// 64 KiB and in 4 KiB bursts (must finish without the queue overflowing), and as fast
// as the disk takes it (the feeder waits while more than 8 MiB are queued).
//
//     QT_QPA_PLATFORM=offscreen build/bench/capture_bench [MB per window run] [seconds per paced run]
//
// Files go to the temporary folder ($TMPDIR, else /tmp) and are removed at the end.
// Exit code 1 when any check fails.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "ui/WindowControls.h"
#include "support/PtyDevice.h"
#include "support/TestEnvironment.h"
#include "ui/app/Application.h"
#include "ui/capture/CaptureIndex.h"
#include "ui/capture/CaptureWriter.h"
#include "ui/widgets/ComComboBox.h"
#include "ui/app/Dialogs.h"
#include "ui/mainwindow/Wirlex.h"

namespace {

using Clock = std::chrono::steady_clock;

QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    QByteArray data(size, '\0');
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

// True when the file holds exactly `data` and the index's bursts add up to it.
bool CaptureIsWhole(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.readAll() != data)
        return false;
    QFile index(CaptureIndexPath(path));
    if (!index.open(QIODevice::ReadOnly))
        return false;
    qint64 next = 0;
    for (const TCaptureIndexEntry& entry : ReadCaptureIndex(index)) {
        if (entry.Offset != next)
            return false;
        next += entry.Bytes;
    }
    return next == data.size();
}

void Flood(int fd, const QByteArray& data, std::atomic<bool>* failed)
{
    for (qsizetype at = 0; at < data.size();) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 10000) <= 0) {
            *failed = true;
            return;
        }
        const ssize_t n = ::write(fd, data.constData() + at, size_t(std::min<qsizetype>(data.size() - at, 65536)));
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            *failed = true;
            return;
        }
        if (n > 0)
            at += n;
    }
}

// The longest interval between ticks of a 10 ms timer while it runs.
class StallClock {
public:
    StallClock()
    {
        FTicker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTicker, &QTimer::timeout, [this] { FLongest = std::max(FLongest, FSince.restart()); });
    }
    void Start()
    {
        FLongest = 0;
        FSince.start();
        FTicker.start(10);
    }
    qint64 Stop()
    {
        FTicker.stop();
        return FLongest;
    }

private:
    QTimer FTicker;
    QElapsedTimer FSince;
    qint64 FLongest = 0;
};

bool WindowRun(TWirlexForm& form, PtyDevice& device, const QString& folder, const char* name, bool panes, bool capture,
               qsizetype size)
{
    Controls(form).chbShowASCII()->setChecked(panes);
    Controls(form).chbInsEnter()->setChecked(panes);
    Controls(form).cbxShowCode()->setCurrentIndex(panes ? 2 : 0);
    form.tbOutClearClick(Controls(form).tbOutClear());
    const QString path = folder + QStringLiteral("/window-%1.bin").arg(panes ? "panes" : "nopanes");
    SaveFileHook = [&](QFileDialog&) { return path; };
    if (capture)
        form.popMenuCaptureStartClick(nullptr);
    if (capture && !form.IsCapturing()) {
        std::fprintf(stderr, "capture_bench: the capture did not start\n");
        return false;
    }
    const QByteArray data = RandomBytes(size, panes ? 1 : 2);
    std::atomic<bool> failed{false};
    StallClock stalls;
    const auto t0 = Clock::now();
    stalls.Start();
    std::thread feeder(Flood, device.MasterFd(), data, &failed);
    const auto deadline = t0 + std::chrono::seconds(300);
    while (form.Counters().Received() < data.size() && Clock::now() < deadline && !failed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const qint64 longest = stalls.Stop();
    feeder.join();
    const auto s0 = Clock::now();
    form.StopCapture();
    const double stopMs = std::chrono::duration<double, std::milli>(Clock::now() - s0).count();
    const bool whole = !capture || CaptureIsWhole(path, data);
    const bool ok = whole && form.Counters().Received() == data.size() && !failed;
    std::printf("%-44s %7.1f MB %7.2f MB/s  tick %4lld ms  stop %5.1f ms  %s\n", name, data.size() / 1e6,
                data.size() / 1e6 / seconds, longest, stopMs,
                !capture ? "(no capture)" : whole ? "capture holds every byte in order" : "CAPTURE INCOMPLETE");
    std::fflush(stdout);
    QFile::remove(path);
    QFile::remove(CaptureIndexPath(path));
    return ok;
}

// Paced at `rate` bytes/s in bursts of `burst` bytes (0: as fast as the writer takes
// it, keeping at most 8 MiB queued) for `seconds`.
bool WriterRun(const QString& folder, const char* name, qsizetype burst, double rate, double seconds)
{
    const QString path = folder + QStringLiteral("/writer.bin");
    const QByteArray block = RandomBytes(1 << 20, 3);
    TCaptureWriter writer;
    bool failed = false;
    writer.OnFailed = [&](const QString&, const QString& cause, qint64) {
        failed = true;
        std::fprintf(stderr, "capture_bench: %s\n", cause.toUtf8().constData());
    };
    if (!writer.Start(path, TArrivalTime::Now()))
        return false;
    qint64 sent = 0;
    qint64 deepest = 0;
    const qsizetype size = burst > 0 ? burst : 65536;
    const auto t0 = Clock::now();
    const auto end = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!failed && Clock::now() < end) {
        if (rate > 0) {
            const auto due = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(sent / rate));
            std::this_thread::sleep_until(due);
        } else {
            while (writer.BytesTaken() - writer.BytesWritten() > 8 * 1024 * 1024)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const qsizetype at = (sent % block.size()) / size * size;
        if (!writer.Append(block.mid(at, size), TArrivalTime::Now()))
            break;
        sent += size;
        deepest = std::max(deepest, writer.BytesTaken() - writer.BytesWritten());
        QCoreApplication::processEvents();
    }
    const auto s0 = Clock::now();
    writer.Stop();
    const double stopMs = std::chrono::duration<double, std::milli>(Clock::now() - s0).count();
    const double total = std::chrono::duration<double>(Clock::now() - t0).count();
    QCoreApplication::processEvents();
    const bool ok = !failed && writer.BytesWritten() == sent && QFile(path).size() == sent;
    std::printf("%-44s %7.1f MB %7.2f MB/s  deepest queue %5.1f MB  stop %5.1f ms  %s\n", name, sent / 1e6,
                sent / 1e6 / total, deepest / 1e6, stopMs, ok ? "ok" : "FAILED");
    std::fflush(stdout);
    QFile::remove(path);
    QFile::remove(CaptureIndexPath(path));
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    UseTemporaryHome();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("Wirlexon"));
    const double windowMB = argc > 1 ? std::max(1.0, atof(argv[1])) : 64;
    const double pacedSeconds = argc > 2 ? std::max(1.0, atof(argv[2])) : 10;
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/capture-bench-XXXXXX"));

    PtyDevice device;
    TWirlexForm form;
    form.show();
    QCoreApplication::processEvents();
    Controls(form).cbxPort()->SetPortNo(device.PortNo());
    form.cbxPortnameChange(Controls(form).cbxPort());
    try {
        form.tbtnConnectClick(Controls(form).tbtnConnect());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "capture_bench: cannot connect: %s\n", error.what());
        return 2;
    }
    bool ok = true;
    const auto bytes = qsizetype(windowMB * 1e6);
    // Each with the capture off first, for comparison.
    ok = WindowRun(form, device, folder.path(), "window flood, text + HEX panes", true, false, bytes / 8) && ok;
    ok = WindowRun(form, device, folder.path(), "window flood, text + HEX panes, capture on", true, true, bytes / 8) && ok;
    ok = WindowRun(form, device, folder.path(), "window flood, panes off", false, false, bytes) && ok;
    ok = WindowRun(form, device, folder.path(), "window flood, panes off, capture on", false, true, bytes) && ok;
    form.tbtnDisconnectClick(Controls(form).tbtnDisconnect());
    ok = WriterRun(folder.path(), "writer, 30 MB/s in 64 KiB bursts", 65536, 30e6, pacedSeconds) && ok;
    ok = WriterRun(folder.path(), "writer, 30 MB/s in 4 KiB bursts", 4096, 30e6, pacedSeconds) && ok;
    ok = WriterRun(folder.path(), "writer, as fast as the disk takes it", 0, 0, pacedSeconds) && ok;
    return ok ? 0 : 1;
}
