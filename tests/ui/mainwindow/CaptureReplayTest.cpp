// A capture played back by the virtual device (wirlex_vdevice --replay) reaches the
// program as the same bytes with the same timing: the program captures the replay and
// the two captures are compared, bytes and index times.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <cmath>

#include "CaptureSupport.h"
#include "ConnectedWindowFixture.h"
#include "FindControl.h"
#include "platform/SerialPorts.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"
#include "ui/mainwindow/CaptureControl.h"
#include "ui/widgets/ComComboBox.h"

namespace {

constexpr int kReplayPort = 77;

class CaptureReplay : public ConnectedWindowTest {
protected:
    void SetUp() override
    {
        ConnectedWindowTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        SaveFileHook = [this](QFileDialog&) { return Answer; };
        ShowForm();
    }

    void TearDown() override
    {
        if (Device.state() != QProcess::NotRunning) {
            Device.terminate();
            Device.waitForFinished(5000);
        }
        SaveFileHook = nullptr;
        ConnectedWindowTest::TearDown();
    }

    void StartCaptureTo(const QString& path)
    {
        Answer = path;
        Capture()->popMenuCaptureStartClick(nullptr);
        ASSERT_TRUE(Capture()->IsCapturing());
    }

    TCaptureControl* Capture() { return FindControl<TCaptureControl>(*form, "CaptureControl"); }
    QToolButton* Button(const char* name) { return FindControl<QToolButton>(*form, name); }

    // Picks COM<n> in the port box as the user does and connects; the port must open.
    void ConnectTo(int portNo)
    {
        auto* ports = FindControl<TComComboBox>(*form, "cbxPort");
        ports->SetPortNo(portNo);
        ASSERT_EQ(ports->PortNo(), portNo);
        ports->Change();
        QTest::mouseClick(Button("tbtnConnect"), Qt::LeftButton);
        ASSERT_TRUE(Button("tbtnDisconnect")->isEnabled()) << FirstMessageBoxText();
    }

    QTemporaryDir Dir{TemporaryHome() + QStringLiteral("/replay-XXXXXX")};
    QString Answer;
    QProcess Device;
};

// About 1.3 s of bursts, far enough apart that none runs into the next, and each more
// than 100 ms after the one before, so that each starts a row of the index of its own.
// Timing is held to a quarter of each burst's time from the first, but never tighter
// than 100 ms: each burst passes through four threads on each side, and on a busy
// machine under a sanitizer any of them may wait for a core, in the capture as in the
// replay. A replay that ignored the index (every burst at once) or played at another
// speed is still far outside.
TEST_F(CaptureReplay, ReplayGivesTheProgramTheSameBytesAndTiming)
{
    const int atMs[] = {0, 170, 340, 510, 700, 870, 1100, 1300};
    QRandomGenerator random(1414);
    Connect();
    const QString original = Dir.filePath(QStringLiteral("original.bin"));
    StartCaptureTo(original);
    QByteArray sent;
    std::vector<qint64> offsets;
    QElapsedTimer clock;
    clock.start();
    for (const int at : atMs) {
        WaitUntil([&] { return clock.elapsed() >= at; }, 5000);
        const QByteArray burst = RandomBurst(random, 2000);
        offsets.push_back(sent.size());
        Receive(burst);
        sent += burst;
    }
    Capture()->StopCapture();
    QTest::mouseClick(Button("tbtnDisconnect"), Qt::LeftButton);
    ASSERT_TRUE(CaptureBytes(original) == sent);

    Device.setProgram(QStringLiteral(WIRLEX_VDEVICE));
    Device.setArguments({QStringLiteral("--replay"), original, QStringLiteral("--port"), QString::number(kReplayPort),
                         QStringLiteral("--no-echo"), QStringLiteral("--quiet")});
    Device.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    EndWithThisProcess(Device);
    Device.start();
    ASSERT_TRUE(Device.waitForStarted(5000));
    const QString link = SerialPorts::DefaultPortsFolder() + QStringLiteral("/COM%1").arg(kReplayPort);
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(link) || Device.state() == QProcess::NotRunning; }));
    ASSERT_TRUE(QFileInfo::exists(link)) << "the virtual device did not come up";

    const QString replayed = Dir.filePath(QStringLiteral("replayed.bin"));
    StartCaptureTo(replayed);
    ConnectTo(kReplayPort);
    EXPECT_TRUE(WaitUntil([&] { return QFile(replayed).size() >= sent.size(); }, 15000));
    Capture()->StopCapture();
    QTest::mouseClick(Button("tbtnDisconnect"), Qt::LeftButton);

    EXPECT_TRUE(CaptureBytes(replayed) == sent) << "replayed " << QFile(replayed).size() << " of " << sent.size();
    const auto before = CaptureEntries(original);
    const auto after = CaptureEntries(replayed);
    const qint64 firstBefore = ElapsedUsAtOffset(before, 0);
    const qint64 firstAfter = ElapsedUsAtOffset(after, 0);
    for (size_t i = 1; i < offsets.size(); ++i) {
        const double wasMs = (ElapsedUsAtOffset(before, offsets[i]) - firstBefore) / 1000.0;
        const double isMs = (ElapsedUsAtOffset(after, offsets[i]) - firstAfter) / 1000.0;
        EXPECT_LE(std::abs(isMs - wasMs), std::max(0.25 * wasMs, 100.0))
            << "burst " << i << ": " << wasMs << " ms after the first in the capture, " << isMs << " in the replay";
    }
    const double spanWas = (ElapsedUsAtOffset(before, offsets.back()) - firstBefore) / 1000.0;
    const double spanIs = (ElapsedUsAtOffset(after, offsets.back()) - firstAfter) / 1000.0;
    EXPECT_LE(std::abs(spanIs - spanWas), 0.25 * spanWas) << spanWas << " ms in the capture, " << spanIs << " replayed";
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

}  // namespace
