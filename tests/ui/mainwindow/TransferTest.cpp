// File transfer from the window, as the user starts it: the 転送 command and its items,
// the file dialogs, the transfer dialog, what the panes, the counters, the capture and
// the other ways of sending see meanwhile, and how each ending is told. The far side is
// lrzsz where a real peer matters, and the device played by the test where the test
// needs to say exactly what the other side does.
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "CaptureSupport.h"
#include "PaneMenuSupport.h"
#include "ConnectedWindowFixture.h"
#include "platform/CodePage932.h"
#include "support/FileContents.h"
#include "transfer/FarEnd.h"
#include "transfer/TransferFraming.h"
#include "ui/app/Dialogs.h"
#include "ui/dialogs/TransferDialog.h"
#include "ui/mainwindow/CaptureControl.h"
#include "ui/mainwindow/TransferControl.h"

using namespace std::chrono_literals;
using transfer::PadBlock;

namespace {

// Runs transfers through the window's own menu actions and compares what the far side, the files,
// the panes, the counters and the user's notices show afterwards. The fixture hooks answer the
// file dialogs, so triggering an action goes straight on to the transfer. The far side is then
// either an lrzsz program behind a relay or bytes the test writes to the device. The window works
// only while its event loop runs, so the tests wait through WaitUntil and not by blocking.
// Starting values of counters have to be read before the transfer starts.
constexpr char Can = 0x18;

// What the device has received once `count` bytes came, the window's event loop running
// meanwhile (the window answers only from there); fewer when the wait ran out.
QByteArray Await(PtyDevice& device, int count)
{
    // Reads in slices of 1 ms, because a long blocking read would stop the event loop that has to
    // produce the bytes. The result is not cut to `count`, so a caller comparing the whole array
    // also notices extra bytes that came with the last read.
    QByteArray got;
    WaitUntil([&] {
        got += device.ReceiveFor(1ms);
        return got.size() >= count;
    }, 30000);
    return got;
}

// Neighbouring stretches differ, so lost, repeated or swapped blocks show up in a comparison. The
// factor 7 gives 256 different values in a row, and i / 256 shifts each following run by one: byte
// 0 is 0, byte 1 is 7, and byte 256 is 1792 + 1, which masks to 1. The sequence repeats only after
// 65,536 bytes.
QByteArray Pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// lrzsz on a terminal of its own, joined to the device's side of the line by a relay, as
// the engine's own tests run it (see FarEnd.h for why).
class LrzszPeer {
public:
    LrzszPeer(int deviceFd, const QStringList& args, const QString& dir)
    {
        SetBlocking(FFar.Slave(), true);
        // On failure both pointers stay empty: Started() gives false, which the tests assert on,
        // Exited() gives true and ExitCode() gives -1.
        if (::pipe2(FPipe, O_CLOEXEC) != 0)
            return;
        // The relay is in place before the program starts, so the program's first bytes already
        // have a way to the device's side.
        FCable = std::make_unique<FlippingRelay>(deviceFd, FFar.Master(), FPipe[0], deviceFd, -1, true, FFar.Master());
        FProgram = std::make_unique<PeerProgram>(FFar.Slave(), FPipe[1], args, dir, dir + QStringLiteral("/peer.log"));
    }
    // The program goes first, then the relay, and the pipe is closed last, because both were
    // handed its descriptors. Closing earlier would leave them using a number the system may
    // already have given to another file.
    ~LrzszPeer()
    {
        FProgram.reset();
        FCable.reset();
        for (const int fd : FPipe)
            if (fd >= 0)
                ::close(fd);
    }
    bool Started() const { return FProgram && FProgram->Started(); }
    // Having no program counts as exited, so a wait for its end does not run to its limit.
    bool Exited() { return !FProgram || FProgram->Exited(); }
    int ExitCode() const { return FProgram ? FProgram->ExitCode() : -1; }

private:
    // Declared before the relay and the program, and so destroyed after them; both work on its
    // descriptors.
    PtyPair FFar;
    // -1 marks an end that was not opened, which the destructor skips.
    int FPipe[2] = {-1, -1};
    std::unique_ptr<FlippingRelay> FCable;
    std::unique_ptr<PeerProgram> FProgram;
};

class WindowTransfer : public ConnectedWindowTest {
protected:
    WindowTransfer() : ConnectedWindowTest({.show = true, .port = WindowPort::Connected}) {}

    void SetUp() override
    {
        ConnectedWindowTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        // The two hooks return different types but share one answer: this one gives the whole
        // list, the save hook its first entry. For an empty list, value(0) gives an empty string
        // where an index would be out of range.
        FileDialogHook = [this](QFileDialog& dialog) {
            AskedWith = dialog.objectName();
            return Answer;
        };
        SaveFileHook = [this](QFileDialog& dialog) {
            AskedWith = dialog.objectName();
            return Answer.value(0);
        };
    }

    void TearDown() override
    {
        // Both hooks capture this fixture, so they must not outlive it.
        FileDialogHook = nullptr;
        SaveFileHook = nullptr;
        ConnectedWindowTest::TearDown();
    }

    TTransferControl& Part() { return *FindControl<TTransferControl>(*form, "TransferControl"); }
    QToolButton* Command() { return FindControl<QToolButton>(*form, "tbtnTransfer"); }
    QString Path(const QString& name) { return Dir.filePath(name); }

    // Picks the item, answering its file dialog with `paths`.
    void Choose(TTransferKind kind, const QStringList& paths)
    {
        // Set before the trigger, since the action asks its file dialog, and so reads Answer
        // through the hook, before trigger() returns. Tests can therefore check Running() right
        // after this call.
        Answer = paths;
        Part().Command(kind)->trigger();
    }

    // Waits for the transfer to end; a wide bound, for a sanitizer build on a busy machine.
    bool Ended(std::chrono::milliseconds limit = 120s) { return WaitUntil([&] { return !Part().Running(); }, int(limit.count())); }

    QString Notice() { return FindControl<QLabel>(*form, "StatusNotice")->text(); }
    QByteArray TextPane() { return FindControl<TReceivePane>(*form, "Memo1")->Bytes(); }
    // The pane holds code page 932 bytes, so Japanese text is compared after decoding, while
    // checks for single protocol bytes use the raw TextPane().
    QString TextPaneText() { return CodePage932::ToUnicode(TextPane()); }
    QPushButton* SendAll() { return FindControl<QPushButton>(*form, "btnSendQueue"); }

    // Short block-protocol times, so that a silent or stalling peer ends within seconds.
    void ShortenTiming()
    {
        // Built from the struct's own defaults, so fields not set here do not keep what the part
        // held before. A test that wants to change a single time starts from Part().Timing()
        // instead.
        transfer::TransferTiming timing;
        timing.RetryMs = 400;
        timing.StartRetryMs = 300;
        timing.SilenceLimitMs = 2000;
        timing.PurgeQuietMs = 100;
        Part().SetTiming(timing);
    }

    // Removes itself and its contents when the fixture is destroyed, so no test sees another's
    // files.
    QTemporaryDir Dir;
    // What the next file dialog returns; an empty list stands for a cancelled dialog.
    QStringList Answer;
    QString AskedWith;
};

// ---- The command

TEST_F(WindowTransfer, CommandOffersTheFiveItemsOnlyWhileConnected)
{
    ASSERT_TRUE(Command()->isEnabled());
    const QStringList captions = [&] {
        QStringList texts;
        for (QAction* action : Command()->menu()->actions())
            texts << action->text();
        return texts;
    }();
    EXPECT_EQ(captions, QStringList({QStringLiteral("ファイル送信..."), QStringLiteral("XMODEM送信..."), QStringLiteral("XMODEM受信..."),
                                     QStringLiteral("YMODEM送信..."), QStringLiteral("YMODEM受信...")}));
    // The keyboard's way: Alt+T opens the menu (which runs until it is closed).
    bool menuShown = false;
    // Queued before the key press, because keyClick comes back only after the menu has closed. The
    // timer fires inside the menu's own loop and closes the menu whether or not it was seen, so a
    // failure ends in the check below and not in a hang.
    QTimer::singleShot(0, form.get(), [&] {
        menuShown = WaitUntil([&] { return Command()->menu()->isVisible(); }, 10000);
        Command()->menu()->close();
    });
    QTest::keyClick(form.get(), Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(menuShown);

    QTest::mouseClick(FindControl<QToolButton>(*form, "tbtnDisconnect"), Qt::LeftButton);
    EXPECT_FALSE(Command()->isEnabled());
    ClickConnect();
    EXPECT_TRUE(Command()->isEnabled());
}

TEST_F(WindowTransfer, EachItemOpensItsOwnKindOfFileDialogAndCancellingStartsNothing)
{
    struct Case {
        TTransferKind Kind;
        QFileDialog::AcceptMode Accept;
        QFileDialog::FileMode Mode;
    };
    const Case cases[] = {
        {TTransferKind::RawSend, QFileDialog::AcceptOpen, QFileDialog::ExistingFile},
        {TTransferKind::XmodemSend, QFileDialog::AcceptOpen, QFileDialog::ExistingFile},
        {TTransferKind::XmodemReceive, QFileDialog::AcceptSave, QFileDialog::AnyFile},
        {TTransferKind::YmodemSend, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles},
        {TTransferKind::YmodemReceive, QFileDialog::AcceptOpen, QFileDialog::Directory},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a dialog that did not open is told apart from one that opened in
        // the wrong mode.
        std::optional<std::pair<QFileDialog::AcceptMode, QFileDialog::FileMode>> seen;
        auto look = [&](QFileDialog& dialog) { seen = std::make_pair(dialog.acceptMode(), dialog.fileMode()); };
        // Both hooks are replaced, so the check works whichever one the item uses. Each notes the
        // dialog's modes and returns an empty answer, which is the cancel.
        FileDialogHook = [&](QFileDialog& dialog) { look(dialog); return QStringList(); };
        SaveFileHook = [&](QFileDialog& dialog) { look(dialog); return QString(); };
        Part().Command(c.Kind)->trigger();
        ASSERT_TRUE(seen) << int(c.Kind);
        EXPECT_EQ(seen->first, c.Accept) << int(c.Kind);
        EXPECT_EQ(seen->second, c.Mode) << int(c.Kind);
        EXPECT_FALSE(Part().Running());
        EXPECT_EQ(Part().Dialog(), nullptr);
    }
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

// ---- Against lrzsz

class WindowTransferWithLrzsz : public WindowTransfer {
protected:
    void SetUp() override
    {
        // The skip returns before the base SetUp, so no window is prepared. GoogleTest still calls
        // TearDown after a skipped SetUp, so TearDown must cope with that state.
        if (!HasLrzsz())
            GTEST_SKIP() << "lrzsz is not installed (scripts/install-deps.sh installs it)";
        WindowTransfer::SetUp();
        // The peer works in a directory of its own, so its files cannot be mistaken for the
        // window's.
        ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("peer"))));
    }
};

TEST_F(WindowTransferWithLrzsz, XmodemSendShowsProgressAndTellsWhatWent)
{
    // Not a multiple of 128: 23 blocks hold 2,944 bytes and the remaining 56 need a 24th. The peer
    // therefore stores 3,072 bytes, the last 72 of them padding, which is what PadBlock gives
    // below.
    const QByteArray data = Pattern(3000);
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("fw.bin")), data));
    // rx receives by XMODEM, and its -c asks for the 16-bit CRC, which is why the dialog is
    // expected to name that variant.
    LrzszPeer peer(device->MasterFd(), {QStringLiteral("rx"), QStringLiteral("-b"), QStringLiteral("-q"), QStringLiteral("-c"), QStringLiteral("got.bin")},
                   Path(QStringLiteral("peer")));
    ASSERT_TRUE(peer.Started());
    const int txBefore = form->Counters().Transmitted();

    Choose(TTransferKind::XmodemSend, {Path(QStringLiteral("fw.bin"))});
    ASSERT_TRUE(Part().Running());
    TTransferDialog* dialog = Part().Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("XMODEM送信"));
    EXPECT_EQ(dialog->lblFile->text(), QStringLiteral("fw.bin"));
    QString variantSeen;
    QString bytesSeen;
    ASSERT_TRUE(WaitUntil([&] {
        // The dialog goes away with the transfer, so it is looked up on each round and its texts
        // are copied; the last copies are what the checks below see.
        if (Part().Dialog()) {
            variantSeen = Part().Dialog()->lblProtocol->text();
            bytesSeen = Part().Dialog()->lblBytes->text();
        }
        return !Part().Running();
    }, 120000));
    // The window may finish before the peer has written its file out, so the file is read only
    // after the peer has exited.
    ASSERT_TRUE(WaitUntil([&] { return peer.Exited(); }, 30000));

    EXPECT_EQ(FileBytes(Path(QStringLiteral("peer/got.bin"))), PadBlock(data, 3072));
    EXPECT_EQ(variantSeen, QStringLiteral("XMODEM (CRC-16)"));
    // The last copy may have been taken before the final update, so another percentage is accepted
    // too. The total must be the file's 3,000 bytes and not the padded 3,072.
    EXPECT_TRUE(bytesSeen.endsWith(QStringLiteral(" / 3,000 (100%)")) || bytesSeen.contains(QStringLiteral(" / 3,000 ("))) << bytesSeen.toStdString();
    EXPECT_EQ(Part().Dialog(), nullptr) << "the dialog goes with the transfer";
    EXPECT_TRUE(RecordedMessageBoxes().empty()) << FirstMessageBoxText();
    EXPECT_EQ(Notice(), QStringLiteral("XMODEM送信: fw.bin を送信しました(3,000 バイト)"));
    // 24 blocks of 128 bytes, each with its 3-byte header and 2-byte CRC, then EOT.
    EXPECT_GE(form->Counters().Transmitted() - txBefore, 24 * (128 + 5) + 1);
    const QString pane = TextPaneText();
    EXPECT_TRUE(pane.contains(QStringLiteral("--- XMODEM送信を始めました: fw.bin ---"))) << pane.toStdString();
    EXPECT_TRUE(pane.contains(QStringLiteral("--- XMODEM送信を終えました ---"))) << pane.toStdString();
    // 'C' is the receiver's request for the CRC form. The two lines expected in the pane have no
    // capital C, so finding one would mean a protocol byte leaked.
    EXPECT_FALSE(pane.contains(QLatin1Char('C'))) << "the protocol's bytes do not reach the panes";
}

// Blocks come hundreds a second; the dialog shows them at a pace a person can read, so
// it is not laid out and repainted once per block.
TEST_F(WindowTransferWithLrzsz, DialogShowsTheProgressAtAReadablePaceNotPerBlock)
{
    // 65,536 bytes fill exactly 512 blocks, so there is no padding and the received file must
    // equal the data itself.
    const QByteArray data = Pattern(512 * 128);
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("fw.bin")), data));
    LrzszPeer peer(device->MasterFd(), {QStringLiteral("rx"), QStringLiteral("-b"), QStringLiteral("-q"), QStringLiteral("-c"), QStringLiteral("got.bin")},
                   Path(QStringLiteral("peer")));
    ASSERT_TRUE(peer.Started());
    QElapsedTimer clock;
    clock.start();
    Choose(TTransferKind::XmodemSend, {Path(QStringLiteral("fw.bin"))});
    int shown = 0;
    QString blocksSeen;
    ASSERT_TRUE(WaitUntil([&] {
        if (Part().Dialog()) {
            shown = Part().Dialog()->ProgressShown();
            blocksSeen = Part().Dialog()->lblBlocks->text();
        }
        return !Part().Running();
    }, 120000));
    // Taken before the wait for the peer, because that extra time would loosen the limit on
    // updates below.
    const qint64 elapsedMs = clock.elapsed();
    ASSERT_TRUE(WaitUntil([&] { return peer.Exited(); }, 30000));
    EXPECT_EQ(FileBytes(Path(QStringLiteral("peer/got.bin"))), data);
    EXPECT_EQ(blocksSeen, QStringLiteral("512")) << "the last block is shown at once";
    EXPECT_GE(shown, 1);
    // The limit grows with the time the run took, so a slow machine is allowed more updates: a run
    // of ten periods may show 13. One update per block would be 512.
    EXPECT_LE(shown, 3 + elapsedMs / TTransferControl::kProgressShowMs) << "512 blocks in " << elapsedMs << " ms";
}

TEST_F(WindowTransferWithLrzsz, YmodemReceiveKeepsAnExistingFileAndCapturesEveryByte)
{
    const QByteArray first = Pattern(1500);
    const QByteArray second = Pattern(10);
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("peer/a.bin")), first));
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("peer/b.txt")), second));
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("in"))));
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("in/b.txt")), "mine"));
    // A capture runs: it records what arrived for the transfer too.
    SaveFileHook = [this](QFileDialog&) { return Path(QStringLiteral("run.cap")); };
    ChooseFromPaneMenu(*form, FindControl<TReceivePane>(*form, "Memo1"), "popMenuCaptureStart");
    ASSERT_TRUE(FindControl<TCaptureControl>(*form, "CaptureControl")->IsCapturing());
    // Read after the capture has started and before the sender exists, so the counter's growth and
    // the capture cover the same bytes.
    const int rxBefore = form->Counters().Received();

    // sb sends both files in one YMODEM batch. b.txt is the one whose name is already taken in the
    // receiving directory.
    LrzszPeer peer(device->MasterFd(), {QStringLiteral("sb"), QStringLiteral("-b"), QStringLiteral("-q"), QStringLiteral("a.bin"), QStringLiteral("b.txt")},
                   Path(QStringLiteral("peer")));
    ASSERT_TRUE(peer.Started());
    Choose(TTransferKind::YmodemReceive, {Path(QStringLiteral("in"))});
    ASSERT_TRUE(Ended());
    ASSERT_TRUE(WaitUntil([&] { return peer.Exited(); }, 30000));

    EXPECT_TRUE(RecordedMessageBoxes().empty()) << FirstMessageBoxText();
    EXPECT_EQ(FileBytes(Path(QStringLiteral("in/a.bin"))), first);
    EXPECT_EQ(FileBytes(Path(QStringLiteral("in/b.txt"))), QByteArray("mine")) << "an existing file is never replaced";
    // The test does not fix the name given to the second file. It takes the two known names away
    // and requires exactly one to remain, which also shows that no partial file was left beside
    // it.
    QStringList names = QDir(Path(QStringLiteral("in"))).entryList(QDir::Files, QDir::Name);
    names.removeAll(QStringLiteral("a.bin"));
    names.removeAll(QStringLiteral("b.txt"));
    ASSERT_EQ(names.size(), 1) << names.join(' ').toStdString();
    EXPECT_FALSE(names[0].endsWith(QStringLiteral(".part")));
    EXPECT_EQ(FileBytes(Path(QStringLiteral("in/") + names[0])), second) << names[0].toStdString();
    EXPECT_TRUE(Notice().startsWith(QStringLiteral("YMODEM受信: a.bin, "))) << Notice().toStdString();

    // The capture is ended before its file is read, so that the file is complete when its size is
    // compared.
    form->StopCapture();
    const int arrived = form->Counters().Received() - rxBefore;
    // A floor and not an exact count: the first file's 1,500 bytes and two blocks of 128 make
    // 1,756, and block headers, checks and padding come on top.
    EXPECT_GT(arrived, 1500 + 2 * 128);
    EXPECT_EQ(CaptureBytes(Path(QStringLiteral("run.cap"))).size(), arrived) << "the capture holds every byte the transfer took";
}

TEST_F(WindowTransferWithLrzsz, RawSendWithPacingGoesOutUnchanged)
{
    // Mixes CRLF, a bare LF and binary bytes, so converting line ends or treating the data as text
    // would change what arrives.
    const QByteArray text = "line one\r\nline two\nthree\r\n" + Pattern(200);
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("plain.txt")), text));
    // Changed before the transfer starts, so the dialog can open with 5 in its delay field.
    ChangeSettingsOf(*form, [](TWindowSettings& s) { s.TransferLineDelayMs = 5; });
    Choose(TTransferKind::RawSend, {Path(QStringLiteral("plain.txt"))});
    ASSERT_NE(Part().Dialog(), nullptr);
    ASSERT_NE(Part().Dialog()->seLineDelay, nullptr);
    EXPECT_EQ(Part().Dialog()->seLineDelay->value(), 5);
    EXPECT_EQ(Part().Dialog()->chkOneK, nullptr) << "no blocks, no block option";
    EXPECT_EQ(Await(*device, int(text.size())), text);
    ASSERT_TRUE(Ended());
    EXPECT_TRUE(RecordedMessageBoxes().empty()) << FirstMessageBoxText();
    EXPECT_TRUE(Notice().contains(QStringLiteral("plain.txt"))) << Notice().toStdString();
}

// ---- Holding the other senders back, with the device played by the test

TEST_F(WindowTransfer, OtherSendingWaitsUntilTheTransferEndsAndArrivalsSkipThePanes)
{
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("x.bin")), Pattern(100)));
    Choose(TTransferKind::XmodemSend, {Path(QStringLiteral("x.bin"))});
    ASSERT_TRUE(Part().Running());
    EXPECT_FALSE(SendAll()->isEnabled());

    // Typed while the sender waits for its receiver: kept, not sent.
    QTest::keyClicks(FindControl<QPlainTextEdit>(*form, "memIn"), "abc");
    // Noise from the device goes to the transfer (which ignores it), not to the panes.
    const int rx = form->Counters().Received();
    ASSERT_TRUE(device->Send("zz"));
    // Waits until both bytes have been counted; without this the pane could look clean only
    // because nothing had arrived yet.
    ASSERT_TRUE(WaitUntil([&] { return form->Counters().Received() == rx + 2; }));
    // The pane may hold back what it has not shown yet, so it is flushed before the check that
    // "zz" is absent.
    FindControl<TReceivePane>(*form, "Memo1")->FlushPending();
    EXPECT_FALSE(TextPane().contains("zz"));

    QTest::mouseClick(Part().Dialog()->btnCancel, Qt::LeftButton);
    EXPECT_FALSE(Part().Running()) << "a cancel ends at once";
    const QByteArray cancel = transfer::TransferEngine::CancelSequence();
    // The whole array is compared, so this also fails if the typed text went out before the cancel
    // or in the middle of it.
    EXPECT_EQ(Await(*device, int(cancel.size()) + 3), cancel + "abc") << "the typed text follows the cancel, in order";
    EXPECT_TRUE(SendAll()->isEnabled());
    EXPECT_TRUE(RecordedMessageBoxes().empty()) << "the user's own cancel needs no box";
    EXPECT_EQ(Notice(), QStringLiteral("XMODEM送信を中止しました: キャンセルしました"));
    EXPECT_TRUE(Port().IsOpen());
    EXPECT_TRUE(TextPaneText().contains(QStringLiteral("--- XMODEM送信を中止しました ---")));
}

// ---- The end of a transfer, with the device played by the test

TEST_F(WindowTransfer, AReceiverThatLeavesWithoutAnsweringTheEndLeavesASuccessWithANote)
{
    // Keeps the current times and shortens only the wait for the answer to the end, which this
    // test lets run out.
    transfer::TransferTiming timing = Part().Timing();
    timing.EndAnswerWaitMs = 300;
    Part().SetTiming(timing);
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("x.bin")), Pattern(100)));
    Choose(TTransferKind::XmodemSend, {Path(QStringLiteral("x.bin"))});
    ASSERT_TRUE(Part().Running());
    // The test plays the receiver: 'C' asks for the first block, which comes as 3 + 128 + 2 = 133
    // bytes. 0x06 (ACK) accepts it, and as the file's 100 bytes fit in that one block, the sender
    // follows with 0x04 (EOT).
    ASSERT_TRUE(device->Send("C"));
    EXPECT_EQ(Await(*device, 3 + 128 + 2).size(), 3 + 128 + 2);
    ASSERT_TRUE(device->Send(QByteArray(1, 0x06)));
    EXPECT_EQ(Await(*device, 1), QByteArray(1, 0x04));
    // The receiver's answer to the EOT never comes.
    ASSERT_TRUE(Ended(30s));
    EXPECT_TRUE(RecordedMessageBoxes().empty()) << FirstMessageBoxText();
    // The notice gives the file's own 100 bytes, although the block on the line was filled up to
    // 128.
    EXPECT_EQ(Notice(), QStringLiteral("XMODEM送信: x.bin を送信しました(100 バイト) 相手は終了の確認を返しませんでした"));
    EXPECT_EQ(Part().Dialog(), nullptr);
}

TEST_F(WindowTransfer, AfterACancelTheFarSidesTailStaysOutOfThePaneAndItsPromptShows)
{
    // 1,000 bytes need eight blocks, so the transfer is still under way when it is cancelled after
    // the first.
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("x.bin")), Pattern(1000)));
    Choose(TTransferKind::XmodemSend, {Path(QStringLiteral("x.bin"))});
    ASSERT_TRUE(device->Send("C"));
    EXPECT_EQ(Await(*device, 3 + 128 + 2).size(), 3 + 128 + 2);
    QTest::mouseClick(Part().Dialog()->btnCancel, Qt::LeftButton);
    const QByteArray cancel = transfer::TransferEngine::CancelSequence();
    EXPECT_EQ(Await(*device, int(cancel.size())), cancel);
    // The far side lost that cancel with its input; it answers the block in flight.
    ASSERT_TRUE(device->Send(QByteArray(1, 0x06)));
    // The late ACK shows that the far side is still in the transfer, so the window must send the
    // whole cancel a second time.
    EXPECT_EQ(Await(*device, int(cancel.size())), cancel) << "told again";
    // Plays a far side that cancels in turn: ten CAN bytes, ten backspaces, then its prompt. Only
    // the last part is for the user to see.
    ASSERT_TRUE(device->Send(QByteArray(10, Can) + QByteArray(10, '\b') + "\r\nboot> "));
    ASSERT_TRUE(WaitUntil([&] {
        FindControl<TReceivePane>(*form, "Memo1")->FlushPending();
        return TextPane().endsWith("boot> ");
    }));
    // The prompt was sent last and is already in the pane, so the bytes before it have been dealt
    // with and cannot turn up later.
    EXPECT_FALSE(TextPane().contains(Can)) << TextPane().toHex().toStdString();
    EXPECT_FALSE(TextPane().contains('\b'));
    EXPECT_FALSE(TextPane().contains('\x06'));
}

// ---- Failures: one box with the cause and what to try

struct FailureCase {
    const char* name;
    TTransferKind kind;
    // What the device does once the transfer runs; empty: it stays silent.
    std::function<void(PtyDevice&)> peer;
    // A piece of the expected text in UTF-8; the box may say more around it.
    const char* cause;      // in the box's text
    bool partialKept;       // the box's detail names the partial file
};

class WindowTransferFailure : public WindowTransfer, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WindowTransferFailure, OneBoxGivesTheCauseAndWhatToTry)
{
    const FailureCase& c = GetParam();
    // Done before the transfer starts, so the silent case runs on the short times.
    ShortenTiming();
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("x.bin")), Pattern(300)));
    // A receive is given the name it should create and a send the file it should read. got.bin
    // does not exist beforehand, so finding it at the end would mean a failed receive had been put
    // under its final name.
    const QStringList paths = c.kind == TTransferKind::XmodemReceive ? QStringList{Path(QStringLiteral("got.bin"))}
                                                                     : QStringList{Path(QStringLiteral("x.bin"))};
    Choose(c.kind, paths);
    ASSERT_TRUE(Part().Running());
    if (c.peer)
        c.peer(*device);
    ASSERT_TRUE(Ended(60s));

    // Stops the test here when there is no box, since element 0 is read next.
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    const TMessageRecord& box = RecordedMessageBoxes()[0];
    EXPECT_EQ(box.Kind, TMessageKind::Error);
    EXPECT_EQ(box.Caption, QStringLiteral("エラー"));
    EXPECT_TRUE(box.Text.contains(QString::fromUtf8(c.cause))) << box.Text.toStdString();
    EXPECT_FALSE(box.Detail.isEmpty()) << "what to try";
    // Compared both ways: the partial file must be named when one was kept and must not be
    // mentioned otherwise.
    EXPECT_EQ(box.Detail.contains(QStringLiteral(".part")), c.partialKept) << box.Detail.toStdString();
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("got.bin")))) << "nothing under the final name";
    EXPECT_TRUE(Port().IsOpen());
    EXPECT_TRUE(SendAll()->isEnabled());
}

const FailureCase FailureCases[] = {
    {"SilentReceiver", TTransferKind::XmodemSend, {}, "応答がありませんでした", false},
    {"ReceiverCancels", TTransferKind::XmodemSend, [](PtyDevice& d) { d.Send(QByteArray("C") + Can + Can); }, "相手側が転送を中止しました", false},
    {"SenderCancelsAfterABlock", TTransferKind::XmodemReceive,
     [](PtyDevice& d) {
         // Each wait keeps the device in step with the receiver. Once the ACK for block 1 has
         // come, the two CAN bytes end a transfer that already holds 128 bytes, which is why this
         // case expects a partial file.
         Await(d, 1);  // the receiver's first 'C'
         d.Send(transfer::FrameBlock(1, Pattern(128), true));
         Await(d, 1);  // its ACK
         d.Send(QByteArray() + Can + Can);
     },
     "相手側が転送を中止しました", true},
};

INSTANTIATE_TEST_SUITE_P(Ways, WindowTransferFailure, ::testing::ValuesIn(FailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Ended by the port: no box, a notice, nothing claimed complete

enum class PortEnd { Disconnect, DeviceLost, Quit };

class WindowTransferEndedByThePort : public WindowTransfer, public ::testing::WithParamInterface<PortEnd> {};

TEST_P(WindowTransferEndedByThePort, EndsQuietlyAndReleasesTheOtherSenders)
{
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("x.bin")), Pattern(100)));
    // A receive with a silent sender stays running by itself until the port ends it.
    Choose(TTransferKind::XmodemReceive, {Path(QStringLiteral("got.bin"))});
    ASSERT_TRUE(Part().Running());
    switch (GetParam()) {
    case PortEnd::Disconnect:
        QTest::mouseClick(FindControl<QToolButton>(*form, "tbtnDisconnect"), Qt::LeftButton);
        EXPECT_FALSE(Part().Running());
        EXPECT_TRUE(Notice().contains(QStringLiteral("ポートを切断しました"))) << Notice().toStdString();
        break;
    case PortEnd::DeviceLost:
        // The window learns of the loss only through its event loop, so this case waits, while the
        // other two expect the transfer to be over when the call returns.
        device->CloseMaster();
        ASSERT_TRUE(WaitUntil([&] { return !Part().Running(); }));
        EXPECT_TRUE(Notice().contains(QStringLiteral("機器が外れました"))) << Notice().toStdString();
        break;
    case PortEnd::Quit:
        // Closing does not destroy the form, which the fixture holds, so its controls can still be
        // read below.
        form->close();
        EXPECT_FALSE(Part().Running());
        break;
    }
    EXPECT_TRUE(RecordedMessageBoxes().empty()) << FirstMessageBoxText();
    EXPECT_EQ(Part().Dialog(), nullptr);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("got.bin"))));
    // This looks at the menu item and not at the tool button, which is disabled after a
    // disconnect. The item must no longer be held back by the ended transfer.
    EXPECT_TRUE(Part().Command(TTransferKind::XmodemSend)->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(When, WindowTransferEndedByThePort,
                         ::testing::Values(PortEnd::Disconnect, PortEnd::DeviceLost, PortEnd::Quit),
                         [](const auto& info) {
                             switch (info.param) {
                             case PortEnd::Disconnect: return std::string("Disconnect");
                             case PortEnd::DeviceLost: return std::string("DeviceLost");
                             case PortEnd::Quit: return std::string("WindowClosed");
                             }
                             // Not reached for the three values above; it gives the function a
                             // result on the path after the switch.
                             return std::string();
                         });

// ---- Options

TEST_F(WindowTransfer, OneKChosenInTheDialogBeforeTheFirstBlockIsUsedAndKept)
{
    // Fills two blocks of 1,024 bytes, so the first one can go out at the large size.
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("x.bin")), Pattern(2048)));
    Choose(TTransferKind::XmodemSend, {Path(QStringLiteral("x.bin"))});
    TTransferDialog* dialog = Part().Dialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->chkOneK, nullptr);
    EXPECT_FALSE(dialog->chkOneK->isChecked());
    // Clicked before the device sends its 'C', while the sender is still waiting and no block has
    // been built.
    dialog->chkOneK->click();
    EXPECT_TRUE(form->Settings().TransferOneK) << "kept for the settings file";

    ASSERT_TRUE(device->Send("C"));
    // A 1K block is 1,029 bytes on the line. If the option had no effect, only 133 would come, as
    // the test acknowledges nothing, and the size check would fail once the wait ran out.
    const QByteArray block = Await(*device, 3 + 1024 + 2);
    ASSERT_EQ(block.size(), 3 + 1024 + 2);
    EXPECT_EQ(block[0], char(0x02)) << "a 1024-byte block (STX)";
    // With a block out, the option must lock. A closed dialog also ends the wait, so that the
    // check box is not looked up through a null pointer.
    ASSERT_TRUE(WaitUntil([&] { return !Part().Dialog() || !Part().Dialog()->chkOneK->isEnabled(); }));
    QTest::mouseClick(Part().Dialog()->btnCancel, Qt::LeftButton);
}

}  // namespace
