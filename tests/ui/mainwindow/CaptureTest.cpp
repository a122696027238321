// Capturing every received byte from the pane menu: the file holds exactly what the
// device sent, whatever the panes show, across disconnect and connect and a device
// that went away; the index beside it adds up to the file; a disk that fills or a file
// that disappears stops the capture with one box while the window goes on receiving.
#include <sys/resource.h>
#include <unistd.h>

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
#include <cstdio>
#include <functional>

#include "CaptureSupport.h"
#include "ConnectedWindowFixture.h"
#include "FindControl.h"
#include "PaneMenuSupport.h"
#include "ui/widgets/CodePane.h"
#include "support/TestEnvironment.h"
#include "ui/capture/CaptureWriter.h"
#include "ui/mainwindow/CaptureControl.h"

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
        Memo1 = FindControl<TReceivePane>(*form, "Memo1");
        Memo2 = FindControl<TCodePane>(*form, "Memo2");
        StartItem = PaneMenuItem(*form, "popMenuCaptureStart");
        StopItem = PaneMenuItem(*form, "popMenuCaptureStop");
        StatusCapture = FindControl<QLabel>(*form, "StatusCapture");
    }

    void TearDown() override
    {
        SaveFileHook = nullptr;
        ConnectedWindowTest::TearDown();
    }

    void StartCaptureTo(const QString& path)
    {
        Answer = path;
        ChooseFromPaneMenu(*form, Memo1, StartItem);
    }

    void StopCaptureFromMenu() { ChooseFromPaneMenu(*form, Memo2, StopItem); }

    bool IsCapturing() { return FindControl<TCaptureControl>(*form, "CaptureControl")->IsCapturing(); }

    void ClickDisconnect() { QTest::mouseClick(FindControl<QToolButton>(*form, "tbtnDisconnect"), Qt::LeftButton); }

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

    TReceivePane* Memo1 = nullptr;
    TCodePane* Memo2 = nullptr;
    QAction* StartItem = nullptr;
    QAction* StopItem = nullptr;
    QLabel* StatusCapture = nullptr;
    QTemporaryDir Dir{TemporaryHome() + QStringLiteral("/capture-XXXXXX")};
    QString Answer;
    TDialogSeen LastDialog;
    QDateTime StartedAt;
    QRandomGenerator Random{14};
};

TEST_F(Capture, MenuOffersTheCommandThatAppliesAndThePanelShowsFileAndSize)
{
    const QList<QAction*> items = PaneMenuOf(*form)->actions();
    ASSERT_GE(items.size(), 3);
    EXPECT_TRUE(items[items.size() - 3]->isSeparator());
    EXPECT_EQ(items[items.size() - 2], StartItem);
    EXPECT_EQ(items.back(), StopItem);
    EXPECT_EQ(StartItem->text(), QStringLiteral("キャプチャ開始..."));
    EXPECT_EQ(StopItem->text(), QStringLiteral("キャプチャ停止"));
    EXPECT_TRUE(StartItem->isEnabled());
    EXPECT_FALSE(StopItem->isEnabled());
    EXPECT_FALSE(StatusCapture->isVisible());

    StartCaptureTo(QString());  // cancelled
    EXPECT_FALSE(IsCapturing());
    EXPECT_EQ(LastDialog.Filters, QStringLiteral("キャプチャ(*.bin)"));
    EXPECT_EQ(LastDialog.Suffix, "bin");
    EXPECT_TRUE(LastDialog.SaveMode);
    EXPECT_TRUE(LastDialog.ConfirmsOverwrite);

    const QString path = Dir.filePath(QStringLiteral("night.bin"));
    StartCaptureTo(path);
    ASSERT_TRUE(IsCapturing());
    EXPECT_FALSE(StartItem->isEnabled());
    EXPECT_TRUE(StopItem->isEnabled());
    EXPECT_TRUE(StatusCapture->isVisible());
    EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("night.bin.idx"))));

    Connect();
    Receive("12345");
    EXPECT_TRUE(WaitUntil([&] { return StatusCapture->text() == "Capture: night.bin 5 bytes"; }))
        << StatusCapture->text().toStdString();

    StopCaptureFromMenu();
    EXPECT_FALSE(IsCapturing());
    EXPECT_TRUE(StartItem->isEnabled());
    EXPECT_FALSE(StopItem->isEnabled());
    EXPECT_FALSE(StatusCapture->isVisible());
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
    FindControl<QCheckBox>(*form, "chbShowASCII")->setChecked(GetParam().ShowText);
    ChooseCodeMode(GetParam().CodeMode);
    Connect();
    Receive("before the capture");
    const QString path = Dir.filePath(QStringLiteral("random.bin"));
    StartCaptureTo(path);
    const QByteArray sent = ReceiveRandomBursts(25);
    StopCaptureFromMenu();
    ExpectCaptureIs(path, sent);
    // Bursts of up to 3000 bytes: no row joins them beyond 4 KiB.
    const std::vector<TCaptureIndexEntry> rows = CaptureEntries(path);
    EXPECT_FALSE(rows.empty());
    for (const TCaptureIndexEntry& row : rows)
        EXPECT_LE(row.Bytes, TCaptureIndexRows::kRowBytes) << "row at " << row.Offset;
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
    ClickDisconnect();
    EXPECT_TRUE(IsCapturing());
    // Written out on disconnect, without waiting for the capture to end.
    EXPECT_TRUE(FileReaches(path, sent.size()));
    EXPECT_TRUE(CaptureBytes(path) == sent);

    Connect();
    sent += ReceiveRandomBursts(5);
    EXPECT_TRUE(IsCapturing());
    StopCaptureFromMenu();
    ExpectCaptureIs(path, sent);
}

// When the device goes away, what was received before is in the file (the loss flushes
// the capture), and the capture goes on once the device is back.
TEST_F(Capture, KeepsEverythingWhenTheDeviceIsLostAndGoesOnWhenItIsBack)
{
    Connect();
    const QString path = Dir.filePath(QStringLiteral("lost.bin"));
    StartCaptureTo(path);
    QByteArray sent = ReceiveRandomBursts(8);
    device->CloseMaster();
    EXPECT_TRUE(FileReaches(path, sent.size()));
    EXPECT_TRUE(CaptureBytes(path) == sent);

    ClickDisconnect();
    ASSERT_TRUE(device->Reopen());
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

    EXPECT_FALSE(IsCapturing());
    EXPECT_TRUE(StartItem->isEnabled());
    EXPECT_FALSE(StopItem->isEnabled());
    EXPECT_FALSE(StatusCapture->isVisible());
    // Every byte up to the limit is there, in order, and the index says so.
    EXPECT_TRUE(CaptureBytes(path) == sent.left(kLimit));
    ExpectIndexDescribesFile(path, StartedAt, QDateTime::currentDateTime());
    // The window is live: it went on receiving and showing.
    EXPECT_EQ(form->Counters().Received(), int(sent.size()));
    EXPECT_TRUE(Memo1->Bytes().endsWith(sent.right(100)));
}

// The capture's file (or its index) stops being the one the capture writes: the
// capture stops with one box that says where the bytes are, and receiving goes on.
struct TFileGoneCase {
    const char* Name;
    std::function<bool(const QString& capturePath)> MakeItGone;
    bool CaptureLost;  // false: only the index went
    const char* Cause;
};

// Another file takes the name, as a program that saves by writing a new file and
// renaming it over the old one does.
bool ReplaceByRename(const QString& path)
{
    const QString fresh = path + QStringLiteral(".new");
    QFile file(fresh);
    return file.open(QIODevice::WriteOnly) && file.write("another file") == 12 && file.flush()
           && ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0;
}

const TFileGoneCase FileGoneCases[] = {
    {"Removed", [](const QString& path) { return QFile::remove(path); }, true, "削除"},
    {"ReplacedByAnotherFile", ReplaceByRename, true, "置き換え"},
    {"MovedAway", [](const QString& path) { return QFile::rename(path, path + QStringLiteral(".moved")); }, true, "移動"},
    {"IndexReplaced", [](const QString& path) { return ReplaceByRename(CaptureIndexPath(path)); }, false,
     "時刻インデックス"},
};

void PrintTo(const TFileGoneCase& c, std::ostream* os) { *os << c.Name; }

class CaptureFileGone : public Capture, public ::testing::WithParamInterface<TFileGoneCase> {};

TEST_P(CaptureFileGone, StopsTheCaptureWithOneBoxThatSaysWhereTheBytesAre)
{
    Connect();
    const QString path = Dir.filePath(QStringLiteral("gone.bin"));
    StartCaptureTo(path);
    ReceiveRandomBursts(3);
    ASSERT_TRUE(GetParam().MakeItGone(path));
    // The capture looks at its files when it syncs, at least once a second while data comes.
    ASSERT_TRUE(WaitUntil([&] {
        Receive("more");
        return !RecordedMessageBoxes().empty();
    }));
    Receive("still receiving");
    QCoreApplication::processEvents();
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    const QString text = RecordedMessageBoxes()[0].Text;
    EXPECT_TRUE(text.contains(path)) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(GetParam().Cause))) << text.toStdString();
    if (GetParam().CaptureLost) {
        EXPECT_FALSE(text.contains(QStringLiteral("ファイルに残っています"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("このファイル名のファイルにはありません"))) << text.toStdString();
    } else {
        EXPECT_TRUE(text.contains(QStringLiteral("ファイルに残っています"))) << text.toStdString();
    }
    EXPECT_FALSE(IsCapturing());
    EXPECT_TRUE(Memo1->Bytes().endsWith("still receiving"));
}

INSTANTIATE_TEST_SUITE_P(Ways, CaptureFileGone, ::testing::ValuesIn(FileGoneCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The file is replaced and the capture stopped at once, before a sync could look: the
// stop looks, and the user who stopped it learns that the bytes are not in that file.
TEST_F(Capture, FileReplacedJustBeforeTheStopIsToldByTheStop)
{
    Connect();
    const QString path = Dir.filePath(QStringLiteral("replaced.bin"));
    StartCaptureTo(path);
    ReceiveRandomBursts(3);
    ASSERT_TRUE(ReplaceByRename(path));
    StopCaptureFromMenu();
    QCoreApplication::processEvents();
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    const QString text = RecordedMessageBoxes()[0].Text;
    EXPECT_TRUE(text.contains(QStringLiteral("置き換え"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("このファイル名のファイルにはありません"))) << text.toStdString();
    EXPECT_FALSE(IsCapturing());
    EXPECT_TRUE(StartItem->isEnabled());
}

// Saving the data log by any name that leads to the running capture's file or its
// index would put the pane's text in place of the file the capture goes on writing
// into: it is refused with a box, and the capture keeps every byte. Once the capture
// has stopped, the name is free again.
TEST_F(Capture, DataLogIsNotSavedOverTheRunningCapture)
{
    Connect();
    const QString path = Dir.filePath(QStringLiteral("a.bin"));
    StartCaptureTo(path);
    QByteArray sent = ReceiveRandomBursts(2);
    ASSERT_TRUE(QDir().mkpath(Dir.filePath(QStringLiteral("sub"))));
    const QString symlink = Dir.filePath(QStringLiteral("symlink.log"));
    const QString hardLink = Dir.filePath(QStringLiteral("hardlink.log"));
    ASSERT_TRUE(QFile::link(path, symlink));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(hardLink).constData()), 0);
    const QString names[] = {path, Dir.filePath(QStringLiteral("sub/../a.bin")), symlink, hardLink, CaptureIndexPath(path)};
    for (const QString& name : names) {
        ClearMessageBoxes();
        Answer = name;
        ChooseFromPaneMenu(*form, Memo1, "popMenuSave");
        ASSERT_EQ(RecordedMessageBoxes().size(), 1u) << name.toStdString();
        EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Error);
        EXPECT_TRUE(RecordedMessageBoxes()[0].Text.contains(name)) << RecordedMessageBoxes()[0].Text.toStdString();
        EXPECT_TRUE(RecordedMessageBoxes()[0].Text.contains(QStringLiteral("キャプチャ")));
        EXPECT_TRUE(IsCapturing());
        sent += ReceiveRandomBursts(1);
    }

    ClearMessageBoxes();
    const QString other = Dir.filePath(QStringLiteral("other.log"));
    Answer = other;
    ChooseFromPaneMenu(*form, Memo1, "popMenuSave");
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    EXPECT_TRUE(CaptureBytes(other) == Memo1->Bytes());

    StopCaptureFromMenu();
    ExpectCaptureIs(path, sent);
    Answer = path;
    ChooseFromPaneMenu(*form, Memo1, "popMenuSave");
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    EXPECT_TRUE(CaptureBytes(path) == Memo1->Bytes());
}

// `run.bin` and then `run.cap`: the second capture leaves the first one's index alone.
TEST_F(Capture, CapturesThatShareABaseNameKeepIndexesOfTheirOwn)
{
    Connect();
    const QString first = Dir.filePath(QStringLiteral("run.bin"));
    const QString second = Dir.filePath(QStringLiteral("run.cap"));
    StartCaptureTo(first);
    const QByteArray sentFirst = ReceiveRandomBursts(3);
    StopCaptureFromMenu();
    StartCaptureTo(second);
    const QByteArray sentSecond = ReceiveRandomBursts(5);
    StopCaptureFromMenu();

    ExpectCaptureIs(first, sentFirst);
    ExpectCaptureIs(second, sentSecond);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).join(' ').toStdString(), "run.bin run.bin.idx run.cap run.cap.idx");
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(Capture, FileThatCannotBeCreatedIsReportedAndNothingRuns)
{
    const QString path = Dir.filePath(QStringLiteral("no/such/folder/x.bin"));
    StartCaptureTo(path);
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Critical);
    EXPECT_TRUE(RecordedMessageBoxes()[0].Text.contains(path));
    EXPECT_FALSE(IsCapturing());
    EXPECT_TRUE(StartItem->isEnabled());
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
