// Soak: the main window offscreen, connected to a pty device, with traffic both ways at
// the fastest rate the pty takes, for a long time.
//
// The device floods the port with a pseudo-random stream (FloodingDevice). The window
// shows it in the text pane and as HEX codes in the code pane, with 1000 rows of
// scroll-back. Meanwhile it sends: the send list (eight bytes 0x80 to 0x87) repeated by
// the latched send-all button every 1 ms, and free text typed key by key (letters only).
// The two alphabets do not meet, so the device can check both streams in order: the
// list bytes must be whole cycles of the list, the letters exactly what was typed.
//
// Checked at the end (exit code 1 when any fails):
//   - the device got every byte the window counted as sent (TX), exactly once, in order
//     (length and FNV-1a checksum of both sub-streams against what they must be);
//   - the window received every byte the device sent, and both panes end with the
//     newest of them, in order (checked every few seconds too). The window's RX count is
//     a 32-bit signed number that wraps after 4 GiB (a flood gets there in about 90 s),
//     so the soak keeps its own 64-bit count of what the receive handler took, judges
//     by that, and checks separately that the status bar shows it modulo 2^32;
//   - resident memory at the end within 10% of its value after the warm-up (not judged
//     under AddressSanitizer, whose quarantine keeps freed memory; the first
//     minute, or the first third of a shorter run);
//   - no interval between ticks of a 10 ms timer on the user-interface thread longer than
//     --max-stall-ms (200 by default).
//
//     QT_QPA_PLATFORM=offscreen build/bench/soak [--seconds 600] [--max-stall-ms 200]
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "ui/WindowControls.h"
#include "support/FloodingDevice.h"
#include "support/ProcessProbe.h"
#include "support/PtyDevice.h"
#include "support/TestEnvironment.h"
#include "ui/app/Application.h"
#include "ui/text/ByteNotation.h"
#include "ui/widgets/ComComboBox.h"
#include "ui/app/Dialogs.h"
#include "ui/widgets/ReceivePane.h"
#include "ui/mainwindow/Wirlex.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

constexpr int kPortNo = 9;
constexpr int kScrollBack = 1000;
constexpr int kRepeatMs = 1;
constexpr int kCodeModeHex = 2;
constexpr uint8_t kListFirst = 0x80;
constexpr int kListLength = 8;
constexpr int kTypingEveryMs = 20;
constexpr int kCheckEveryMs = 5000;

struct Options {
    int Seconds = 600;
    int MaxStallMs = 200;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--seconds") == 0 && hasValue)
            options.Seconds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--max-stall-ms") == 0 && hasValue)
            options.MaxStallMs = std::atoi(argv[++i]);
        else
            return false;
    }
    return options.Seconds > 0 && options.MaxStallMs > 0;
}

// The letter typed as free-text key number `index`.
char TypedLetter(uint64_t index)
{
    return char('a' + (index * 7 + index / 26) % 26);
}

struct Fnv1a {
    uint64_t Value = 0xcbf29ce484222325ull;
    void Add(uint8_t byte)
    {
        Value ^= byte;
        Value *= 0x100000001b3ull;
    }
};

// The device's end of what the window sends: splits the bytes into list bytes and typed
// letters and checks each sub-stream in order as it arrives. Device thread; the
// counters are read by the main thread.
class SentStreamCheck {
public:
    void Take(const uint8_t* data, std::size_t length)
    {
        for (std::size_t i = 0; i < length; ++i) {
            const uint8_t byte = data[i];
            if (byte >= kListFirst && byte < kListFirst + kListLength) {
                const uint64_t position = FListBytes++;
                if (byte != kListFirst + position % kListLength)
                    ++FMisplaced;
                FListSum.Add(byte);
            } else {
                const uint64_t position = FLetters++;
                if (char(byte) != TypedLetter(position))
                    ++FMisplaced;
                FLetterSum.Add(byte);
            }
        }
    }

    uint64_t ListBytes() const { return FListBytes.load(); }
    uint64_t Letters() const { return FLetters.load(); }
    uint64_t Misplaced() const { return FMisplaced.load(); }
    uint64_t ListChecksum() const { return FListSum.Value; }
    uint64_t LetterChecksum() const { return FLetterSum.Value; }

private:
    std::atomic<uint64_t> FListBytes{0};
    std::atomic<uint64_t> FLetters{0};
    std::atomic<uint64_t> FMisplaced{0};
    Fnv1a FListSum;
    Fnv1a FLetterSum;
};

uint64_t ExpectedListChecksum(uint64_t count)
{
    Fnv1a sum;
    for (uint64_t i = 0; i < count; ++i)
        sum.Add(uint8_t(kListFirst + i % kListLength));
    return sum.Value;
}

uint64_t ExpectedLetterChecksum(uint64_t count)
{
    Fnv1a sum;
    for (uint64_t i = 0; i < count; ++i)
        sum.Add(uint8_t(TypedLetter(i)));
    return sum.Value;
}

QByteArray HexCodes(const QByteArray& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    QByteArray codes;
    codes.reserve(bytes.size() * 6);
    for (char c : bytes) {
        const auto b = uint8_t(c);
        codes += "0x";
        codes += kDigits[b >> 4];
        codes += kDigits[b & 0x0F];
        codes += "\r\n";
    }
    return codes;
}

// The panes hold the newest received bytes, in order: the text pane's bytes are the
// stream's last bytes (one lead byte may still wait for its partner), the code pane's
// lines are the codes of the last bytes.
bool PanesHoldTheNewestBytes(const TWirlexForm& form, uint64_t seed, uint64_t received, std::string& why)
{
    const QByteArray text = Controls(form).Memo1()->Bytes();
    bool textOk = false;
    for (uint64_t held = 0; held <= 1 && !textOk; ++held) {
        const uint64_t end = received - held;
        if (uint64_t(text.size()) <= end)
            textOk = text == StreamBytes(seed, end - uint64_t(text.size()), std::size_t(text.size()));
    }
    if (!textOk) {
        why = "the text pane does not end with the newest bytes";
        return false;
    }
    const QByteArray codes = Controls(form).Memo2()->Bytes();
    const uint64_t lines = uint64_t(codes.size()) / 6;
    if (uint64_t(codes.size()) % 6 != 0 || lines > received
        || codes != HexCodes(StreamBytes(seed, received - lines, std::size_t(lines)))) {
        why = "the code pane does not end with the codes of the newest bytes";
        return false;
    }
    return true;
}

void Report(const char* what, bool ok, const std::string& detail, int& failures)
{
    std::printf("%-46s %s  %s\n", what, ok ? "ok  " : "FAIL", detail.c_str());
    if (!ok)
        ++failures;
}

std::string Mib(std::size_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1024.0 * 1024.0));
    return text;
}

class Soak {
public:
    explicit Soak(const Options& options) : FOptions(options) {}

    int Run()
    {
        SetUpWindow();
        if (!Connect())
            return 1;
        FillSendList();
        TimeBursts();
        FDevice = std::make_unique<FloodingDevice>(FPty.MasterFd(), 0x50A4,
                                                   [this](const uint8_t* d, std::size_t n) { FSent.Take(d, n); });
        FDevice->Start();
        StartTimers();
        LatchRepeat();

        const qint64 warmUpMs = std::min<qint64>(60000, FOptions.Seconds * 1000 / 3);
        QElapsedTimer clock;
        clock.start();
        std::size_t residentAfterWarmUp = 0;
        qint64 nextCheck = kCheckEveryMs;
        while (clock.elapsed() < qint64(FOptions.Seconds) * 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (!residentAfterWarmUp && clock.elapsed() >= warmUpMs)
                residentAfterWarmUp = ProcessProbe::ResidentBytes();
            if (clock.elapsed() >= nextCheck) {
                nextCheck += kCheckEveryMs;
                CheckPanesNow();
            }
        }
        return Finish(residentAfterWarmUp);
    }

private:
    void SetUpWindow()
    {
        FForm = std::make_unique<TWirlexForm>();
        FForm->show();
        Controls(*FForm).chbShowASCII()->setChecked(true);
        Controls(*FForm).cbxShowCode()->setCurrentIndex(kCodeModeHex);
        FForm->cbxShowCodeChange(Controls(*FForm).cbxShowCode());
        Controls(*FForm).chbInsEnter()->setChecked(true);
        Controls(*FForm).rbSelSeq()->setChecked(true);
        TWindowSettings settings = FForm->Settings();
        settings.DisplayBufSize = kScrollBack;
        FForm->ApplySettings(settings);
    }

    bool Connect()
    {
        Controls(*FForm).cbxPort()->SetPortNo(kPortNo);
        FForm->cbxPortnameChange(Controls(*FForm).cbxPort());
        QTest::mouseClick(Controls(*FForm).tbtnConnect(), Qt::LeftButton);
        if (!Controls(*FForm).ComPort()->IsOpen()) {
            std::fprintf(stderr, "cannot connect to COM%d\n", kPortNo);
            return false;
        }
        return true;
    }

    void FillSendList()
    {
        // The code fields as the user leaves them after typing a code into one of them.
        for (int i = 0; i < kListLength; ++i) {
            const int code = kListFirst + i;
            Controls(*FForm).edChr()->setText(ByteNotation::ChrField(code));
            Controls(*FForm).edBin()->setText(ByteNotation::Bin(code));
            Controls(*FForm).edDec()->setText(ByteNotation::Dec(code));
            Controls(*FForm).edHex()->setText(ByteNotation::Hex(code));
            FForm->AddQueue();
        }
        Controls(*FForm).seSendIntVal()->setValue(kRepeatMs);
    }

    // The window's receive handler, timed: where a stall comes from.
    void TimeBursts()
    {
        TCommReceiveEvent handler = Controls(*FForm).ComPort()->OnReceive;
        Controls(*FForm).ComPort()->OnReceive = [this, handler](TCustomCommX* sender, int size) {
            QElapsedTimer took;
            took.start();
            const uint32_t before = uint32_t(FForm->Counters().Received());
            handler(sender, size);
            const qint64 ms = took.elapsed();
            // One burst is far below 2^32 bytes, so the wrapped difference is exact.
            const uint32_t burst = uint32_t(FForm->Counters().Received()) - before;
            FReceived += burst;
            ++FBursts;
            if (ms > FSlowestBurstMs) {
                FSlowestBurstMs = ms;
                FSlowestBurstBytes = burst;
            }
        };
    }

    // Held past the first tick, the send-all button latches and repeats on its own.
    void LatchRepeat()
    {
        QTest::mousePress(Controls(*FForm).btnSendQueue(), Qt::LeftButton);
        QElapsedTimer wait;
        wait.start();
        while (Tag(Controls(*FForm).btnSendQueue()) != 1 && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::mouseRelease(Controls(*FForm).btnSendQueue(), Qt::LeftButton);
    }

    // What status panel 1 shows for the bytes received so far: the 64-bit count cut to
    // 32 bits and read as a signed number, as the window's counter keeps it.
    QString ExpectedRxPanel() const { return QStringLiteral("RX: %1").arg(int32_t(uint32_t(FReceived))); }
    QString RxPanelText() const { return Controls(*FForm).StatusPanels(1)->text(); }

    void StopRepeat() { QTest::mouseClick(Controls(*FForm).btnSendQueue(), Qt::LeftButton); }

    void StartTimers()
    {
        FSinceTick.start();
        FTicker.setInterval(10);
        FRunClock.start();
        QObject::connect(&FTicker, &QTimer::timeout, [this] {
            const qint64 gap = FSinceTick.restart();
            if (gap > FLongestStallMs) {
                FLongestStallMs = gap;
                FLongestStallAtMs = FRunClock.elapsed();
            }
        });
        FTicker.start();

        FTyping.setInterval(kTypingEveryMs);
        QObject::connect(&FTyping, &QTimer::timeout, [this] { TypeSome(); });
        FTyping.start();
    }

    void TypeSome()
    {
        QString letters;
        for (int i = 0; i < 4; ++i)
            letters += QLatin1Char(TypedLetter(FTyped++));
        QTest::keyClicks(Controls(*FForm).memIn(), letters);
        // The input area would grow for the whole run; the user empties it now and then.
        if (Controls(*FForm).memIn()->document()->characterCount() > 4096)
            Controls(*FForm).memIn()->clear();
    }

    // Reading the panes makes them show at once everything they still hold (the slices
    // of a large burst included), and the check re-reads both panes whole: that time is
    // the check's own, not a stall of the window, so the stall clock starts again after.
    void CheckPanesNow()
    {
        std::string why;
        if (!PanesHoldTheNewestBytes(*FForm, FDevice->Seed(), FReceived, why) && FPaneTrouble.empty())
            FPaneTrouble = why + " (during the run)";
        ++FPaneChecks;
        FSinceTick.restart();
    }

    int Finish(std::size_t residentAfterWarmUp)
    {
        FTyping.stop();
        StopRepeat();
        const qint64 stall = FLongestStallMs;
        FTicker.stop();
        const std::size_t residentAtEnd = ProcessProbe::ResidentBytes();

        // Everything still on its way arrives, then both ends agree.
        FDevice->LimitTo(FDevice->Sent());
        auto settled = [this] {
            return Controls(*FForm).ComPort()->TransPending() == 0 && FReceived == FDevice->Sent()
                   && FSent.ListBytes() + FSent.Letters() == uint64_t(uint32_t(FForm->Counters().Transmitted()))
                   && RxPanelText() == ExpectedRxPanel();
        };
        QElapsedTimer wait;
        wait.start();
        while (!settled() && wait.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        FDevice->Stop();

        int failures = 0;
        const uint64_t tx = uint32_t(FForm->Counters().Transmitted());
        const uint64_t rx = FReceived;
        std::printf("soak: %d s, RX %llu bytes (%.2f MB/s), TX %llu bytes (%llu list sends, %llu typed keys)\n",
                    FOptions.Seconds, (unsigned long long)rx, double(rx) / 1e6 / FOptions.Seconds,
                    (unsigned long long)tx, (unsigned long long)(FSent.ListBytes() / kListLength),
                    (unsigned long long)FSent.Letters());

        Report("device got TX bytes", FSent.ListBytes() + FSent.Letters() == tx,
               std::to_string(FSent.ListBytes() + FSent.Letters()) + " of " + std::to_string(tx), failures);
        Report("list bytes whole cycles, in order",
               FSent.ListBytes() % kListLength == 0 && FSent.Misplaced() == 0
                   && FSent.ListChecksum() == ExpectedListChecksum(FSent.ListBytes()),
               std::to_string(FSent.Misplaced()) + " misplaced", failures);
        Report("typed letters exactly once, in order",
               FSent.Letters() == FTyped && FSent.LetterChecksum() == ExpectedLetterChecksum(FTyped),
               std::to_string(FSent.Letters()) + " of " + std::to_string(FTyped), failures);
        Report("window received every byte the device sent", rx == FDevice->Sent(),
               std::to_string(rx) + " of " + std::to_string(FDevice->Sent()), failures);
        Report("status bar RX is that count modulo 2^32", RxPanelText() == ExpectedRxPanel(),
               RxPanelText().toStdString() + " (expected " + ExpectedRxPanel().toStdString() + ")", failures);
        std::string why;
        const bool panes = PanesHoldTheNewestBytes(*FForm, FDevice->Seed(), rx, why) && FPaneTrouble.empty();
        Report("panes end with the newest bytes, in order", panes,
               panes ? std::to_string(FPaneChecks) + " checks" : (FPaneTrouble.empty() ? why : FPaneTrouble), failures);
        const double growth = residentAfterWarmUp ? double(residentAtEnd) / double(residentAfterWarmUp) - 1.0 : 0.0;
        const std::string memory = Mib(residentAfterWarmUp) + " -> " + Mib(residentAtEnd) + " ("
                                   + std::to_string(int(growth * 1000) / 10.0) + "%)";
        if (kUnderAddressSanitizer)
            Report("resident memory within 10% after warm-up", true,
                   "not judged under AddressSanitizer (its quarantine keeps freed memory): " + memory, failures);
        else
            Report("resident memory within 10% after warm-up", residentAfterWarmUp && growth <= 0.10, memory, failures);
        Report("longest user-interface stall", stall <= FOptions.MaxStallMs,
               std::to_string(stall) + " ms, ended " + std::to_string(FLongestStallAtMs / 1000.0) + " s into the run (limit "
                   + std::to_string(FOptions.MaxStallMs) + ")",
               failures);

        std::printf("%llu bursts; the slowest took %lld ms for %u bytes\n", (unsigned long long)FBursts,
                    (long long)FSlowestBurstMs, FSlowestBurstBytes);

        QTest::mouseClick(Controls(*FForm).tbtnDisconnect(), Qt::LeftButton);
        FForm.reset();
        return failures == 0 ? 0 : 1;
    }

    const Options FOptions;
    PtyDevice FPty{kPortNo};
    std::unique_ptr<TWirlexForm> FForm;
    std::unique_ptr<FloodingDevice> FDevice;
    SentStreamCheck FSent;
    QTimer FTicker;
    QTimer FTyping;
    QElapsedTimer FSinceTick;
    QElapsedTimer FRunClock;
    uint64_t FReceived = 0;  // every byte the window's receive handler took, never wrapped
    uint64_t FBursts = 0;
    qint64 FSlowestBurstMs = 0;
    uint32_t FSlowestBurstBytes = 0;
    qint64 FLongestStallMs = 0;
    qint64 FLongestStallAtMs = 0;
    uint64_t FTyped = 0;
    int FPaneChecks = 0;
    std::string FPaneTrouble;
};

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: soak [--seconds N] [--max-stall-ms N]\n");
        return 2;
    }
    UseTemporaryHome();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("Wirlexon"));
    // Nobody is there to close a message box: any box is a failure of the run.
    int messageBoxes = 0;
    MessageBoxHook = [&messageBoxes](const TMessageRecord& record) {
        std::fprintf(stderr, "message box: %s\n", record.Text.toUtf8().constData());
        ++messageBoxes;
    };
    const int result = Soak(options).Run();
    return result == 0 && messageBoxes == 0 ? 0 : 1;
}
