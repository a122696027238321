// Sending the list to a device (a pseudo-terminal linked as COM9): send individually,
// send all, the repeat cycles of both buttons, the board's reply wait, and sends that
// would overlap.
#include <QCheckBox>
#include <QLabel>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "ConnectedWindowFixture.h"
#include "SendTestSupport.h"
#include "support/PtyDevice.h"
#include "ui/widgets/ReceivePane.h"
#include "ui/mainwindow/SendTimer.h"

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
    bool TimerOn() const { return form->tmSend->Enabled(); }
    int Latch() const { return Tag(form->btnSendQueue); }
};

TEST_F(ListSending, ClicksSendTheListOnceByteByByteOrInOneWrite)
{
    Connect();
    AddListBytes();
    for (QPushButton* button : {form->btnSendSeq, form->btnSendQueue}) {
        SCOPED_TRACE(button->objectName().toStdString());
        const int before = form->Counters().Transmitted();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(device->Receive(ListBytes.size()), ListBytes);
        EXPECT_EQ(form->Counters().Transmitted(), before + ListBytes.size());
        EXPECT_EQ(form->StatusText(2), QStringLiteral("TX: %1").arg(form->Counters().Transmitted()));
        EXPECT_FALSE(TimerOn());
        EXPECT_EQ(Latch(), 0);
        EXPECT_EQ(Tag(form->btnSendSeq), 0);
    }
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(ListSending, AnEmptyHexCellEndsTheBytesSent)
{
    Connect();
    AddListBytes();
    SetCell(form->sgSendData, 2, HexRow, QString());
    form->btnSendQueueClick(form->btnSendQueue);
    form->btnSendSeqClick(form->btnSendSeq);
    EXPECT_EQ(device->Receive(4), ListBytes.left(2) + ListBytes.left(2));
    EXPECT_EQ(form->Counters().Transmitted(), 4);
}

TEST_F(ListSending, EmptyListWarnsOncePerPressAndSendsNothing)
{
    Connect();
    for (QPushButton* button : {form->btnSendSeq, form->btnSendQueue}) {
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
    form->tmSend->SetEnabled(true);
    form->btnSendQueueClick(form->tmSend);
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
    form->seSendIntVal->setValue(cycle.setting);
    QPushButton* button = cycle.sendAll ? form->btnSendQueue : form->btnSendSeq;
    int index = 0;
    for (const Expect& e : cycle.steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        switch (e.step) {
        case Step::Press:
            cycle.sendAll ? form->btnSendQueueMouseDown(button) : form->btnSendSeqMouseDown(button);
            break;
        case Step::Tick:
            form->tmSendTimer(form->tmSend);
            break;
        case Step::Release:
            if (cycle.sendAll) {
                form->btnSendQueueClick(button);
                form->btnSendQueueMouseUp(button);
            } else {
                form->btnSendSeqClick(button);
                form->btnSendSeqMouseUp(button);
            }
            break;
        }
        EXPECT_EQ(Sends(), e.sends);
        EXPECT_EQ(TimerOn(), e.timerOn);
        EXPECT_EQ(form->tmSend->Interval(), e.interval);
        EXPECT_EQ(Latch(), e.latch);
        EXPECT_EQ(form->btnSendQueue->isChecked(), e.drawnPushed);
        if (HasFailure())
            return;
    }
    EXPECT_EQ(device->Receive(Sends() * ListBytes.size()), ListBytes.repeated(Sends()));
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

using S = Step;
INSTANTIATE_TEST_SUITE_P(
    BothButtons, RepeatCycles,
    ::testing::Values(
        Cycle{"SeqEvery200", false, 200,
              {{S::Press, 0, true, 400, 0, false},
               {S::Tick, 1, true, 200, 0, false},
               {S::Tick, 2, true, 200, 0, false},
               {S::Release, 3, false, 200, 0, false},
               {S::Press, 3, true, 400, 0, false},
               {S::Release, 4, false, 400, 0, false}}},
        Cycle{"SeqIntervalZero", false, 0,
              {{S::Press, 0, true, 400, 0, false},
               {S::Tick, 1, false, 400, 0, false},
               {S::Release, 2, false, 400, 0, false}}},
        Cycle{"AllEvery200", true, 200,
              {{S::Press, 0, true, 400, 0, false},
               {S::Release, 1, false, 400, 0, false},  // short click
               {S::Press, 1, true, 400, 0, false},
               {S::Tick, 2, true, 200, 1, false},      // held latched
               {S::Tick, 3, true, 200, 1, false},
               {S::Release, 4, true, 200, 1, true},    // latched, drawn pushed in
               {S::Tick, 5, true, 200, 1, true},
               {S::Tick, 6, true, 200, 1, true},
               {S::Press, 6, false, 200, 0, false},    // stopping
               {S::Release, 7, false, 200, 0, false}}},
        Cycle{"AllIntervalZero", true, 0,
              {{S::Press, 0, true, 400, 0, false},
               {S::Tick, 1, false, 400, 1, false},
               {S::Release, 2, false, 400, 1, true},   // latched although nothing repeats
               {S::Press, 2, false, 400, 0, false},
               {S::Release, 3, false, 400, 0, false}}}),
    [](const ::testing::TestParamInfo<Cycle>& info) { return info.param.name; });

TEST_F(ListSending, IntervalChangeTakesEffectAtOnceAndZeroHoldsTheRepeat)
{
    Connect();
    AddListBytes();
    form->seSendIntVal->setValue(200);
    form->btnSendQueueMouseDown(form->btnSendQueue);
    form->tmSendTimer(form->tmSend);
    EXPECT_TRUE(form->tmSend->isActive());
    form->seSendIntVal->setValue(0);
    EXPECT_TRUE(TimerOn());
    EXPECT_FALSE(form->tmSend->isActive()) << "on with interval 0 never fires";
    form->seSendIntVal->setValue(50);
    EXPECT_TRUE(form->tmSend->isActive());
    EXPECT_EQ(form->tmSend->interval(), 50);
}

TEST_F(ListSending, SyncCheckedSendAllNeitherStartsNorStopsARepeat)
{
    Connect();
    AddListBytes();
    form->seSendIntVal->setValue(50);
    form->chkConfirmVZL6->setChecked(true);
    form->btnSendQueueMouseDown(form->btnSendQueue);
    EXPECT_FALSE(TimerOn());

    // A real latched repeat: held past the first tick, then let go.
    form->chkConfirmVZL6->setChecked(false);
    QTest::mousePress(form->btnSendQueue, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Latch() == 1; }, 10000));
    QTest::mouseRelease(form->btnSendQueue, Qt::LeftButton);
    ASSERT_TRUE(TimerOn());
    ASSERT_TRUE(form->btnSendQueue->isChecked());

    // Pressed again with the box checked, it keeps running, still latched.
    form->chkConfirmVZL6->setChecked(true);
    QTest::mousePress(form->btnSendQueue, Qt::LeftButton);
    EXPECT_EQ(Latch(), 1);
    EXPECT_TRUE(TimerOn());
    // Let go with the box cleared (a checked box would wait for a board that is not
    // there), and end whatever runs by disconnecting.
    form->chkConfirmVZL6->setChecked(false);
    QTest::mouseRelease(form->btnSendQueue, Qt::LeftButton);
    QTest::mouseClick(form->tbtnDisconnect, Qt::LeftButton);
    EXPECT_FALSE(TimerOn());
}

TEST_F(ListSending, HoldingTheButtonsRepeatsInRealTime)
{
    Connect();
    AddListBytes();
    form->seSendIntVal->setValue(50);

    // Individual send: held, repeating; the release sends once more and stops.
    QTest::mousePress(form->btnSendSeq, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Sends() >= 3; }, 10000));
    QTest::mouseRelease(form->btnSendSeq, Qt::LeftButton);
    EXPECT_FALSE(TimerOn());
    const int afterSeq = Sends();
    PauseFor(300);  // six intervals in which no send may come
    EXPECT_EQ(Sends(), afterSeq);

    // Send all: held past the first tick it latches, keeps going after the release and
    // shows pushed in; the next click stops it.
    QTest::mousePress(form->btnSendQueue, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Latch() == 1; }, 10000));
    QTest::mouseRelease(form->btnSendQueue, Qt::LeftButton);
    EXPECT_TRUE(form->btnSendQueue->isChecked());
    const int released = Sends();
    ASSERT_TRUE(WaitUntil([&] { return Sends() >= released + 3; }, 10000));
    EXPECT_TRUE(form->btnSendQueue->isChecked());
    QTest::mouseClick(form->btnSendQueue, Qt::LeftButton);
    EXPECT_EQ(Latch(), 0);
    EXPECT_FALSE(TimerOn());
    EXPECT_FALSE(form->btnSendQueue->isChecked());
    const int stopped = Sends();
    PauseFor(300);  // six intervals in which no send may come
    EXPECT_EQ(Sends(), stopped);
    EXPECT_EQ(device->Receive(stopped * ListBytes.size(), 10s), ListBytes.repeated(stopped));
}

TEST_F(ListSending, KeyboardActivationSendsOnceAndStartsNoRepeat)
{
    Connect();
    AddListBytes();
    for (QPushButton* button : {form->btnSendSeq, form->btnSendQueue}) {
        SCOPED_TRACE(button->objectName().toStdString());
        const int before = Sends();
        Focus(button);
        Key(Qt::Key_Space);
        EXPECT_EQ(Sends(), before + 1);
        EXPECT_FALSE(TimerOn());
        EXPECT_EQ(Latch(), 0);
        EXPECT_EQ(Tag(form->btnSendSeq), 0);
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
    form->chkConfirmVZL6->setChecked(true);
    Board board(*device, "K");
    form->btnSendQueueClick(form->btnSendQueue);
    form->btnSendSeqClick(form->btnSendSeq);
    const QByteArray expected = "\r" + ListBytes + "\r" + ListBytes;
    ASSERT_TRUE(WaitUntil([&] { return board.Received.size() >= expected.size(); }));
    EXPECT_EQ(board.Received, expected);
    EXPECT_EQ(form->Counters().Transmitted(), 2 * ListBytes.size()) << "the carriage returns are not counted";
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    // The answers were taken by the wait: they do not reach the display.
    PauseFor(200);  // time for an answer that wrongly went on to reach the display
    EXPECT_EQ(form->Counters().Received(), 0);
    EXPECT_FALSE(form->Memo1->toPlainText().contains('K'));
}

TEST_F(ListSending, SilentBoardShowsTheErrorAndSendsNothing)
{
    Connect(300);
    AddListBytes();
    form->chkConfirmVZL6->setChecked(true);
    Board board(*device, QByteArray());
    for (QPushButton* button : {form->btnSendSeq, form->btnSendQueue}) {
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
// carriage return goes out, one error box shows.
TEST_F(ListSending, SendsArrivingDuringAReplyWaitAreDropped)
{
    Connect(300);
    AddListBytes();
    form->chkConfirmVZL6->setChecked(true);
    Board board(*device, QByteArray());
    SetTag(form->btnSendQueue, 1);
    int attempts = 0;
    QTimer meddler;
    QObject::connect(&meddler, &QTimer::timeout, [&] {
        ++attempts;
        form->tmSendTimer(form->tmSend);
        form->btnSendQueueClick(form->btnSendQueue);
        form->btnSendSeqClick(form->btnSendSeq);
    });
    meddler.start(20);
    form->btnSendQueueClick(form->btnSendQueue);
    meddler.stop();
    EXPECT_GE(attempts, 3);
    EXPECT_EQ(RecordedMessageBoxes().size(), 1u);
    WaitUntil([&] { return !board.Received.isEmpty(); }, 2000);
    PauseFor(100);  // time for a byte that should not have been sent to arrive
    EXPECT_EQ(board.Received, "\r");
    EXPECT_EQ(form->Counters().Transmitted(), 0);
}

// A box shown outside a send (the empty-list warning of a press) runs the event loop
// too: a latched tick inside it that asks for the same warning is dropped, not stacked.
TEST_F(ListSending, AWarningAskedForWhileOneIsOpenIsDropped)
{
    Connect();
    SetTag(form->btnSendQueue, 1);
    form->tmSend->SetEnabled(true);
    int ticksInsideTheBox = 0;
    MessageBoxHook = [&](const TMessageRecord& record) {
        RecordedMessageBoxes().push_back(record);
        if (RecordedMessageBoxes().size() == 1) {
            ++ticksInsideTheBox;
            form->tmSendTimer(form->tmSend);
        }
    };
    form->btnSendSeqMouseDown(form->btnSendSeq);
    RecordMessageBoxes();
    EXPECT_EQ(ticksInsideTheBox, 1);
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Text, "リストが空です");
    EXPECT_FALSE(TimerOn()) << "the tick's empty send still ends the repeat";

    // Once the box is closed, the next warning shows again.
    form->btnSendSeqMouseDown(form->btnSendSeq);
    EXPECT_EQ(RecordedMessageBoxes().size(), 2u);
}

TEST_F(ListSending, DisconnectingStopsALatchedRepeat)
{
    Connect();
    AddListBytes();
    form->seSendIntVal->setValue(200);
    form->btnSendQueueMouseDown(form->btnSendQueue);
    form->tmSendTimer(form->tmSend);
    form->btnSendQueueClick(form->btnSendQueue);
    form->btnSendQueueMouseUp(form->btnSendQueue);
    ASSERT_EQ(Latch(), 1);
    ASSERT_TRUE(form->btnSendQueue->isChecked());
    const int sent = form->Counters().Transmitted();

    QTest::mouseClick(form->tbtnDisconnect, Qt::LeftButton);
    ASSERT_FALSE(form->ComPort->IsOpen());
    EXPECT_FALSE(TimerOn());
    EXPECT_EQ(Latch(), 0);
    EXPECT_FALSE(form->btnSendQueue->isChecked());
    EXPECT_EQ(form->Counters().Transmitted(), sent);
}

// However the port closed, the next tick ends the repeat instead of counting sends
// that never happen.
TEST_F(ListSending, ATickOnAClosedPortEndsTheRepeatAndCountsNothing)
{
    Connect();
    AddListBytes();
    form->seSendIntVal->setValue(200);
    form->btnSendQueueMouseDown(form->btnSendQueue);
    form->tmSendTimer(form->tmSend);
    form->btnSendQueueMouseUp(form->btnSendQueue);
    const int sent = form->Counters().Transmitted();
    form->ComPort->Close();
    form->tmSendTimer(form->tmSend);
    EXPECT_EQ(form->Counters().Transmitted(), sent);
    EXPECT_FALSE(TimerOn());
    EXPECT_EQ(Latch(), 0);
    EXPECT_FALSE(form->btnSendQueue->isChecked());
    // A send on the closed port counts only what the port accepted: nothing.
    form->btnSendQueueClick(form->btnSendQueue);
    form->btnSendSeqClick(form->btnSendSeq);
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
        form->seSendIntVal->setValue(100);
        form->btnSendQueueMouseDown(form->btnSendQueue);
        form->tmSendTimer(form->tmSend);
        form->btnSendQueueClick(form->btnSendQueue);
        form->btnSendQueueMouseUp(form->btnSendQueue);
        ASSERT_EQ(Latch(), 1);
        ASSERT_TRUE(TimerOn());
    }
    device->CloseMaster();
    const QString portState = c.autoReconnect ? "Waiting for COM9 to come back..." : "The device of COM9 is gone.";
    ASSERT_TRUE(WaitUntil([&] { return form->StatusText(0) == portState; }));

    EXPECT_FALSE(TimerOn());
    EXPECT_EQ(Latch(), 0);
    EXPECT_FALSE(form->btnSendQueue->isChecked());
    ASSERT_NE(form->StatusNotice, nullptr);
    EXPECT_EQ(form->StatusNotice->text(),
              c.repeating ? QStringLiteral("The repeat stopped: the device of COM9 is gone.") : QString());
    EXPECT_TRUE(RecordedMessageBoxes().empty());

    if (c.autoReconnect) {
        ASSERT_TRUE(device->Reopen());
        ASSERT_TRUE(WaitUntil([&] { return form->ComPort->IsOpen(); }));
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
    form->seSendIntVal->setValue(interval);
    // Open well past the first tick and several repeat ticks.
    HoldBoxesOpen(400 + 5 * interval);
    const QString notANumber = QStringLiteral("zz");
    QPushButton* button = form->btnSendSeq;
    int sentBefore = 0;

    switch (GetParam().how) {
    case Failing::SeqHeld:
    case Failing::AllHeld:
        button = GetParam().how == Failing::AllHeld ? form->btnSendQueue : form->btnSendSeq;
        SetCell(form->sgSendData, 1, HexRow, notANumber);
        QTest::mousePress(button, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return BoxShownAndClosed(); }, 10000));
        QTest::mouseRelease(button, Qt::LeftButton);
        break;
    case Failing::SeqClicked:
    case Failing::AllClicked:
        // The release's click fails while the press's timer is still on.
        button = GetParam().how == Failing::AllClicked ? form->btnSendQueue : form->btnSendSeq;
        SetCell(form->sgSendData, 1, HexRow, notANumber);
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    case Failing::AllLatched:
        button = form->btnSendQueue;
        QTest::mousePress(button, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return Latch() == 1; }, 10000));
        QTest::mouseRelease(button, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return Sends() >= 3; }, 10000));
        ASSERT_TRUE(form->btnSendQueue->isChecked());
        SetCell(form->sgSendData, 1, HexRow, notANumber);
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
    EXPECT_FALSE(form->tmSend->isActive());
    EXPECT_EQ(Tag(form->btnSendSeq), 0);
    EXPECT_EQ(Latch(), 0);
    EXPECT_FALSE(form->btnSendQueue->isChecked());
    EXPECT_FALSE(form->btnSendQueue->isDown());
    EXPECT_FALSE(form->btnSendSeq->isDown());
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
