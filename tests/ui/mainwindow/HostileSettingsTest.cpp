// Settings files the program did not write: values at the edges of their types, an
// enormous line, binary garbage. None may hang the window, divide by zero, allocate
// without bound or crash it; the window must still load, connect, receive, send,
// disconnect, save and load its own file again.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <random>

#include "WindowControls.h"
#include "ConfigDialogSupport.h"
#include "ConnectedWindowFixture.h"
#include "SettingsFiles.h"
#include "support/FloodingDevice.h"
#include "support/ProcessProbe.h"
#include "ui/dialogs/Config.h"
#include "ui/widgets/ReceivePane.h"
#include "ui/text/TermLook.h"
#include "support/Sanitizers.h"

using namespace std::chrono_literals;

namespace {

// A file may cost more to load than a plain one, but not without bound: an enormous
// line loaded in quadratic time costs many seconds of CPU. What a load costs is taken
// as the process's CPU time, which a busy machine does not inflate as it does elapsed
// time; the plain file is loaded in the same process just before, so a sanitizer slows
// both alike. The slack covers what one load may cost besides (a font found first).
constexpr qint64 kLoadTimesPlain = 30;
constexpr qint64 kLoadSlackMs = 1000;
// A port whose time-outs the file made endless must still close; only a hang takes this long.
constexpr qint64 kCloseLimitMs = 30000;
constexpr int kFloodMs = 2000;

struct HostileFile {
    const char* name;
    QByteArray serial;  // lines of [Serial], before the port and rate the test needs
    QByteArray form;    // lines of [Form]
    QByteArray raw;     // a file of its own instead of the two sections
    bool connects = true;
    bool flood = false;  // let a flooding device fill every buffer the file sized
};

void PrintTo(const HostileFile& file, std::ostream* out)
{
    *out << file.name;
}

QByteArray RandomBytes(std::size_t count)
{
    std::mt19937 random(20240601);
    QByteArray bytes(qsizetype(count), '\0');
    for (char& b : bytes)
        b = char(random() & 0xFF);
    return bytes;
}

QByteArray HugeLines()
{
    const QByteArray big(100 * 1024, 'A');
    return "[Serial]\r\nPort=9\r\nBaudrate=" + big + "\r\n" + big + "\r\n[" + big + "]\r\n[Form]\r\nFontName=" + big
           + "\r\nScrollBuffer=" + QByteArray(100 * 1024, '9') + "\r\n";
}

const HostileFile kFiles[] = {
    {"BufLenTransZero", "BufLenTrans=0\r\n", "", "", true, false},
    {"BufLenTransNegative", "BufLenTrans=-2048\r\n", "", "", true, false},
    {"BufLenRecvHuge", "BufLenRecv=2147483647\r\n", "", "", true, true},
    {"BufLenRecvNegative", "BufLenRecv=-1\r\n", "", "", true, true},
    {"TimeoutsMinusOne", "TimeoutRecv=-1\r\nTimeoutTrans=-1\r\n", "", "", true, false},
    {"ScrollBufferZero", "ShowCode=2\r\n", "ScrollBuffer=0\r\n", "", true, true},
    {"ScrollBufferNegative", "ShowCode=2\r\n", "ScrollBuffer=-2147483648\r\n", "", true, false},
    {"ScrollBufferHuge", "ShowCode=2\r\n", "ScrollBuffer=2147483647\r\n", "", true, false},
    {"WindowSizeZero", "", "Height=0\r\nWidth=0\r\n", "", true, false},
    {"WindowSizeNegative", "", "Height=-1\r\nWidth=-2147483648\r\n", "", true, false},
    {"WindowSizeHuge", "", "Height=2147483647\r\nWidth=2147483647\r\n", "", true, false},
    {"FontSizeHuge", "", "FontSize=2147483647\r\n", "", true, false},
    {"MarginsAndRepeatAtTheEdges", "",
     "LeftMargin=2147483647\r\nRightMargin=-2147483648\r\nTopMargin=2147483647\r\nBottomMargin=-2147483648\r\n"
     "RepeatInterval=-1\r\n",
     "", true, false},
    {"IndexesAtTheEdges", "Parity=2147483647\r\nBitLength=-1\r\nStopBits=2147483647\r\nFlowControl=-2147483648\r\n"
                          "ShowCode=-2\r\nTransMethod=-2147483648\r\n",
     "", "", true, false},
    // The component refuses these rates when it opens; nothing divides by zero.
    {"BaudrateOne", "Baudrate=1\r\n", "", "", false, false},
    // A pty takes any rate, this one too.
    {"BaudrateMostNegative", "Baudrate=-2147483648\r\n", "", "", true, false},
    {"HundredKilobyteLines", "", "", HugeLines(), true, false},
    {"BinaryFile", "", "", RandomBytes(64 * 1024), true, false},
};

class HostileSettings : public ConnectedWindowTest, public ::testing::WithParamInterface<HostileFile> {
protected:
    // The window is made once the file is written.
    HostileSettings() : ConnectedWindowTest({.windowInSetUp = false, .show = true}) {}

    void TearDown() override
    {
        ConnectedWindowTest::TearDown();
        RemoveIni();
    }

    void WriteFile(const HostileFile& file)
    {
        QDir().mkpath(ConfigFolder());
        QFile ini(IniPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (!file.raw.isEmpty())
            ini.write(file.raw);
        else
            ini.write("[Serial]\r\n" + file.serial + "Port=9\r\nBaudrate=115200\r\n[Form]\r\n" + file.form);
    }

    // Makes a window, which loads the settings file, and returns the CPU time that took
    // in milliseconds.
    qint64 TimedNewWindow()
    {
        const auto before = ProcessProbe::CpuTime();
        NewWindow();
        return std::chrono::duration_cast<std::chrono::milliseconds>(ProcessProbe::CpuTime() - before).count();
    }

    // What a window costs with a plain file (the port and the rate), made now in place
    // of the file on disk, which is then put back as it was.
    qint64 PlainLoadMs()
    {
        QFile ini(IniPath());
        if (!ini.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no settings file at " << IniPath().toStdString();
            return 0;
        }
        const QByteArray underTest = ini.readAll();
        ini.close();
        WriteFile({"Plain", "", "", "", true, false});
        const qint64 took = TimedNewWindow();
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate) || ini.write(underTest) != underTest.size())
            ADD_FAILURE() << "cannot put the settings file back";
        return took;
    }

    // Creating the window loads the file; it must not cost much more than a plain one.
    void LoadWindow()
    {
        const qint64 plain = PlainLoadMs();
        const qint64 took = TimedNewWindow();
        if (kTimeBoundsHold) {
            EXPECT_LE(took, kLoadTimesPlain * plain + kLoadSlackMs)
                << "loading the settings took " << took << " ms of CPU, a plain file " << plain << " ms";
        }
        EXPECT_GT(form->width(), 0);
        EXPECT_GT(form->height(), 0);
    }

    // The settings dialog shows the loaded values and is closed unchanged.
    void OpenAndCancelSettingsDialog()
    {
        TConfigForm* dialog = OpenConfigDialog(*form);
        QApplication::processEvents();
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    }

    // Both ways at once: a burst from the device, and a text sent on Enter.
    void ExchangeTraffic()
    {
        const QByteArray burst = StreamBytes(1, 0, 4096);
        const int receivedBefore = form->Counters().Received();
        ASSERT_TRUE(device->Send(burst));
        EXPECT_TRUE(WaitUntil([&] { return form->Counters().Received() - receivedBefore >= burst.size(); }, 20000))
            << "received " << form->Counters().Received() - receivedBefore;

        const QByteArray text(3000, 't');
        Controls(*form).rbSelEnter()->setChecked(true);
        Controls(*form).memIn()->setPlainText(QString::fromLatin1(text));
        Controls(*form).memIn()->moveCursor(QTextCursor::End);
        QTest::keyClick(Controls(*form).memIn(), Qt::Key_Return);
        EXPECT_EQ(device->Receive(std::size_t(text.size()), 20000ms), text);
    }

    // The device floods for a while; the window keeps up with no long stall, takes every
    // byte, and its memory stays within bounds whatever buffer sizes the file gave.
    void Flood()
    {
        const std::size_t residentBefore = ProcessProbe::ResidentBytes();
        std::size_t residentPeak = residentBefore;
        QElapsedTimer sinceTick;
        qint64 longestStall = 0;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestStall = std::max(longestStall, sinceTick.restart());
            residentPeak = std::max(residentPeak, ProcessProbe::ResidentBytes());
        });
        const int receivedBefore = form->Counters().Received();
        FloodingDevice flood(device->MasterFd(), 2);
        sinceTick.start();
        ticker.start();
        flood.Start();
        PauseFor(kFloodMs);  // the flood's length is the input: it runs that long
        flood.Stop();
        EXPECT_TRUE(WaitUntil([&] { return uint64_t(form->Counters().Received() - receivedBefore) == flood.Sent(); }, 60000))
            << "received " << form->Counters().Received() - receivedBefore << " of " << flood.Sent();
        ticker.stop();
        // Generous: sanitizer builds on a busy machine are slow; a queue that took
        // everything the device sent would stall the window far longer.
        EXPECT_LT(longestStall, 10000) << "the window stalled";
        EXPECT_LT(residentPeak - residentBefore, std::size_t(256) << 20) << "memory grew by "
                                                                         << ((residentPeak - residentBefore) >> 20)
                                                                         << " MiB";
    }
};

TEST_P(HostileSettings, WindowLoadsConnectsExchangesSavesAndLoadsAgain)
{
    const HostileFile& file = GetParam();
    WriteFile(file);
    ASSERT_NO_FATAL_FAILURE(LoadWindow());
    ASSERT_NO_FATAL_FAILURE(OpenAndCancelSettingsDialog());
    ClearMessageBoxes();

    ChoosePort();
    ClickConnect();
    ASSERT_EQ(Controls(*form).ComPort()->IsOpen(), file.connects) << FirstMessageBoxText();
    if (file.connects) {
        ASSERT_NO_FATAL_FAILURE(ExchangeTraffic());
        if (file.flood) {
            ASSERT_NO_FATAL_FAILURE(Flood());
        }
        QElapsedTimer closing;
        closing.start();
        QTest::mouseClick(Controls(*form).tbtnDisconnect(), Qt::LeftButton);
        EXPECT_FALSE(Controls(*form).ComPort()->IsOpen());
        EXPECT_LT(closing.elapsed(), kCloseLimitMs);
    } else {
        ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
        EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Critical);
    }
    ClearMessageBoxes();

    // The program's own file, written from these values, loads again.
    QTest::mouseClick(Controls(*form).tbtnQuit(), Qt::LeftButton);
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    form.reset();
    ASSERT_NO_FATAL_FAILURE(LoadWindow());
}

INSTANTIATE_TEST_SUITE_P(Files, HostileSettings, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<HostileFile>& info) { return std::string(info.param.name); });

// A colour that is no colour stops the load; the program still starts, shows the error
// and works with what was loaded before it.
TEST(HostileSettingsStart, ColourThatIsNoColourIsReportedAndTheWindowStillOpens)
{
    ClearMessageBoxes();
    WriteIni({"[Form]", "FontColor=red", "ScrollBuffer=77"});
    std::unique_ptr<TWirlexForm> form;
    try {
        form = std::make_unique<TWirlexForm>();
    } catch (const std::exception& error) {
        FAIL() << "the window could not be made: " << error.what();
    }
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Critical);
    EXPECT_EQ(RecordedMessageBoxes()[0].Text, QStringLiteral("'red' は整数ではありません."));
    form->show();
    EXPECT_TRUE(Controls(*form).tbtnConnect()->isEnabled());
    form.reset();
    RemoveIni();
    ClearMessageBoxes();
}

}  // namespace
