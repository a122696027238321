// The repeat sender on its own: real buttons, spin edit, check box, grid and timer made
// by the test, a port on the scripted driver, no main window. The state machine as the
// mouse and the timer drive it, and the ways a repeat must end.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "RepeatStateText.h"
#include "UiTestSupport.h"
#include "serial/CommX.h"
#include "support/ScriptedCommDriver.h"
#include "ui/widgets/ControlTag.h"
#include "ui/mainwindow/RepeatSender.h"
#include "ui/mainwindow/SendTimer.h"
#include "ui/mainwindow/StatusThrottle.h"
#include "ui/mainwindow/TrafficCounters.h"
#include "ui/widgets/SendListGrid.h"

namespace {

const QByteArray AloneList("\x41\x00\xff", 3);

class RepeatSenderAlone : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearMessageBoxes();
        auto* layout = new QVBoxLayout(&host);
        for (QWidget* w : std::initializer_list<QWidget*>{sendEach, sendAll, interval, replyWait, grid})
            layout->addWidget(w);
        sendEach->setObjectName(QStringLiteral("btnSendSeq"));
        sendAll->setObjectName(QStringLiteral("btnSendQueue"));
        interval->setRange(0, 60000);
        SendGrid::Setup(grid);
        for (int col = 0; col < AloneList.size(); ++col) {
            SendGrid::SetCell(grid, col, SendGrid::FixedRow, QString::number(col + 1));
            SendGrid::SetCell(grid, col, SendGrid::HexRow, QString::number(uint8_t(AloneList[col]), 16));
        }
        sender = std::make_unique<TRepeatSender>(
            TRepeatControls{sendEach, sendAll, interval, replyWait, grid, timer}, port, counters, status, nullptr);
        host.show();
        port.SetTimeOutReceive(300);
        port.Open();
        device = driver->LastDevice();
    }

    void TearDown() override
    {
        sender.reset();
        port.Close();
        ClearMessageBoxes();
    }

    int Sends() const { return counters.Transmitted() / int(AloneList.size()); }

    // The observable flags follow the state.
    void ExpectTagsOf(TRepeatState state)
    {
        const bool hold = state == TRepeatState::Held || state == TRepeatState::HeldLatched;
        const bool latch = state == TRepeatState::Latched || state == TRepeatState::HeldLatched;
        EXPECT_EQ(Tag(sendEach), hold ? 1 : 0);
        EXPECT_EQ(Tag(sendAll), latch ? 1 : 0);
    }

    void ExpectStopped()
    {
        EXPECT_EQ(sender->State(), TRepeatState::Idle);
        EXPECT_FALSE(sender->Repeating());
        EXPECT_FALSE(timer->isActive());
        ExpectTagsOf(TRepeatState::Idle);
        EXPECT_FALSE(sendAll->isChecked());
        EXPECT_FALSE(sendAll->isDown());
        EXPECT_FALSE(sendEach->isDown());
    }

    // Send-all held past its first tick, then let go: latched and still running.
    void Latch()
    {
        QTest::mousePress(sendAll, Qt::LeftButton);
        EXPECT_EQ(sender->State(), TRepeatState::Armed);
        ASSERT_TRUE(WaitUntil([&] { return sender->State() == TRepeatState::Latched; }, 10000));
        QTest::mouseRelease(sendAll, Qt::LeftButton);
        ASSERT_EQ(sender->State(), TRepeatState::Latched);
        ASSERT_TRUE(sendAll->isChecked());
        ExpectTagsOf(TRepeatState::Latched);
    }

    std::shared_ptr<ScriptedCommDriver> driver = std::make_shared<ScriptedCommDriver>();
    TCommX port{nullptr, driver};
    std::shared_ptr<ScriptedCommDevice> device;
    TTrafficCounters counters;
    TStatusThrottle status;
    QWidget host;
    QPushButton* sendEach = new QPushButton(QStringLiteral("each"), &host);
    QPushButton* sendAll = new QPushButton(QStringLiteral("all"), &host);
    QSpinBox* interval = new QSpinBox(&host);
    QCheckBox* replyWait = new QCheckBox(&host);
    QTableWidget* grid = new QTableWidget(&host);
    TSendTimer* timer = new TSendTimer(&host);
    std::unique_ptr<TRepeatSender> sender;
};

TEST_F(RepeatSenderAlone, HoldingSendEachRepeatsUntilTheRelease)
{
    interval->setValue(20);
    QTest::mousePress(sendEach, Qt::LeftButton);
    EXPECT_EQ(sender->State(), TRepeatState::Held);
    ExpectTagsOf(TRepeatState::Held);
    ASSERT_TRUE(WaitUntil([&] { return Sends() >= 3; }, 10000));
    EXPECT_EQ(sender->State(), TRepeatState::Held);
    QTest::mouseRelease(sendEach, Qt::LeftButton);
    ExpectStopped();
    const int sends = Sends();
    EXPECT_TRUE(WaitUntil([&] { return device->Written() == AloneList.repeated(sends); }));
}

TEST_F(RepeatSenderAlone, SendAllLatchesKeepsRunningAndTheNextPressStopsIt)
{
    interval->setValue(20);
    Latch();
    const int latched = Sends();
    ASSERT_TRUE(WaitUntil([&] { return Sends() >= latched + 3; }, 10000)) << "no repeat after the release";
    QTest::mousePress(sendAll, Qt::LeftButton);
    EXPECT_EQ(sender->State(), TRepeatState::Idle);
    EXPECT_FALSE(sender->Repeating());
    const int pressed = Sends();
    QTest::mouseRelease(sendAll, Qt::LeftButton);
    EXPECT_EQ(Sends(), pressed + 1) << "the release's click sends once";
    ExpectStopped();
}

// Send-each held while send-all is latched: both flags, every tick sends both ways; the
// release leaves the latch.
TEST_F(RepeatSenderAlone, SendEachHeldDuringALatchSendsBothWays)
{
    interval->setValue(60000);  // only the ticks the test brings
    Latch();
    QTest::mousePress(sendEach, Qt::LeftButton);
    EXPECT_EQ(sender->State(), TRepeatState::HeldLatched);
    ExpectTagsOf(TRepeatState::HeldLatched);
    const int before = Sends();
    sender->tmSendTimer(timer);
    EXPECT_EQ(Sends(), before + 2);
    QTest::mouseRelease(sendEach, Qt::LeftButton);
    EXPECT_EQ(sender->State(), TRepeatState::Latched);
    ExpectTagsOf(TRepeatState::Latched);
    EXPECT_FALSE(sender->Repeating()) << "the release of send-each switches the timer off";
    EXPECT_TRUE(sendAll->isChecked());
}

TEST_F(RepeatSenderAlone, ATickOnAClosedPortEndsTheRepeatAndCountsNothing)
{
    interval->setValue(20);
    Latch();
    port.Close();
    const int sent = counters.Transmitted();
    ASSERT_TRUE(WaitUntil([&] { return sender->State() == TRepeatState::Idle; }, 10000));
    ExpectStopped();
    EXPECT_EQ(counters.Transmitted(), sent);
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

// A HEX cell that is no number: the tick's send raises, the repeat ends first, and one
// report shows however many ticks the timer would have brought.
struct RaisingCase {
    const char* name;
    bool latched;  // else send-each held
};

void PrintTo(const RaisingCase& c, std::ostream* os) { *os << c.name; }

class RaisingSend : public RepeatSenderAlone, public ::testing::WithParamInterface<RaisingCase> {};

TEST_P(RaisingSend, EndsTheRepeatWithOneReport)
{
    interval->setValue(20);
    if (GetParam().latched) {
        Latch();
    } else {
        QTest::mousePress(sendEach, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return Sends() >= 1; }, 10000));
    }
    const int sent = Sends();
    SendGrid::SetCell(grid, 1, SendGrid::HexRow, QStringLiteral("zz"));
    ASSERT_TRUE(WaitUntil([&] { return sender->State() == TRepeatState::Idle; }, 10000));
    ExpectStopped();
    PauseFor(100);  // five intervals in which no further tick may send or report
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Critical);
    EXPECT_EQ(Sends(), sent);
    if (!GetParam().latched)
        QTest::mouseRelease(sendEach, Qt::LeftButton);
}

INSTANTIATE_TEST_SUITE_P(BothButtons, RaisingSend,
                         ::testing::Values(RaisingCase{"Latched", true}, RaisingCase{"Held", false}),
                         [](const ::testing::TestParamInfo<RaisingCase>& info) { return std::string(info.param.name); });

// Ticks that come while a send waits for the board's reply are dropped: the reply waits
// follow one another, each with its one carriage return and its one error box, never
// one inside another.
TEST_F(RepeatSenderAlone, ATickDuringAReplyWaitIsDropped)
{
    interval->setValue(20);  // some fifteen ticks fall in each 300 ms wait
    replyWait->setChecked(true);
    std::vector<qsizetype> returnsAtBox;
    MessageBoxHook = [&](const TMessageRecord& record) {
        RecordedMessageBoxes().push_back(record);
        returnsAtBox.push_back(device->Written().count('\r'));
    };
    QTest::mousePress(sendEach, Qt::LeftButton);
    const bool twoWaits = WaitUntil([&] { return RecordedMessageBoxes().size() >= 2; }, 10000);
    QTest::mouseRelease(sendEach, Qt::LeftButton);
    RecordMessageBoxes();
    ASSERT_TRUE(twoWaits);
    for (std::size_t i = 0; i < returnsAtBox.size(); ++i)
        EXPECT_EQ(returnsAtBox[i], qsizetype(i + 1)) << "box " << i;
    EXPECT_EQ(device->Written(), QByteArray(device->Written().size(), '\r')) << "nothing but questions went out";
    EXPECT_EQ(counters.Transmitted(), 0);
    ExpectStopped();
}

}  // namespace
