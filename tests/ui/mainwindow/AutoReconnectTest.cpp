// Automatic reconnection: off by default, a check box in the configuration dialog,
// AutoReconnect in [Serial] of the settings file; when on and the open port's device
// goes away, the window waits quietly (no boxes, no CPU) for a device under the same
// COM number and reopens it with the same settings, the counters going on. 切断 and
// 終了 end the wait; a device that will not open yet is tried again, not reported.
//
// Devices are pseudo-terminals that close and come back under the same link, quiet
// or in the middle of a flood. The 100 vanish/return cycles drive the waiter's check
// directly, so they take no clock time; one real cycle per state runs end to end.
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <stdexcept>

#include "ConfigDialogSupport.h"
#include "FindControl.h"
#include "SettingsFiles.h"
#include "WindowFixture.h"
#include "platform/SerialPorts.h"
#include "support/FloodingDevice.h"
#include "support/ProcessProbe.h"
#include "support/PtyDevice.h"
#include "ui/widgets/ComComboBox.h"
#include "ui/dialogs/Config.h"
#include "ui/mainwindow/Connection.h"
#include "ui/mainwindow/PortWaiter.h"
#include "ui/widgets/ReceivePane.h"
#include "support/Sanitizers.h"

using namespace std::chrono_literals;

namespace {

const QString Waiting9 = QStringLiteral("Waiting for COM9 to come back...");

class AutoReconnectWindow : public WindowTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        device = std::make_unique<PtyDevice>(9);
        WindowTest::SetUp();
        ShowForm();
        TComComboBox* box = FindControl<TComComboBox>(*form, "cbxPort");
        box->SetPortNo(9);
        emit box->activated(box->currentIndex());
        ChangeSettings([](TWindowSettings& s) { s.AutoReconnect = true; });
    }

    void TearDown() override
    {
        WindowTest::TearDown();
        device.reset();
    }

    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void Click(const char* button) { Click(Button(button)); }
    QAbstractButton* Button(const char* name) { return FindControl<QAbstractButton>(*form, name); }
    QPlainTextEdit* FreeText() { return FindControl<QPlainTextEdit>(*form, "memIn"); }
    TConnection& Connection() { return *FindControl<TConnection>(*form, "Connection"); }
    TCommX& Port() { return Connection().Port(); }
    TPortWaiter& Waiter() { return Connection().Waiter(); }
    QString PortState() { return StatusTexts().Text(0); }
    bool PaneEndsWith(const QByteArray& tail) { return FindControl<TReceivePane>(*form, "Memo1")->Bytes().endsWith(tail); }

    // The device goes away, quiet or while it floods the port.
    void PullOut(bool flooding)
    {
        if (flooding) {
            FloodingDevice flood(device->MasterFd(), 5);
            flood.Start();
            const int before = form->Counters().Received();
            ASSERT_TRUE(WaitUntil([&] { return form->Counters().Received() > before + 128 * 1024; }, 30000));
            flood.Stop();
        }
        device->CloseMaster();
        ASSERT_TRUE(WaitUntil([&] { return Connection().WaitingForDevice(); }));
    }

    std::unique_ptr<PtyDevice> device;
};

TEST_P(AutoReconnectWindow, WaitsQuietlyAndReopensWithTheSameSettingsWhenTheDeviceIsBack)
{
    Port().SetBitRate(57600);
    Click("tbtnConnect");
    ASSERT_TRUE(Port().IsOpen());
    ASSERT_TRUE(device->Send("hello"));
    ASSERT_TRUE(WaitUntil([&] { return PaneEndsWith("hello"); }));
    QTest::keyClicks(FreeText(), "hi");
    ASSERT_EQ(device->Receive(2), QByteArray("hi"));

    PullOut(GetParam());
    EXPECT_FALSE(Port().IsOpen());
    EXPECT_EQ(PortState(), Waiting9);
    EXPECT_FALSE(Button("tbtnConnect")->isEnabled());
    EXPECT_TRUE(Button("tbtnDisconnect")->isEnabled());

    // Waiting costs next to nothing, and typing meanwhile is not counted as sent. After a
    // flood the panes first lay out their backlog, which under a sanitizer on a busy
    // machine outlasts a second, so the window settles before it is measured. A wait
    // that spins takes a whole core (about 1000 ms here); the bound leaves room for
    // the process's other threads and a sanitizer's own work on a busy machine.
    FindControl<TReceivePane>(*form, "Memo1")->FlushPending();
    if (GetParam()) {
        CpuOfIdleEventLoop(1000ms);
    }
    const auto waitCpu = CpuOfIdleEventLoop(1000ms);
    if (kTimeBoundsHold) {
        EXPECT_LT(waitCpu, 400ms) << "the wait spins";
    }
    const int rx = form->Counters().Received();
    const int tx = form->Counters().Transmitted();
    QTest::keyClicks(FreeText(), "void");
    EXPECT_EQ(form->Counters().Transmitted(), tx);

    // Back under the same number: reopened within a second (plus slack for a loaded
    // machine), with the same line settings; the counters go on.
    ASSERT_TRUE(device->Reopen());
    QElapsedTimer sinceBack;
    sinceBack.start();
    ASSERT_TRUE(WaitUntil([&] { return Port().IsOpen(); }, 5000));
    EXPECT_LT(sinceBack.elapsed(), 2000);
    EXPECT_EQ(PortState(), "COM9 is open.");
    EXPECT_EQ(LineRate(device->SlaveTermios()), 57600u);
    ASSERT_TRUE(device->Send("again"));
    EXPECT_TRUE(WaitUntil([&] { return PaneEndsWith("again"); }));
    EXPECT_EQ(form->Counters().Received(), rx + 5);
    QTest::keyClicks(FreeText(), "back");
    EXPECT_EQ(device->Receive(4), QByteArray("back"));
    EXPECT_EQ(form->Counters().Transmitted(), tx + 4);
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(WhenThePortIs, AutoReconnectWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Flooded" : "Quiet"; });

using AutoReconnectStops = AutoReconnectWindow;

TEST_F(AutoReconnectStops, DisconnectEndsTheWait)
{
    Click("tbtnConnect");
    PullOut(false);
    Click("tbtnDisconnect");
    EXPECT_FALSE(Connection().WaitingForDevice());
    EXPECT_EQ(PortState(), "COM9 is closed.");
    EXPECT_TRUE(Button("tbtnConnect")->isEnabled());
    // Real time on purpose: a few check periods pass and nothing reopens.
    ASSERT_TRUE(device->Reopen());
    CpuOfIdleEventLoop(std::chrono::milliseconds(3 * TPortWaiter::kCheckIntervalMs));
    EXPECT_FALSE(Port().IsOpen());
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(AutoReconnectStops, QuitEndsTheWait)
{
    Click("tbtnConnect");
    PullOut(false);
    Click("tbtnQuit");
    EXPECT_FALSE(Connection().WaitingForDevice());
    EXPECT_FALSE(Port().IsOpen());
}

// Turned off in the dialog (OK or 適用) while waiting: the wait ends, the window says
// the device is gone, and a device that comes back is not opened; 切断 and a new
// connect work as after a loss with the setting off. The checks are driven directly.
using AutoReconnectTurnedOff = AutoReconnectWindow;

TEST_P(AutoReconnectTurnedOff, WhileWaitingEndsTheWait)
{
    const bool withOk = GetParam();
    Click("tbtnConnect");
    PullOut(false);
    TConfigForm* dialog = OpenConfigDialog(*form);
    ASSERT_TRUE(dialog->chkAutoReconnect->isChecked());
    dialog->chkAutoReconnect->setChecked(false);
    Click(withOk ? dialog->btnOK : dialog->btnApply);

    EXPECT_FALSE(form->Settings().AutoReconnect);
    EXPECT_FALSE(Connection().WaitingForDevice());
    EXPECT_FALSE(Waiter().Timer()->isActive());
    EXPECT_EQ(PortState(), "The device of COM9 is gone.");
    ASSERT_TRUE(device->Reopen());
    EXPECT_FALSE(Waiter().Check());
    EXPECT_FALSE(Port().IsOpen());
    EXPECT_EQ(PortState(), "The device of COM9 is gone.");
    EXPECT_TRUE(Button("tbtnDisconnect")->isEnabled());

    Click("tbtnDisconnect");
    EXPECT_EQ(PortState(), "COM9 is closed.");
    Click("tbtnConnect");
    EXPECT_TRUE(Port().IsOpen());
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(InTheDialog, AutoReconnectTurnedOff, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "WithOk" : "WithApply"; });

// The common case: OK in the dialog while the port is open leaves the port alone.
TEST_F(AutoReconnectStops, TurnedOnOrOffWhileNotWaitingOnlyChangesTheSetting)
{
    Click("tbtnConnect");
    for (bool on : {false, true, false}) {
        ChangeSettings([on](TWindowSettings& s) { s.AutoReconnect = on; });
        EXPECT_EQ(form->Settings().AutoReconnect, on);
        EXPECT_TRUE(Port().IsOpen());
        EXPECT_EQ(PortState(), "COM9 is open.");
    }
}

TEST_F(AutoReconnectStops, ADeviceThatWillNotOpenYetIsTriedAgainNotReported)
{
    Click("tbtnConnect");
    PullOut(false);
    ASSERT_TRUE(device->Reopen());
    {
        // Someone else holds the device that came back.
        TCommX other;
        other.SetPortNo(9);
        other.Open();
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(Waiter().Check());
        EXPECT_TRUE(Connection().WaitingForDevice());
        EXPECT_TRUE(RecordedMessageBoxes().empty());
        EXPECT_EQ(PortState(), Waiting9);
        other.Close();
    }
    EXPECT_TRUE(WaitUntil([&] { return Port().IsOpen(); }));
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(AutoReconnectStops, OffByDefaultTheWindowOnlySaysTheDeviceIsGone)
{
    ChangeSettings([](TWindowSettings& s) { s.AutoReconnect = false; });
    Click("tbtnConnect");
    device->CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return PortState() == "The device of COM9 is gone."; }));
    ASSERT_TRUE(device->Reopen());
    CpuOfIdleEventLoop(std::chrono::milliseconds(2 * TPortWaiter::kCheckIntervalMs));
    EXPECT_FALSE(Connection().WaitingForDevice());
    EXPECT_TRUE(Port().DeviceLost());
}

// 100 vanish/return cycles of a real device through the waiter leave no descriptor,
// thread or link behind. The checks are driven directly: no clock time is spent.
TEST(AutoReconnectCycles, HundredVanishAndReturnCyclesLeakNothing)
{
    constexpr int PortNo = 31;
    PtyDevice device(PortNo);
    std::shared_ptr<CommDevice> port;
    TPortWaiter waiter([](int n) { return !SerialPorts().DevicePath(n).isEmpty(); },
                       [&](int n) {
                           port = DefaultCommDriver()->Open(n);
                           if (!port)
                               throw std::runtime_error("cannot open");
                       });
    int reopened = 0;
    waiter.OnReopened = [&](int) { ++reopened; };
    port = DefaultCommDriver()->Open(PortNo);
    ASSERT_TRUE(port);

    ProcessProbe::WarmUpThreads();
    const auto baseline = ProcessProbe::Resources::Now();
    const QDir ports(SerialPorts::DefaultPortsFolder());
    const QStringList links = ports.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);

    for (int cycle = 0; cycle < 100; ++cycle) {
        device.CloseMaster();
        uint32_t mask = 0;
        ASSERT_FALSE(port->WaitEvent(mask)) << "cycle " << cycle;  // the device is gone
        port->Close();
        port.reset();
        waiter.Start(PortNo);
        ASSERT_FALSE(waiter.Check()) << "cycle " << cycle;  // nothing to open yet
        ASSERT_TRUE(device.Reopen());
        ASSERT_TRUE(waiter.Check()) << "cycle " << cycle;
        ASSERT_FALSE(waiter.Waiting());
        ASSERT_TRUE(port);
    }
    EXPECT_EQ(reopened, 100);
    EXPECT_EQ(ProcessProbe::Resources::Now(), baseline)
        << "now " << ProcessProbe::Resources::Now().Describe() << ", before " << baseline.Describe();
    EXPECT_EQ(ports.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot), links);
    port->Close();
}

// The setting: a check box in a free spot of the dialog, off unless turned on; saved
// only once it was ever on, so a file that never had it stays as it was.
class AutoReconnectSetting : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveIni();
        ClearMessageBoxes();
    }
    void TearDown() override
    {
        form.reset();
        RemoveIni();
    }
    std::unique_ptr<TWirlexForm> form;
};

TEST_F(AutoReconnectSetting, CheckBoxInTheDialogAppliesAndTheFileKeepsIt)
{
    form = std::make_unique<TWirlexForm>();
    form->show();
    EXPECT_FALSE(form->Settings().AutoReconnect);
    TConfigForm* dialog = OpenConfigDialog(*form);
    QCheckBox* box = dialog->chkAutoReconnect;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->objectName(), "chkAutoReconnect");
    EXPECT_EQ(box->text(), QStringLiteral("自動再接続"));
    EXPECT_FALSE(box->toolTip().isEmpty());
    EXPECT_FALSE(box->isChecked());
    // Inside the dialog's unchanged client area, over no other control.
    EXPECT_EQ(dialog->size(), QSize(490, 331));
    EXPECT_TRUE(dialog->rect().contains(box->geometry()));
    for (QWidget* other : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != box && other->isVisibleTo(dialog)) {
            EXPECT_FALSE(other->geometry().intersects(box->geometry())) << other->objectName().toStdString();
        }
    }

    // Saving with it off leaves the key out.
    form->SaveIniFile();
    EXPECT_TRUE(IniValue(ReadIni(), "Serial", "AutoReconnect").isNull());

    box->setChecked(true);
    QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    EXPECT_TRUE(form->Settings().AutoReconnect);
    form->SaveIniFile();
    EXPECT_EQ(IniValue(ReadIni(), "Serial", "AutoReconnect"), "1");

    // Read back at the next start, and shown in the dialog.
    form = std::make_unique<TWirlexForm>();
    EXPECT_TRUE(form->Settings().AutoReconnect);
    form->show();
    dialog = OpenConfigDialog(*form);
    EXPECT_TRUE(dialog->chkAutoReconnect->isChecked());

    // Turned off again: the key stays, as 0.
    dialog->chkAutoReconnect->setChecked(false);
    QTest::mouseClick(dialog->btnApply, Qt::LeftButton);
    form->SaveIniFile();
    EXPECT_EQ(IniValue(ReadIni(), "Serial", "AutoReconnect"), "0");
}

TEST_F(AutoReconnectSetting, AMissingKeyMeansOff)
{
    WriteIni({"[Serial]", "Port=3"});
    form = std::make_unique<TWirlexForm>();
    EXPECT_FALSE(form->Settings().AutoReconnect);
    // A load replaces what was in force.
    TWindowSettings on = form->Settings();
    on.AutoReconnect = true;
    form->ApplySettings(on);
    form->LoadIniFile();
    EXPECT_FALSE(form->Settings().AutoReconnect);
}

}  // namespace
