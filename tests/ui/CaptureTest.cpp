// Capturing every received byte from the pane menu: the file holds exactly what the
// device sent, whatever the panes show, across disconnect and connect and a device
// that went away; the index beside it adds up to the file; a disk that fills or a file
// that disappears stops the capture with one box while the window goes on receiving.
#include <sys/resource.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <csignal>
#include <functional>

#include "CaptureSupport.h"
#include "ConnectedWindowFixture.h"
#include "PaneMenuSupport.h"
#include "support/TestEnvironment.h"
#include "ui/CaptureWriter.h"

namespace {

class Capture : public ConnectedWindowTest {
protected:
    void SetUp() override
    {
        ConnectedWindowTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        SaveFileHook = [this](QFileDialog& dialog) {
            LastDialog = {dialog.objectName(), dialog.nameFilters().join('|'), dialog.defaultSuffix(),
                          dialog.acceptMode() == QFileDialog::AcceptSave,
                          !dialog.testOption(QFileDialog::DontConfirmOverwrite)};
            return Answer;
        };
        ShowForm();
        StartedAt = QDateTime::currentDateTime();
    }

    void TearDown() override
    {
        SaveFileHook = nullptr;
        ConnectedWindowTest::TearDown();
    }

    void StartCaptureTo(const QString& path)
    {
        Answer = path;
        ChooseFromPaneMenu(*form, form->Memo1, form->popMenuCaptureStart);
    }

    void StopCaptureFromMenu() { ChooseFromPaneMenu(*form, form->Memo2, form->popMenuCaptureStop); }

    // Random bursts, each received before the next is sent; returns what was sent.
    QByteArray ReceiveRandomBursts(int count, int maxSize = 3000)
    {
        QByteArray sent;
        for (int i = 0; i < count; ++i) {
            const QByteArray burst = RandomBurst(Random, maxSize);
            Receive(burst);
            sent += burst;
        }
        return sent;
    }

    bool FileReaches(const QString& path, qint64 size)
    {
        return WaitUntil([&] { return QFile(path).size() >= size; });
    }

    void ExpectCaptureIs(const QString& path, const QByteArray& sent)
    {
        EXPECT_EQ(QFile(path).size(), sent.size());
        EXPECT_TRUE(CaptureBytes(path) == sent) << "the capture differs from what the device sent";
        ExpectIndexDescribesFile(path, StartedAt, QDateTime::currentDateTime());
    }

    struct TDialogSeen {
        QString Name, Filters, Suffix;
        bool SaveMode = false, ConfirmsOverwrite = false;
    };

    QTemporaryDir Dir{TemporaryHome() + QStringLiteral("/capture-XXXXXX")};
    QString Answer;
    TDialogSeen LastDialog;
    QDateTime StartedAt;
    QRandomGenerator Random{14};
};

TEST_F(Capture, MenuOffersTheCommandThatAppliesAndThePanelShowsFileAndSize)
{
    const QList<QAction*> items = form->popMenu->actions();
    ASSERT_GE(items.size(), 3);
    EXPECT_TRUE(items[items.size() - 3]->isSeparator());
    EXPECT_EQ(items[items.size() - 2], form->popMenuCaptureStart);
    EXPECT_EQ(items.back(), form->popMenuCaptureStop);
    EXPECT_EQ(form->popMenuCaptureStart->text(), QStringLiteral("キャプチャ開始..."));
    EXPECT_EQ(form->popMenuCaptureStop->text(), QStringLiteral("キャプチャ停止"));
    EXPECT_TRUE(form->popMenuCaptureStart->isEnabled());
    EXPECT_FALSE(form->popMenuCaptureStop->isEnabled());
    EXPECT_FALSE(form->StatusCapture->isVisible());

    StartCaptureTo(QString());  // cancelled
    EXPECT_FALSE(form->IsCapturing());
    EXPECT_EQ(LastDialog.Filters, QStringLiteral("キャプチャ(*.bin)"));
    EXPECT_EQ(LastDialog.Suffix, "bin");
    EXPECT_TRUE(LastDialog.SaveMode);
    EXPECT_TRUE(LastDialog.ConfirmsOverwrite);

    const QString path = Dir.filePath(QStringLiteral("night.bin"));
    StartCaptureTo(path);
    ASSERT_TRUE(form->IsCapturing());
    EXPECT_FALSE(form->popMenuCaptureStart->isEnabled());
    EXPECT_TRUE(form->popMenuCaptureStop->isEnabled());
    EXPECT_TRUE(form->StatusCapture->isVisible());
    EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("night.idx"))));

    Connect();
    Receive("12345");
    EXPECT_TRUE(WaitUntil([&] { return form->StatusCapture->text() == "Capture: night.bin 5 bytes"; }))
        << form->StatusCapture->text().toStdString();

    StopCaptureFromMenu();
    EXPECT_FALSE(form->IsCapturing());
    EXPECT_TRUE(form->popMenuCaptureStart->isEnabled());
    EXPECT_FALSE(form->popMenuCaptureStop->isEnabled());
    EXPECT_FALSE(form->StatusCapture->isVisible());
    Receive("after");  // no longer captured
    ExpectCaptureIs(path, "12345");
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

struct TPaneSetting {
    const char* Name;
    bool ShowText;
    int CodeMode;  // 0 off, 2 HEX
};

class CaptureWhateverThePanesShow : public Capture, public ::testing::WithParamInterface<TPaneSetting> {};

TEST_P(CaptureWhateverThePanesShow, FileHoldsEveryRandomByteInOrder)
{
    form->chbShowASCII->setChecked(GetParam().ShowText);
    ChooseCodeMode(GetParam().CodeMode);
    Connect();
    Receive("before the capture");
    const QString path = Dir.filePath(QStringLiteral("random.bin"));
    StartCaptureTo(path);
    const QByteArray sent = ReceiveRandomBursts(25);
    StopCaptureFromMenu();
    ExpectCaptureIs(path, sent);
    EXPECT_GE(CaptureEntries(path).size(), 25u);
}

INSTANTIATE_TEST_SUITE_P(Panes, CaptureWhateverThePanesShow,
                         ::testing::Values(TPaneSetting{"TextShown", true, 0}, TPaneSetting{"NothingShown", false, 0},
                                           TPaneSetting{"TextAndHexCodes", true, 2}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Capture, GoesOnAcrossDisconnectAndConnect)
{
    Connect();
    const QString path = Dir.filePath(QStringLiteral("reconnect.bin"));
    StartCaptureTo(path);
    QByteArray sent = ReceiveRandomBursts(5);
    form->tbtnDisconnectClick(form->tbtnDisconnect);
    EXPECT_TRUE(form->IsCapturing());
    // Written out on disconnect, without waiting for the capture to end.
    EXPECT_TRUE(FileReaches(path, sent.size()));
    EXPECT_TRUE(CaptureBytes(path) == sent);

    Connect();
    sent += ReceiveRandomBursts(5);
    EXPECT_TRUE(form->IsCapturing());
    StopCaptureFromMenu();
    ExpectCaptureIs(path, sent);
}

// The window does not learn that the device went away; what it received before is in
// the file all the same, and the capture goes on once the device is back.
TEST_F(Capture, KeepsEverythingWhenTheDeviceIsLostAndGoesOnWhenItIsBack)
{
    Connect();
    const QString path = Dir.filePath(QStringLiteral("lost.bin"));
    StartCaptureTo(path);
    QByteArray sent = ReceiveRandomBursts(8);
    device.CloseMaster();
    EXPECT_TRUE(FileReaches(path, sent.size()));
    EXPECT_TRUE(CaptureBytes(path) == sent);

    form->tbtnDisconnectClick(form->tbtnDisconnect);
    ASSERT_TRUE(device.Reopen());
    Connect();
    sent += ReceiveRandomBursts(4);
    StopCaptureFromMenu();
    ExpectCaptureIs(path, sent);
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

// A file-size limit stands in for a full disk: writes beyond it fail with EFBIG (the
// signal that would end the process is ignored, as a full disk sends none).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &FSaved);
        FSavedSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = FSaved;
        small.rlim_cur = bytes;
        FSet = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FSavedSignal);
    }
    bool IsSet() const { return FSet; }

private:
    rlimit FSaved{};
    void (*FSavedSignal)(int) = nullptr;
    bool FSet = false;
};

TEST_F(Capture, DiskFillingUpStopsItWithOneBoxKeepsTheBytesAndReceivingGoesOn)
{
    constexpr int kLimit = 64 * 1024;
    Connect();
    const QString path = Dir.filePath(QStringLiteral("full.bin"));
    FileSizeLimit limit(kLimit);
    ASSERT_TRUE(limit.IsSet());
    StartCaptureTo(path);
    QByteArray sent = ReceiveRandomBursts(10, 4000);
    ASSERT_LT(sent.size(), kLimit);
    // These run past the limit, and more keep coming after the failure.
    for (int i = 0; i < 6; ++i)
        sent += ReceiveRandomBursts(1, 30000);
    ASSERT_TRUE(WaitUntil([&] { return !RecordedMessageBoxes().empty(); }));
    sent += ReceiveRandomBursts(3);
    QCoreApplication::processEvents();

    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    const TMessageRecord& box = RecordedMessageBoxes().front();
    EXPECT_EQ(box.Kind, TMessageKind::Error);
    EXPECT_EQ(box.Caption, QStringLiteral("エラー"));
    EXPECT_TRUE(box.Text.contains(path)) << box.Text.toStdString();
    EXPECT_TRUE(box.Text.contains(QStringLiteral("書き込みに失敗しました"))) << box.Text.toStdString();
    EXPECT_TRUE(box.Text.contains(QStringLiteral("%1 バイト").arg(kLimit))) << box.Text.toStdString();

    EXPECT_FALSE(form->IsCapturing());
    EXPECT_TRUE(form->popMenuCaptureStart->isEnabled());
    EXPECT_FALSE(form->popMenuCaptureStop->isEnabled());
    EXPECT_FALSE(form->StatusCapture->isVisible());
    // Every byte up to the limit is there, in order, and the index says so.
    EXPECT_TRUE(CaptureBytes(path) == sent.left(kLimit));
    ExpectIndexDescribesFile(path, StartedAt, QDateTime::currentDateTime());
    // The window is live: it went on receiving and showing.
    EXPECT_EQ(ReceiveTotal, int(sent.size()));
    EXPECT_TRUE(form->Memo1->Bytes().endsWith(sent.right(100)));
}

TEST_F(Capture, FileRemovedWhileCapturingStopsItWithOneBox)
{
    Connect();
    const QString path = Dir.filePath(QStringLiteral("gone.bin"));
    StartCaptureTo(path);
    ReceiveRandomBursts(3);
    ASSERT_TRUE(QFile::remove(path));
    // The capture looks at its file when it syncs, at least once a second while data comes.
    ASSERT_TRUE(WaitUntil([&] {
        Receive("more");
        return !RecordedMessageBoxes().empty();
    }));
    Receive("still receiving");
    QCoreApplication::processEvents();
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_TRUE(RecordedMessageBoxes()[0].Text.contains(path));
    EXPECT_TRUE(RecordedMessageBoxes()[0].Text.contains(QStringLiteral("削除")));
    EXPECT_FALSE(form->IsCapturing());
    EXPECT_TRUE(form->Memo1->Bytes().endsWith("still receiving"));
}

TEST_F(Capture, FileThatCannotBeCreatedIsReportedAndNothingRuns)
{
    const QString path = Dir.filePath(QStringLiteral("no/such/folder/x.bin"));
    StartCaptureTo(path);
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Critical);
    EXPECT_TRUE(RecordedMessageBoxes()[0].Text.contains(path));
    EXPECT_FALSE(form->IsCapturing());
    EXPECT_TRUE(form->popMenuCaptureStart->isEnabled());
}

}  // namespace

namespace {

// Closing the window (quit, or its close button) ends the capture with every byte
// that came before written.
TEST_F(Capture, ClosingTheWindowEndsItWithEverythingWritten)
{
    Connect();
    const QString path = Dir.filePath(QStringLiteral("closed.bin"));
    StartCaptureTo(path);
    const QByteArray sent = ReceiveRandomBursts(6);
    form->close();
    form.reset();
    ExpectCaptureIs(path, sent);
}

}  // namespace
