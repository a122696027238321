// Sending the list to a device (a pseudo-terminal linked as COM9): send individually,
// send all, the repeat cycles of both buttons, the board's reply wait, and sends that
// would overlap.
#include <QCheckBox>
#include <QLabel>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "WindowControls.h"
#include "ConnectedWindowFixture.h"
#include "FindControl.h"
#include "RepeatStateText.h"
#include "SendTestSupport.h"
#include "support/FileContents.h"
#include "support/PtyDevice.h"
#include "ui/widgets/ReceivePane.h"
#include "ui/mainwindow/RepeatSender.h"
#include "ui/mainwindow/SendTimer.h"
#include "ui/mainwindow/TransferControl.h"

using namespace std::chrono_literals;
using namespace SendGrid;

namespace {

const QByteArray ListBytes("\x41\x00\xff\x0a", 4);

class ListSending : public ConnectedWindowTestOn<SendWindowTest> {
protected:
    ListSending() : ConnectedWindowTestOn({.receiveTimeOutMs = 3000}) {}

    void AddListBytes()
    {
        for (char byte : ListBytes)
            AddCode(uint8_t(byte));
    }

    // Sends so far, from the transmit counter (every send is the whole list).
    int Sends() const { return form->Counters().Transmitted() / int(ListBytes.size()); }
    bool TimerOn() const { return Timer()->Enabled(); }
    // The flags as the buttons' Tags show them.
    int Latch() const { return Tag(SendAll()); }
    int Hold() const { return Tag(SendEach()); }

    TRepeatSender& Repeat() const { return *FindControl<TRepeatSender>(*form, "RepeatSender"); }
    QPushButton* SendEach() const { return FindControl<QPushButton>(*form, "btnSendSeq"); }
    QPushButton* SendAll() const { return FindControl<QPushButton>(*form, "btnSendQueue"); }
    QCheckBox* ReplyWait() const { return FindControl<QCheckBox>(*form, "chkConfirmVZL6"); }
    TSendTimer* Timer() const { return FindControl<TSendTimer>(*form, "tmSend"); }

    // Latches send-all for real: held past the first tick, then let go. The release's
    // click sends once more.
    void LatchSendAll()
    {
        QTest::mousePress(SendAll(), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return Repeat().State() == TRepeatState::Latched; }, 10000));
        QTest::mouseRelease(SendAll(), Qt::LeftButton);
        ASSERT_EQ(Latch(), 1);
        ASSERT_TRUE(SendAll()->isChecked());
    }
};

TEST_F(ListSending, ClicksSendTheListOnceByteByByteOrInOneWrite)
{
    Connect();
    AddListBytes();
    for (QPushButton* button : {SendEach(), SendAll()}) {
        SCOPED_TRACE(button->objectName().toStdString());
        const int before = form->Counters().Transmitted();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(device->Receive(ListBytes.size()), ListBytes);
        EXPECT_EQ(form->Counters().Transmitted(), before + ListBytes.size());
        EXPECT_EQ(form->StatusText(2), QStringLiteral("TX: %1").arg(form->Counters().Transmitted()));
        EXPECT_FALSE(TimerOn());
        EXPECT_EQ(Latch(), 0);
        EXPECT_EQ(Hold(), 0);
    }
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(ListSending, AnEmptyHexCellEndsTheBytesSent)
{
    Connect();
    AddListBytes();
    SetCell(Grid(), 2, HexRow, QString());
    Repeat().btnSendQueueClick(SendAll());
    Repeat().btnSendSeqClick(SendEach());
    EXPECT_EQ(device->Receive(4), ListBytes.left(2) + ListBytes.left(2));
    EXPECT_EQ(form->Counters().Transmitted(), 4);
}

TEST_F(ListSending, EmptyListWarnsOncePerPressAndSendsNothing)
{
    Connect();
    for (QPushButton* button : {SendEach(), SendAll()}) {
        SCOPED_TRACE(button->objectName().toStdString());
        ClearMessageBoxes();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
        EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Warning);
        EXPECT_EQ(RecordedMessageBoxes()[0].Caption, "警告");
        EXPECT_EQ(RecordedMessageBoxes()[0].Text, "リストが空です");
        EXPECT_FALSE(TimerOn());
    }
    // Send all at once on an empty list also ends a repeat.
    ClearMessageBoxes();
    Timer()->SetEnabled(true);
    Repeat().btnSendQueueClick(Timer());
    EXPECT_FALSE(TimerOn());
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Text, "リストが空です");
    EXPECT_EQ(form->Counters().Transmitted(), 0);
}

// The repeat cycles, driven through the press, tick and release handlers. A release is
// what the mouse does: the click, then the release handler.
enum class Step { Press, Tick, Release };
struct Expect {
    Step step;
    int sends;
    bool timerOn;
    int interval;
    int latch;
    bool drawnPushed;
    TRepeatState state;
};
struct Cycle {
    const char* name;
    bool sendAll;
    int setting;
    std::vector<Expect> steps;
};

void PrintTo(const Cycle& cycle, std::ostream* os) { *os << cycle.name; }

class RepeatCycles : public ListSending, public ::testing::WithParamInterface<Cycle> {};

TEST_P(RepeatCycles, FollowTheStateTable)
{
    Connect();
    AddListBytes();
    const Cycle& cycle = GetParam();
    IntervalBox()->setValue(cycle.setting);
    QPushButton* button = cycle.sendAll ? SendAll() : SendEach();
    int index = 0;
    for (const Expect& e : cycle.steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        switch (e.step) {
        case Step::Press:
            cycle.sendAll ? Repeat().btnSendQueueMouseDown(button) : Repeat().btnSendSeqMouseDown(button);
            break;
        case Step::Tick:
            Repeat().tmSendTimer(Timer());
            break;
        case Step::Release:
            if (cycle.sendAll) {
                Repeat().btnSendQueueClick(button);
                Repeat().btnSendQueueMouseUp(button);
            } else {
                Repeat().btnSendSeqClick(button);
                Repeat().btnSendSeqMouseUp(button);
            }
            break;
        }
        EXPECT_EQ(Sends(), e.sends);
        EXPECT_EQ(TimerOn(), e.timerOn);
        EXPECT_EQ(Timer()->Interval(), e.interval);
        EXPECT_EQ(Latch(), e.latch);
        EXPECT_EQ(SendAll()->isChecked(), e.drawnPushed);
        EXPECT_EQ(Repeat().State(), e.state);
        if (HasFailure())
            return;
    }
    EXPECT_EQ(device->Receive(Sends() * ListBytes.size()), ListBytes.repeated(Sends()));
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

using S = Step;
using R = TRepeatState;
INSTANTIATE_TEST_SUITE_P(
    BothButtons, RepeatCycles,
    ::testing::Values(
        Cycle{"SeqEvery200", false, 200,
              {{S::Press, 0, true, 400, 0, false, R::Held},
               {S::Tick, 1, true, 200, 0, false, R::Held},
               {S::Tick, 2, true, 200, 0, false, R::Held},
               {S::Release, 3, false, 200, 0, false, R::Idle},
               {S::Press, 3, true, 400, 0, false, R::Held},
               {S::Release, 4, false, 400, 0, false, R::Idle}}},
        Cycle{"SeqIntervalZero", false, 0,
              {{S::Press, 0, true, 400, 0, false, R::Held},
               {S::Tick, 1, false, 400, 0, false, R::Held},
               {S::Release, 2, false, 400, 0, false, R::Idle}}},
        Cycle{"AllEvery200", true, 200,
              {{S::Press, 0, true, 400, 0, false, R::Armed},
               {S::Release, 1, false, 400, 0, false, R::Idle},  // short click
               {S::Press, 1, true, 400, 0, false, R::Armed},
               {S::Tick, 2, true, 200, 1, false, R::Latched},      // held latched
               {S::Tick, 3, true, 200, 1, false, R::Latched},
               {S::Release, 4, true, 200, 1, true, R::Latched},    // latched, drawn pushed in
               {S::Tick, 5, true, 200, 1, true, R::Latched},
               {S::Tick, 6, true, 200, 1, true, R::Latched},
               {S::Press, 6, false, 200, 0, false, R::Idle},    // stopping
               {S::Release, 7, false, 200, 0, false, R::Idle}}},
        Cycle{"AllIntervalZero", true, 0,
              {{S::Press, 0, true, 400, 0, false, R::Armed},
               {S::Tick, 1, false, 400, 1, false, R::Latched},
               {S::Release, 2, false, 400, 1, true, R::Latched},   // latched although nothing repeats
               {S::Press, 2, false, 400, 0, false, R::Idle},
               {S::Release, 3, false, 400, 0, false, R::Idle}}}),
    [](const ::testing::TestParamInfo<Cycle>& info) { return info.param.name; });

TEST_F(ListSending, IntervalChangeTakesEffectAtOnceAndZeroHoldsTheRepeat)
{
    Connect();
    AddListBytes();
    IntervalBox()->setValue(200);
    Repeat().btnSendQueueMouseDown(SendAll());
    Repeat().tmSendTimer(Timer());
    EXPECT_TRUE(Timer()->isActive());
    IntervalBox()->setValue(0);
    EXPECT_TRUE(TimerOn());
    EXPECT_FALSE(Timer()->isActive()) << "on with interval 0 never fires";
    IntervalBox()->setValue(50);
    EXPECT_TRUE(Timer()->isActive());
    EXPECT_EQ(Timer()->interval(), 50);
}

TEST_F(ListSending, SyncCheckedSendAllNeitherStartsNorStopsARepeat)
{
    Connect();
    AddListBytes();
    IntervalBox()->setValue(50);
    ReplyWait()->setChecked(true);
    Repeat().btnSendQueueMouseDown(SendAll());
    EXPECT_FALSE(TimerOn());

    // A real latched repeat: held past the first tick, then let go.
    ReplyWait()->setChecked(false);
    QTest::mousePress(SendAll(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Latch() == 1; }, 10000));
    QTest::mouseRelease(SendAll(), Qt::LeftButton);
    ASSERT_TRUE(TimerOn());
    ASSERT_TRUE(SendAll()->isChecked());

    // Pressed again with the box checked, it keeps running, still latched.
    ReplyWait()->setChecked(true);
    QTest::mousePress(SendAll(), Qt::LeftButton);
    EXPECT_EQ(Latch(), 1);
    EXPECT_TRUE(TimerOn());
    // Let go with the box cleared (a checked box would wait for a board that is not
    // there), and end whatever runs by disconnecting.
    ReplyWait()->setChecked(false);
    QTest::mouseRelease(SendAll(), Qt::LeftButton);
    QTest::mouseClick(FindControl<QToolButton>(*form, "tbtnDisconnect"), Qt::LeftButton);
    EXPECT_FALSE(TimerOn());
}

TEST_F(ListSending, HoldingTheButtonsRepeatsInRealTime)
{
    Connect();
    AddListBytes();
    IntervalBox()->setValue(50);

    // Individual send: held, repeating; the release sends once more and stops.
    QTest::mousePress(SendEach(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Sends() >= 3; }, 10000));
    QTest::mouseRelease(SendEach(), Qt::LeftButton);
    EXPECT_FALSE(TimerOn());
    const int afterSeq = Sends();
    PauseFor(300);  // six intervals in which no send may come
    EXPECT_EQ(Sends(), afterSeq);

    // Send all: held past the first tick it latches, keeps going after the release and
    // shows pushed in; the next click stops it.
    QTest::mousePress(SendAll(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Latch() == 1; }, 10000));
    QTest::mouseRelease(SendAll(), Qt::LeftButton);
    EXPECT_TRUE(SendAll()->isChecked());
    const int released = Sends();
    ASSERT_TRUE(WaitUntil([&] { return Sends() >= released + 3; }, 10000));
    EXPECT_TRUE(SendAll()->isChecked());
    QTest::mouseClick(SendAll(), Qt::LeftButton);
    EXPECT_EQ(Latch(), 0);
    EXPECT_FALSE(TimerOn());
    EXPECT_FALSE(SendAll()->isChecked());
    const int stopped = Sends();
    PauseFor(300);  // six intervals in which no send may come
    EXPECT_EQ(Sends(), stopped);
    EXPECT_EQ(device->Receive(stopped * ListBytes.size(), 10s), ListBytes.repeated(stopped));
}

TEST_F(ListSending, KeyboardActivationSendsOnceAndStartsNoRepeat)
{
    Connect();
    AddListBytes();
    for (QPushButton* button : {SendEach(), SendAll()}) {
        SCOPED_TRACE(button->objectName().toStdString());
        const int before = Sends();
        Focus(button);
        Key(Qt::Key_Space);
        EXPECT_EQ(Sends(), before + 1);
        EXPECT_FALSE(TimerOn());
        EXPECT_EQ(Latch(), 0);
        EXPECT_EQ(Hold(), 0);
    }
}

// Plays the board: answers `reply` to each carriage return it receives; keeps what it
// received.
class Board : public QObject {
public:
    Board(PtyDevice& device, QByteArray reply) : FDevice(device), FReply(std::move(reply))
    {
        connect(&FPoll, &QTimer::timeout, this, [this] {
            const QByteArray got = FDevice.ReadAvailable();
            Received += got;
            if (!FReply.isEmpty())
                for (int i = 0; i < got.count('\r'); ++i)
                    FDevice.Send(FReply);
        });
        FPoll.start(5);
    }
    QByteArray Received;

private:
    PtyDevice& FDevice;
    QByteArray FReply;
    QTimer FPoll;
};

TEST_F(ListSending, ReplyWaitSendsACarriageReturnAndTakesTheAnswer)
{
    Connect();
    AddListBytes();
    ReplyWait()->setChecked(true);
    Board board(*device, "K");
    Repeat().btnSendQueueClick(SendAll());
    Repeat().btnSendSeqClick(SendEach());
    const QByteArray expected = "\r" + ListBytes + "\r" + ListBytes;
    ASSERT_TRUE(WaitUntil([&] { return board.Received.size() >= expected.size(); }));
    EXPECT_EQ(board.Received, expected);
    EXPECT_EQ(form->Counters().Transmitted(), 2 * ListBytes.size()) << "the carriage returns are not counted";
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    // The answers were taken by the wait: they do not reach the display.
    PauseFor(200);  // time for an answer that wrongly went on to reach the display
    EXPECT_EQ(form->Counters().Received(), 0);
    EXPECT_FALSE(FindControl<TReceivePane>(*form, "Memo1")->toPlainText().contains('K'));
}

// The reply wait runs the event loop, so 転送 can be picked meanwhile: the wait would take
// the transfer's first byte and the list would go out into the transfer's bytes.
TEST_F(ListSending, NoTransferStartsWhileTheListWaitsForTheBoardsReply)
{
    Connect();
    AddListBytes();
    ReplyWait()->setChecked(true);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.txt"));
    ASSERT_TRUE(WriteFile(file, "FILE"));
    TTransferControl& transfer = *FindControl<TTransferControl>(*form, "TransferControl");
    Board board(*device, QByteArray());
    bool startedDuringWait = true;
    QTimer::singleShot(0, form.get(), [&] {
        startedDuringWait = transfer.Start(TTransferKind::RawSend, {file});
        device->Send("K");  // the board answers only now
    });
    Repeat().btnSendQueueClick(SendAll());

    EXPECT_FALSE(startedDuringWait);
    EXPECT_FALSE(transfer.Running());
    EXPECT_EQ(FindControl<QLabel>(*form, "StatusNotice")->text(),
              QStringLiteral("送信中です。送信が終わってから転送を始めてください。"));
    // Once the send has ended, the transfer starts and follows the list.
    ASSERT_TRUE(transfer.Start(TTransferKind::RawSend, {file}));
    const QByteArray expected = "\r" + ListBytes + "FILE";
    ASSERT_TRUE(WaitUntil([&] { return board.Received.size() >= expected.size(); }));
    EXPECT_EQ(board.Received, expected);
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(ListSending, SilentBoardShowsTheErrorAndSendsNothing)
{
    Connect(300);
    AddListBytes();
    ReplyWait()->setChecked(true);
    Board board(*device, QByteArray());
    for (QPushButton* button : {SendEach(), SendAll()}) {
        SCOPED_TRACE(button->objectName().toStdString());
        ClearMessageBoxes();
        QElapsedTimer waited;
        waited.start();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_GE(waited.elapsed(), 250);
        ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
        EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Error);
        EXPECT_EQ(RecordedMessageBoxes()[0].Caption, "エラー");
        EXPECT_EQ(RecordedMessageBoxes()[0].Text, "VZL-6から返事がありませんでした。");
    }
    WaitUntil([&] { return board.Received.size() >= 2; }, 2000);
    EXPECT_EQ(board.Received, "\r\r");
    EXPECT_EQ(form->Counters().Transmitted(), 0);
    EXPECT_FALSE(TimerOn());
}

// Ticks and clicks that come while a send waits for the board are dropped: one
// carriage return goes out, one error box shows. The repeat is latched for real, so a
// tick that got through would send all at once.
TEST_F(ListSending, SendsArrivingDuringAReplyWaitAreDropped)
{
    Connect(300);
    AddListBytes();
    IntervalBox()->setValue(60000);  // no tick of its own while the test's send runs
    LatchSendAll();
    ASSERT_EQ(device->Receive(2 * ListBytes.size()), ListBytes.repeated(2)) << "the latching tick and the release";
    const int sentBefore = form->Counters().Transmitted();
    ReplyWait()->setChecked(true);
    Board board(*device, QByteArray());
    int attempts = 0;
    QTimer meddler;
    QObject::connect(&meddler, &QTimer::timeout, [&] {
        ++attempts;
        Repeat().tmSendTimer(Timer());
        Repeat().btnSendQueueClick(SendAll());
        Repeat().btnSendSeqClick(SendEach());
    });
    meddler.start(20);
    Repeat().btnSendQueueClick(SendAll());
    meddler.stop();
    EXPECT_GE(attempts, 3);
    EXPECT_EQ(RecordedMessageBoxes().size(), 1u);
    WaitUntil([&] { return !board.Received.isEmpty(); }, 2000);
    PauseFor(100);  // time for a byte that should not have been sent to arrive
    EXPECT_EQ(board.Received, "\r");
    EXPECT_EQ(form->Counters().Transmitted(), sentBefore);
    EXPECT_EQ(Repeat().State(), TRepeatState::Latched);
}

// A box shown outside a send (the empty-list warning of a press) runs the event loop
// too: a latched tick inside it that asks for the same warning is dropped, not stacked.
TEST_F(ListSending, AWarningAskedForWhileOneIsOpenIsDropped)
{
    Connect();
    AddListBytes();
    IntervalBox()->setValue(60000);  // no tick of its own while the test runs
    LatchSendAll();
    ASSERT_TRUE(TimerOn());
    QTest::mouseClick(FindControl<QPushButton>(*form, "btnDelAllQueue"), Qt::LeftButton);
    ASSERT_EQ(Length(), 0);
    int ticksInsideTheBox = 0;
    MessageBoxHook = [&](const TMessageRecord& record) {
        RecordedMessageBoxes().push_back(record);
        if (RecordedMessageBoxes().size() == 1) {
            ++ticksInsideTheBox;
            Repeat().tmSendTimer(Timer());
        }
    };
    Repeat().btnSendSeqMouseDown(SendEach());
    RecordMessageBoxes();
    EXPECT_EQ(ticksInsideTheBox, 1);
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Text, "リストが空です");
    EXPECT_FALSE(TimerOn()) << "the tick's empty send still ends the repeat";

    // Once the box is closed, the next warning shows again.
    Repeat().btnSendSeqMouseDown(SendEach());
    EXPECT_EQ(RecordedMessageBoxes().size(), 2u);
}

TEST_F(ListSending, DisconnectingStopsALatchedRepeat)
{
    Connect();
    AddListBytes();
    IntervalBox()->setValue(200);
    Repeat().btnSendQueueMouseDown(SendAll());
    Repeat().tmSendTimer(Timer());
    Repeat().btnSendQueueClick(SendAll());
    Repeat().btnSendQueueMouseUp(SendAll());
    ASSERT_EQ(Latch(), 1);
    ASSERT_TRUE(SendAll()->isChecked());
    const int sent = form->Counters().Transmitted();

    QTest::mouseClick(FindControl<QToolButton>(*form, "tbtnDisconnect"), Qt::LeftButton);
    ASSERT_FALSE(Controls(*form).ComPort()->IsOpen());
    EXPECT_FALSE(TimerOn());
    EXPECT_EQ(Latch(), 0);
    EXPECT_FALSE(SendAll()->isChecked());
    EXPECT_EQ(form->Counters().Transmitted(), sent);
}

// However the port closed, the next tick ends the repeat instead of counting sends
// that never happen.
TEST_F(ListSending, ATickOnAClosedPortEndsTheRepeatAndCountsNothing)
{
    Connect();
    AddListBytes();
    IntervalBox()->setValue(200);
    Repeat().btnSendQueueMouseDown(SendAll());
    Repeat().tmSendTimer(Timer());
    Repeat().btnSendQueueMouseUp(SendAll());
    const int sent = form->Counters().Transmitted();
    Controls(*form).ComPort()->Close();
    Repeat().tmSendTimer(Timer());
    EXPECT_EQ(form->Counters().Transmitted(), sent);
    EXPECT_FALSE(TimerOn());
    EXPECT_EQ(Latch(), 0);
    EXPECT_FALSE(SendAll()->isChecked());
    // A send on the closed port counts only what the port accepted: nothing.
    Repeat().btnSendQueueClick(SendAll());
    Repeat().btnSendSeqClick(SendEach());
    EXPECT_EQ(form->Counters().Transmitted(), sent);
}

// The device goes away while the list repeats (or while nothing repeats): a running
// repeat ends and the status bar says why, with auto-reconnect off or on; a device
// that comes back is not sent to unasked.
struct LossCase {
    const char* name;
    bool repeating;
    bool autoReconnect;
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class RepeatAtDeviceLoss : public ListSending, public ::testing::WithParamInterface<LossCase> {
protected:
    void TearDown() override
    {
        ListSending::TearDown();
    }
};

TEST_P(RepeatAtDeviceLoss, EndsTheRepeatAndSaysSo)
{
    const LossCase& c = GetParam();
    ChangeSettings([&c](TWindowSettings& s) { s.AutoReconnect = c.autoReconnect; });
    Connect();
    AddListBytes();
    if (c.repeating) {
        IntervalBox()->setValue(100);
        Repeat().btnSendQueueMouseDown(SendAll());
        Repeat().tmSendTimer(Timer());
        Repeat().btnSendQueueClick(SendAll());
        Repeat().btnSendQueueMouseUp(SendAll());
        ASSERT_EQ(Latch(), 1);
        ASSERT_TRUE(TimerOn());
    }
    device->CloseMaster();
    const QString portState = c.autoReconnect ? "Waiting for COM9 to come back..." : "The device of COM9 is gone.";
    ASSERT_TRUE(WaitUntil([&] { return form->StatusText(0) == portState; }));

    EXPECT_FALSE(TimerOn());
    EXPECT_EQ(Latch(), 0);
    EXPECT_FALSE(SendAll()->isChecked());
    ASSERT_NE(FindControl<QLabel>(*form, "StatusNotice"), nullptr);
    EXPECT_EQ(FindControl<QLabel>(*form, "StatusNotice")->text(),
              c.repeating ? QStringLiteral("The repeat stopped: the device of COM9 is gone.") : QString());
    EXPECT_TRUE(RecordedMessageBoxes().empty());

    if (c.autoReconnect) {
        ASSERT_TRUE(device->Reopen());
        ASSERT_TRUE(WaitUntil([&] { return Controls(*form).ComPort()->IsOpen(); }));
        EXPECT_FALSE(TimerOn()) << "the repeat resumed by itself";
        EXPECT_EQ(Latch(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    WithAutoReconnect, RepeatAtDeviceLoss,
    ::testing::Values(LossCase{"RepeatingOff", true, false}, LossCase{"RepeatingOn", true, true},
                      LossCase{"IdleOff", false, false}, LossCase{"IdleOn", false, true}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

// A send that raises (a HEX cell that is no number) ends the repeat: one error box,
// nothing sent, the timer off, both flags clear and the button drawn normally, also
// when the box stays open past the ticks a running timer would bring. Driven with the
// mouse on the real timer; the box is held open as long as a user would.
enum class Failing { SeqHeld, SeqClicked, AllHeld, AllClicked, AllLatched };
struct FailingRepeatCase {
    const char* name;
    Failing how;
};

void PrintTo(const FailingRepeatCase& c, std::ostream* os) { *os << c.name; }

class FailingRepeat : public ListSending, public ::testing::WithParamInterface<FailingRepeatCase> {
protected:
    void TearDown() override
    {
        RecordMessageBoxes();
        ListSending::TearDown();
    }

    // Message boxes now stay open for `openMs` with the event loop running, as a modal
    // box does.
    void HoldBoxesOpen(int openMs)
    {
        MessageBoxHook = [this, openMs](const TMessageRecord& record) {
            RecordedMessageBoxes().push_back(record);
            ++boxesOpen;
            PauseFor(openMs);  // the box's open span is the input
            --boxesOpen;
        };
    }

    bool BoxShownAndClosed() const { return !RecordedMessageBoxes().empty() && boxesOpen == 0; }

    int boxesOpen = 0;
};

TEST_P(FailingRepeat, EndsAtTheFirstFailureWithOneBox)
{
    Connect();
    AddListBytes();
    const int interval = 100;
    IntervalBox()->setValue(interval);
    // Open well past the first tick and several repeat ticks.
    HoldBoxesOpen(400 + 5 * interval);
    const QString notANumber = QStringLiteral("zz");
    QPushButton* button = SendEach();
    int sentBefore = 0;

    switch (GetParam().how) {
    case Failing::SeqHeld:
    case Failing::AllHeld:
        button = GetParam().how == Failing::AllHeld ? SendAll() : SendEach();
        SetCell(Grid(), 1, HexRow, notANumber);
        QTest::mousePress(button, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return BoxShownAndClosed(); }, 10000));
        QTest::mouseRelease(button, Qt::LeftButton);
        break;
    case Failing::SeqClicked:
    case Failing::AllClicked:
        // The release's click fails while the press's timer is still on.
        button = GetParam().how == Failing::AllClicked ? SendAll() : SendEach();
        SetCell(Grid(), 1, HexRow, notANumber);
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    case Failing::AllLatched:
        button = SendAll();
        QTest::mousePress(button, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return Latch() == 1; }, 10000));
        QTest::mouseRelease(button, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return Sends() >= 3; }, 10000));
        ASSERT_TRUE(SendAll()->isChecked());
        SetCell(Grid(), 1, HexRow, notANumber);
        sentBefore = Sends();
        ASSERT_TRUE(WaitUntil([&] { return BoxShownAndClosed(); }, 10000));
        break;
    }
    // Whatever a running timer would still bring: four intervals in which nothing may come.
    PauseFor(4 * interval);

    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Critical);
    EXPECT_EQ(RecordedMessageBoxes()[0].Caption, "Wirlexon");
    EXPECT_EQ(RecordedMessageBoxes()[0].Text, "'zz' は整数ではありません.");
    EXPECT_FALSE(TimerOn());
    EXPECT_FALSE(Timer()->isActive());
    EXPECT_EQ(Hold(), 0);
    EXPECT_EQ(Latch(), 0);
    EXPECT_FALSE(SendAll()->isChecked());
    EXPECT_FALSE(SendAll()->isDown());
    EXPECT_FALSE(SendEach()->isDown());
    // The failing list sent nothing; what went before it arrived whole.
    EXPECT_EQ(Sends(), sentBefore);
    EXPECT_EQ(device->ReceiveFor(300ms), ListBytes.repeated(sentBefore));
}

INSTANTIATE_TEST_SUITE_P(
    BothButtons, FailingRepeat,
    ::testing::Values(FailingRepeatCase{"SeqHeld", Failing::SeqHeld},
                      FailingRepeatCase{"SeqClicked", Failing::SeqClicked},
                      FailingRepeatCase{"AllHeld", Failing::AllHeld},
                      FailingRepeatCase{"AllClicked", Failing::AllClicked},
                      FailingRepeatCase{"AllLatched", Failing::AllLatched}),
    [](const ::testing::TestParamInfo<FailingRepeatCase>& info) { return std::string(info.param.name); });

}  // namespace
