// Cost of the receive display: the main window, offscreen, connected to a pty device
// that a feeder thread writes to, either at a fixed rate (10 ms pieces) or as fast as
// the window takes it (flood). Data: ASCII text lines, or random bytes. Panes: the text
// pane alone, or the text pane with HEX codes on their own lines.
//
// Reports per run: MB/s displayed, the process's CPU (feeder thread left out) as a
// share of one core and as seconds per MB, the user-interface thread's CPU per burst,
// and the longest interval between ticks of a 10 ms timer on the user-interface thread.
// Every run checks that every byte was counted and that the text pane ends with the
// newest bytes sent. Each pane starts full (scroll-back rows of earlier text).
//
//     QT_QPA_PLATFORM=offscreen build/bench/display_bench [seconds per fixed-rate run] [runs] [repeats]
//
// With run indexes (0-based, in the order printed, separated by commas; -1 for all),
// only those runs (for profiling, or to compare two in the same rounds). With repeats,
// that many rounds of the runs, each run reported by its median. The runs marked
// "times" show each line's arrival time beside the text pane.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ui/WindowControls.h"
#include "support/PtyDevice.h"
#include "support/TestEnvironment.h"
#include "ui/app/Application.h"
#include "ui/widgets/ComComboBox.h"
#include "ui/widgets/ReceivePane.h"
#include "ui/mainwindow/Wirlex.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

QByteArray TextLines(qsizetype size)
{
    QByteArray data;
    data.reserve(size + 100);
    for (int i = 0; data.size() < size; ++i)
        data += QByteArray::number(i).rightJustified(7, '0') + " The quick brown fox jumps over the lazy dog; t="
                + QByteArray::number(i * 37 % 1000) + " ok\r\n";
    data.truncate(size);
    return data;
}

QByteArray RandomBytes(qsizetype size)
{
    QByteArray data(size, '\0');
    QRandomGenerator random(932);
    for (char& b : data)
        b = char(random.bounded(256));
    return data;
}

enum class TPanes { TextOnly, TextAndHexLines };

struct TRun {
    const char* Name;
    TPanes Panes;
    bool Random;
    int BytesPerSecond;  // 0: flood
    qsizetype Size;
    int ScrollBack;
    bool Times = false;  // arrival times beside the text pane
};

struct TFeeder {
    std::atomic<double> CpuSeconds{0};
    std::atomic<bool> Failed{false};
};

// Writes `data` to the master end: in pieces every 10 ms at `rate` bytes/s, or all at
// once as fast as the pty takes it (rate 0).
void Feed(int fd, const QByteArray& data, int rate, TFeeder* feeder)
{
    const qsizetype piece = rate > 0 ? std::max(1, rate / 100) : 4096;
    auto next = Clock::now();
    for (qsizetype at = 0; at < data.size();) {
        if (rate > 0) {
            std::this_thread::sleep_until(next);
            next += std::chrono::milliseconds(10);
        }
        const qsizetype end = std::min(data.size(), at + piece);
        while (at < end) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 10000) <= 0) {
                feeder->Failed = true;
                return;
            }
            const ssize_t n = ::write(fd, data.constData() + at, size_t(end - at));
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                feeder->Failed = true;
                return;
            }
            if (n > 0)
                at += n;
        }
    }
    feeder->CpuSeconds = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

void Prefill(TWirlexForm& form, const TRun& run)
{
    // Full scroll-back before the clock starts, so the cost is that of a full pane.
    const QByteArray text = TextLines(run.ScrollBack * 80);
    Controls(form).Memo1()->SetBytes(text);
    Controls(form).Memo1()->AppendBurst({}, run.ScrollBack);
    if (run.Panes == TPanes::TextAndHexLines) {
        QByteArray codes;
        for (int i = 0; i < run.ScrollBack; ++i)
            codes += "0x41\r\n";
        Controls(form).Memo2()->SetBytes(codes);
    }
}

struct TResult {
    double MBps = 0, CorePercent = 0, CpuPerMB = 0, UsPerBurst = 0;
    long long Bursts = 0, LongestTickMs = 0;
    const char* Verdict = "ok";
    bool Ok() const { return std::strcmp(Verdict, "ok") == 0; }
};

TResult Measure(TWirlexForm& form, PtyDevice& device, const TRun& run)
{
    TWindowSettings settings = form.Settings();
    settings.DisplayBufSize = run.ScrollBack;
    settings.ShowTimestamps = run.Times;
    form.ApplySettings(settings);
    Controls(form).chbShowASCII()->setChecked(true);
    Controls(form).chbInsEnter()->setChecked(run.Panes == TPanes::TextAndHexLines);
    Controls(form).cbxShowCode()->setCurrentIndex(run.Panes == TPanes::TextAndHexLines ? 2 : 0);
    form.tbOutClearClick(Controls(form).tbOutClear());
    Prefill(form, run);
    QCoreApplication::processEvents();

    const QByteArray data = run.Random ? RandomBytes(run.Size) : TextLines(run.Size);
    long long bursts = 0;
    const TCommReceiveEvent handler = Controls(form).ComPort()->OnReceive;
    Controls(form).ComPort()->OnReceive = [&](TCustomCommX* sender, int size) {
        ++bursts;
        handler(sender, size);
    };

    QElapsedTimer sinceTick;
    qint64 longestTick = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestTick = std::max(longestTick, sinceTick.restart());
    });

    TFeeder feeder;
    const double cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double uiCpu0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto t0 = Clock::now();
    sinceTick.start();
    ticker.start(10);
    std::thread feederThread(Feed, device.MasterFd(), data, run.BytesPerSecond, &feeder);
    const auto deadline = t0 + std::chrono::seconds(120);
    while (form.Counters().Received() < data.size() && Clock::now() < deadline && !feeder.Failed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Let the last repaint happen inside the measurement.
    QCoreApplication::processEvents();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double uiCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - uiCpu0;
    ticker.stop();
    feederThread.join();
    const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0 - feeder.CpuSeconds;
    Controls(form).ComPort()->OnReceive = handler;

    const QByteArray shown = Controls(form).Memo1()->Bytes();
    const bool counted = form.Counters().Received() == data.size();
    const bool newest = !shown.isEmpty() && data.endsWith(shown.right(4096));
    const double mb = data.size() / 1e6;
    TResult result;
    result.MBps = mb / seconds;
    result.CorePercent = 100 * cpu / seconds;
    result.CpuPerMB = cpu / mb;
    result.UsPerBurst = 1e6 * uiCpu / std::max(1LL, bursts);
    result.Bursts = bursts;
    result.LongestTickMs = longestTick;
    result.Verdict = counted && newest ? "ok" : counted ? "PANE NOT NEWEST" : "BYTES NOT COUNTED";
    return result;
}

// The run of median CPU share; with several, the range of the share and the longest
// tick of them all. CPU time on this virtual machine varies from run to run by up to
// a factor of two, so single runs say little.
bool Report(const TRun& run, std::vector<TResult> results)
{
    std::sort(results.begin(), results.end(),
              [](const TResult& a, const TResult& b) { return a.CorePercent < b.CorePercent; });
    const TResult& median = results[results.size() / 2];
    long long longestTick = 0;
    bool ok = true;
    for (const TResult& r : results) {
        longestTick = std::max(longestTick, r.LongestTickMs);
        ok = ok && r.Ok();
    }
    std::printf("%-44s %6d rows %8.3f MB/s %6.1f%% core %7.3f CPU s/MB %7.0f us/burst (%lld) %5lld ms tick  %s",
                run.Name, run.ScrollBack, median.MBps, median.CorePercent, median.CpuPerMB, median.UsPerBurst,
                median.Bursts, longestTick, ok ? "ok" : median.Verdict);
    if (results.size() > 1)
        std::printf("  [%zu runs: %.1f-%.1f%% core]", results.size(), results.front().CorePercent,
                    results.back().CorePercent);
    std::printf("\n");
    std::fflush(stdout);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    UseTemporaryHome();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("Wirlexon"));
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 4;

    PtyDevice device;
    TWirlexForm form;
    form.show();
    QCoreApplication::processEvents();
    Controls(form).cbxPort()->SetPortNo(device.PortNo());
    form.cbxPortnameChange(Controls(form).cbxPort());
    try {
        form.tbtnConnectClick(Controls(form).tbtnConnect());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "display_bench: cannot connect: %s\n", error.what());
        return 2;
    }

    const int text = 125000, hex = 11500;
    const TRun runs[] = {
        {"text pane, text lines, 125 KB/s", TPanes::TextOnly, false, text, text * seconds, 100},
        {"text pane, text lines, 125 KB/s", TPanes::TextOnly, false, text, text * seconds, 1000},
        {"text pane, text lines, 125 KB/s", TPanes::TextOnly, false, text, text * seconds, 10000},
        {"text pane, random bytes, 125 KB/s", TPanes::TextOnly, true, text, text * seconds, 100},
        {"text+HEX lines, text lines, 11.5 KB/s", TPanes::TextAndHexLines, false, hex, hex * seconds, 100},
        {"text+HEX lines, text lines, 11.5 KB/s", TPanes::TextAndHexLines, false, hex, hex * seconds, 10000},
        {"text+HEX lines, random, 11.5 KB/s", TPanes::TextAndHexLines, true, hex, hex * seconds, 100},
        {"flood: text pane, text lines", TPanes::TextOnly, false, 0, 8'000'000, 100},
        {"flood: text pane, random bytes", TPanes::TextOnly, true, 0, 4'000'000, 100},
        {"flood: text+HEX lines, text lines", TPanes::TextAndHexLines, false, 0, 1'000'000, 100},
        {"flood: text+HEX lines, random", TPanes::TextAndHexLines, true, 0, 1'000'000, 100},
        {"text+HEX lines, text lines, 11.5 KB/s, times", TPanes::TextAndHexLines, false, hex, hex * seconds, 100, true},
        {"text+HEX lines, random, 11.5 KB/s, times", TPanes::TextAndHexLines, true, hex, hex * seconds, 100, true},
        {"text pane, text lines, 125 KB/s, times", TPanes::TextOnly, false, text, text * seconds, 100, true},
        // High-speed USB devices: floods at the scroll-back of a user who keeps some.
        {"flood: text+HEX lines, random", TPanes::TextAndHexLines, true, 0, 8'000'000, 1000},
        {"flood: text+HEX lines, text lines", TPanes::TextAndHexLines, false, 0, 16'000'000, 1000},
        {"flood: text pane, text lines", TPanes::TextOnly, false, 0, 16'000'000, 1000},
        {"flood: text pane, random bytes", TPanes::TextOnly, true, 0, 8'000'000, 1000},
        // ... and of one who keeps a lot: the most a frame may keep, and stalls.
        {"flood: text+HEX lines, random", TPanes::TextAndHexLines, true, 0, 8'000'000, 10000},
        {"flood: text pane, text lines", TPanes::TextOnly, false, 0, 16'000'000, 10000},
    };
    std::printf("display_bench: window %dx%d, text pane %dx%d, code pane %dx%d\n", form.width(), form.height(),
                Controls(form).Memo1()->viewport()->width(), Controls(form).Memo1()->viewport()->height(), Controls(form).Memo2()->viewport()->width(),
                Controls(form).Memo2()->viewport()->height());
    std::vector<int> only;  // empty: all
    if (argc > 2)
        for (const QByteArray& index : QByteArray(argv[2]).split(','))
            if (index.toInt() >= 0)
                only.push_back(index.toInt());
    const int repeats = argc > 3 ? std::max(1, atoi(argv[3])) : 1;
    // Rounds of every chosen run rather than each run repeated in a row: a spell in which
    // the host takes CPU time from this machine then spoils one result of several runs,
    // not every result of one run.
    const int count = int(std::size(runs));
    std::vector<std::vector<TResult>> results(count);
    for (int round = 0; round < repeats; ++round)
        for (int index = 0; index < count; ++index)
            if (only.empty() || std::find(only.begin(), only.end(), index) != only.end())
                results[index].push_back(Measure(form, device, runs[index]));
    bool ok = true;
    for (int index = 0; index < count; ++index)
        if (!results[index].empty())
            ok = Report(runs[index], results[index]) && ok;
    form.tbtnDisconnectClick(Controls(form).tbtnDisconnect());
    return ok ? 0 : 1;
}
