// How a transfer's end reaches the far side and the user: the cancel that 切断 and 終了
// send is on the line before the port closes, the TX count holds only what was written,
// and a failure says its own cause, replaces the notice of the transfer before, and the
// pane's lines follow one another without a gap. The device is played by the test.
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <thread>
#include <unistd.h>

#include "ConnectedWindowFixture.h"
#include "platform/CodePage932.h"
#include "support/FileContents.h"
#include "transfer/TransferEngine.h"
#include "transfer/TransferFraming.h"
#include "ui/app/Dialogs.h"
#include "ui/mainwindow/TransferControl.h"

using namespace std::chrono_literals;

namespace {

constexpr char Xon = 0x11;
constexpr char Xoff = 0x13;
constexpr int XmodemBlockSize = 3 + 128 + 2;

class WindowTransferEnd : public ConnectedWindowTest {
protected:
    WindowTransferEnd() : ConnectedWindowTest({.show = true, .port = WindowPort::Connected}) {}

    void SetUp() override
    {
        ConnectedWindowTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        FileDialogHook = [this](QFileDialog&) { return Answer; };
        SaveFileHook = [this](QFileDialog&) { return Answer.value(0); };
    }

    void TearDown() override
    {
        FileDialogHook = nullptr;
        SaveFileHook = nullptr;
        ConnectedWindowTest::TearDown();
    }

    TTransferControl& Part() { return *FindControl<TTransferControl>(*form, "TransferControl"); }
    QString Path(const QString& name) { return Dir.filePath(name); }
    void Choose(TTransferKind kind, const QStringList& paths)
    {
        Answer = paths;
        Part().Command(kind)->trigger();
    }
    bool Ended() { return WaitUntil([&] { return !Part().Running(); }, 60000); }
    QString Notice() { return FindControl<QLabel>(*form, "StatusNotice")->text(); }
    QString TextPaneText()
    {
        auto* pane = FindControl<TReceivePane>(*form, "Memo1");
        pane->FlushPending();
        return CodePage932::ToUnicode(pane->Bytes());
    }

    // What the port sends until `count` bytes came, the window's event loop running.
    QByteArray Await(int count)
    {
        QByteArray got;
        WaitUntil([&] {
            got += device->ReceiveFor(1ms);
            return got.size() >= count;
        }, 30000);
        return got;
    }

    // Holds the window's output as a device with a full buffer does (XON/XOFF flow
    // control, XOFF handled by the port's line discipline). The byte after the XOFF
    // shows, by arriving, that the XOFF before it has been taken.
    void HoldTheLine()
    {
        const int rx = form->Counters().Received();
        ASSERT_TRUE(device->Send(QByteArray() + Xoff + 'x'));
        ASSERT_TRUE(WaitUntil([&] { return form->Counters().Received() == rx + 1; }));
    }

    QTemporaryDir Dir;
    QStringList Answer;
};

// ---- The cancel on 切断 and 終了

struct CloseCase {
    const char* Name;
    const char* Button;  // tbtnDisconnect or tbtnQuit
    bool LineFreed;      // the device takes bytes again while the window closes
};

class TransferCancelOnClose : public WindowTransferEnd, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(TransferCancelOnClose, ReachesTheDeviceBeforeThePortClosesAndTxCountsOnlyWhatWasWritten)
{
    const CloseCase& c = GetParam();
    Port().SetFlowCtrl(cfcXonXoff);
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("x.bin")), QByteArray(1000, 'd')));
    const int txBefore = form->Counters().Transmitted();
    Choose(TTransferKind::XmodemSend, {Path(QStringLiteral("x.bin"))});
    ASSERT_TRUE(Part().Running());
    ASSERT_TRUE(device->Send("C"));
    QByteArray line = Await(XmodemBlockSize);
    ASSERT_EQ(line.size(), XmodemBlockSize);
    HoldTheLine();

    // The window is busy closing until it returns; the device lets its bytes through
    // again meanwhile, when the case says so. Nothing outside the window's thread shows
    // that it has begun to close, so the device gives it a moment of real time first.
    std::atomic<bool> clicked{false};
    std::thread freer;
    if (c.LineFreed) {
        const int master = device->MasterFd();
        freer = std::thread([&clicked, master] {
            while (!clicked.load())
                std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(300ms);
            const char on = Xon;
            EXPECT_EQ(::write(master, &on, 1), 1);
        });
    }
    QElapsedTimer took;
    took.start();
    clicked = true;
    QTest::mouseClick(FindControl<QToolButton>(*form, c.Button), Qt::LeftButton);
    const qint64 closingMs = took.elapsed();
    if (freer.joinable())
        freer.join();
    EXPECT_FALSE(Part().Running());
    EXPECT_FALSE(Port().IsOpen());

    line += device->ReceiveFor(500ms);
    const QByteArray cancel = transfer::TransferEngine::CancelSequence();
    if (c.LineFreed)
        EXPECT_TRUE(line.endsWith(cancel)) << "the device heard the cancel; it got " << line.size() - XmodemBlockSize
                                           << " bytes after the block";
    else
        EXPECT_EQ(line.size(), XmodemBlockSize) << "nothing could pass the held line";
    EXPECT_EQ(form->Counters().Transmitted() - txBefore, line.size()) << "TX counts what was written, no more";
    // Closing waits for the cancel, within its bound (a wide margin for a busy machine
    // on top of the closing sequence's own pauses).
    EXPECT_LT(closingMs, TTransferControl::kLeaveLimitMs + 5000);
    EXPECT_TRUE(RecordedMessageBoxes().empty()) << FirstMessageBoxText();
}

const CloseCase CloseCases[] = {
    {"Disconnect", "tbtnDisconnect", true},
    {"Quit", "tbtnQuit", true},
    {"DisconnectOnALineThatStaysHeld", "tbtnDisconnect", false},
};

INSTANTIATE_TEST_SUITE_P(When, TransferCancelOnClose, ::testing::ValuesIn(CloseCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- A failure told as it happened, after a transfer that went well

TEST_F(WindowTransferEnd, AFailureTellsItsOwnCauseReplacesTheLastNoticeAndThePaneLinesHaveNoGap)
{
    // A send that goes well leaves its notice and its two lines.
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("lines.txt")), "abc\r\n"));
    Choose(TTransferKind::RawSend, {Path(QStringLiteral("lines.txt"))});
    ASSERT_TRUE(Ended());
    ASSERT_EQ(Await(5), QByteArray("abc\r\n"));
    ASSERT_TRUE(Notice().contains(QStringLiteral("lines.txt"))) << Notice().toStdString();
    const QString pane = TextPaneText();
    EXPECT_TRUE(pane.startsWith(QStringLiteral("--- ファイル送信を始めました: lines.txt ---\r\n--- ファイル送信を終えました ---\r\n")))
        << pane.toStdString();

    // A receive whose sender stops after one block: the requests go unanswered long
    // before the silence limit, and the box says so, not that a minute passed.
    transfer::TransferTiming timing;
    timing.RetryMs = 100;
    timing.StartRetryMs = 100;
    timing.PurgeQuietMs = 50;
    timing.SilenceLimitMs = 60000;
    Part().SetTiming(timing);
    Choose(TTransferKind::XmodemReceive, {Path(QStringLiteral("got.bin"))});
    ASSERT_TRUE(Part().Running());
    ASSERT_EQ(Await(1), QByteArray("C"));
    ASSERT_TRUE(device->Send(transfer::FrameBlock(1, QByteArray(128, 'd'), true)));
    ASSERT_TRUE(Ended());

    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    const TMessageRecord& box = RecordedMessageBoxes()[0];
    EXPECT_EQ(box.Caption, QStringLiteral("エラー"));
    EXPECT_TRUE(box.Text.contains(QStringLiteral("%1回").arg(timing.MaxRetries))) << box.Text.toStdString();
    EXPECT_TRUE(box.Text.contains(QStringLiteral("応答がありませんでした"))) << box.Text.toStdString();
    EXPECT_FALSE(box.Text.contains(QStringLiteral("秒"))) << box.Text.toStdString();
    EXPECT_TRUE(Notice().startsWith(QStringLiteral("XMODEM受信に失敗しました"))) << Notice().toStdString();
    EXPECT_TRUE(TextPaneText().endsWith(QStringLiteral("---\r\n--- XMODEM受信を始めました: got.bin ---\r\n--- XMODEM受信は失敗しました ---\r\n")))
        << TextPaneText().toStdString();
}

}  // namespace
