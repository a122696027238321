// The main window when the device goes away while connected (a USB adapter pulled out;
// here the pty's master end closes). The window stays alive and idle, the status bar
// says the device is gone, typing still returns but nothing is counted as sent (it
// could reach no device), Disconnect works, a connect while the device is away reports the open error,
// and the same COM<n> connects again once the device is back.
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "ConnectedWindowFixture.h"
#include "support/FloodingDevice.h"
#include "support/ProcessProbe.h"
#include "ui/widgets/ReceivePane.h"
#include "support/Sanitizers.h"

using namespace std::chrono_literals;

namespace {

class WindowDeviceLost : public ConnectedWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    WindowDeviceLost() : ConnectedWindowTest({.show = true, .port = WindowPort::Chosen}) {}

    void ClickDisconnect() { QTest::mouseClick(FindControl<QToolButton>(*form, "tbtnDisconnect"), Qt::LeftButton); }
    bool ConnectEnabled() { return FindControl<QToolButton>(*form, "tbtnConnect")->isEnabled(); }
    QPlainTextEdit* FreeText() { return FindControl<QPlainTextEdit>(*form, "memIn"); }
    TReceivePane* Pane(const char* name) { return FindControl<TReceivePane>(*form, name); }
    bool PaneEndsWith(const QByteArray& tail) { return Pane("Memo1")->Bytes().endsWith(tail); }
    QString PanelText(int panel) { return StatusTexts().Text(panel); }
};

TEST_P(WindowDeviceLost, StaysIdleDisconnectsAndConnectsAgainWhenTheDeviceIsBack)
{
    const bool flooding = GetParam();
    ClickConnect();
    ASSERT_TRUE(Port().IsOpen());
    ASSERT_TRUE(device->Send("hello"));
    ASSERT_TRUE(WaitUntil([&] { return PaneEndsWith("hello"); }));

    if (flooding) {
        // Pulled out in the middle of a flood: the panes are busy, the driver holds
        // bytes not yet shown.
        FloodingDevice flood(device->MasterFd(), 3);
        flood.Start();
        ASSERT_TRUE(WaitUntil([&] { return form->Counters().Received() > 128 * 1024; }, 30000));
        flood.Stop();
    }
    device->CloseMaster();

    // Once the window has seen the loss and shown what it still held (after a flood the
    // panes may have a backlog to lay out, which on a busy machine outlasts a second),
    // it settles within a second and then costs nothing.
    ASSERT_TRUE(WaitUntil([&] { return PanelText(0) == "The device of COM9 is gone."; }));
    Pane("Memo1")->FlushPending();
    CpuOfIdleEventLoop(1000ms);
    const auto idleCpu = CpuOfIdleEventLoop(2000ms);
    if (kTimeBoundsHold) {
        EXPECT_LT(idleCpu, 150ms) << "something spins after the device went away";
    }

    // The window no longer claims the port is open.
    EXPECT_EQ(PanelText(0), "The device of COM9 is gone.");

    // Typing still returns; nothing is reported, and nothing counts as sent.
    const int sentBefore = form->Counters().Transmitted();
    const QString txBefore = PanelText(2);
    QTest::keyClicks(FreeText(), "lost");
    EXPECT_TRUE(WaitUntil([&] { return Port().TransPending() == 0; }));
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    EXPECT_EQ(form->Counters().Transmitted(), sentBefore);
    EXPECT_EQ(PanelText(2), txBefore);
    EXPECT_EQ(PanelText(0), "The device of COM9 is gone.");

    ClickDisconnect();
    EXPECT_FALSE(Port().IsOpen());
    EXPECT_EQ(PanelText(0), "COM9 is closed.");
    EXPECT_TRUE(ConnectEnabled());
    EXPECT_FALSE(FreeText()->isEnabled());
    EXPECT_TRUE(RecordedMessageBoxes().empty());

    // While the device is away, a connect reports the open error and changes nothing.
    ClickConnect();
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Critical);
    EXPECT_EQ(RecordedMessageBoxes()[0].Text, QStringLiteral("ポートをオープンできませんでした."));
    // Beneath it, why: the link points at a device that is no more.
    EXPECT_TRUE(RecordedMessageBoxes()[0].Detail.contains(QStringLiteral("アダプターが抜かれたか")))
        << RecordedMessageBoxes()[0].Detail.toStdString();
    EXPECT_FALSE(Port().IsOpen());
    EXPECT_TRUE(ConnectEnabled());
    ClearMessageBoxes();

    // The device is back under the same number: connect, and both ways work.
    ASSERT_TRUE(device->Reopen());
    ClickConnect();
    ASSERT_TRUE(Port().IsOpen());
    EXPECT_EQ(PanelText(0), "COM9 is open.");
    ASSERT_TRUE(device->Send("again"));
    EXPECT_TRUE(WaitUntil([&] { return PaneEndsWith("again"); }));
    QTest::keyClicks(FreeText(), "back");
    EXPECT_EQ(device->Receive(4), QByteArray("back"));
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(WhenThePortIs, WindowDeviceLost, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Flooded" : "Quiet"; });

}  // namespace
