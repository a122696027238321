// The main window against a device: a pseudo-terminal linked as a COM port. What the
// window sends is checked byte by byte at the device's end.
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "WindowControls.h"
#include "ConnectedWindowFixture.h"
#include "FindControl.h"
#include "SettingsFiles.h"
#include "support/PtyDevice.h"
#include "ui/widgets/ComComboBox.h"
#include "ui/widgets/ReceivePane.h"

using namespace std::chrono_literals;

namespace {

class WindowOnPort : public ConnectedWindowTest {
protected:
    WindowOnPort() : ConnectedWindowTest({.show = true}) {}

    QWidget* Control(const char* name) { return FindControl<QWidget>(*form, name); }
    QToolButton* ToolButton(const char* name) { return FindControl<QToolButton>(*form, name); }
    QString PortState() { return StatusTexts().Text(0); }

    // Enabled states of the controls that follow the port.
    void ExpectPortControls(bool open)
    {
        const struct {
            const char* name;
            bool enabledWhenOpen;
        } following[] = {{"tbtnConnect", false}, {"tbtnDisconnect", true}, {"cbxBaudRate", false},
                         {"cbxPort", false},     {"cbxParity", false},     {"btnSendSeq", true},
                         {"btnSendQueue", true}, {"memIn", true}};
        for (const auto& control : following)
            EXPECT_EQ(Control(control.name)->isEnabled(), control.enabledWhenOpen == open) << control.name;
        // Nothing else follows the port.
        for (const char* other : {"tbtnConfig", "tbtnQuit", "edHex", "btnAddQueue", "seSendIntVal", "Memo1"})
            EXPECT_TRUE(Control(other)->isEnabled()) << other;
    }

    void Commit(const QString& text)
    {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(FreeText(), &event);
    }

    QPlainTextEdit* FreeText() const { return FindControl<QPlainTextEdit>(*form, "memIn"); }
};

}  // namespace

TEST_F(WindowOnPort, ConnectAndDisconnectSwitchTheControlsAndThePortState)
{
    Connect();
    EXPECT_EQ(PortState(), "COM9 is open.");
    ExpectPortControls(true);
    EXPECT_TRUE(RecordedMessageBoxes().empty());

    QTest::mouseClick(ToolButton("tbtnDisconnect"), Qt::LeftButton);
    EXPECT_FALSE(Port().IsOpen());
    EXPECT_EQ(PortState(), "COM9 is closed.");
    ExpectPortControls(false);

    // The port can be opened again after the disconnect.
    QTest::mouseClick(ToolButton("tbtnConnect"), Qt::LeftButton);
    EXPECT_TRUE(Port().IsOpen());
    ExpectPortControls(true);
}

// The button is disabled while connected, so only a direct call of the handler can ask
// for a second open.
TEST_F(WindowOnPort, ConnectWhileOpenOnlyWarns)
{
    Connect();
    Connection().tbtnConnectClick(ToolButton("tbtnConnect"));
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Plain);
    EXPECT_EQ(RecordedMessageBoxes()[0].Caption, "警告");
    EXPECT_EQ(RecordedMessageBoxes()[0].Text, "COM9はすでに開いているか、接続できない状態です");
    EXPECT_TRUE(Port().IsOpen());
    EXPECT_EQ(PortState(), "COM9 is open.");
}

TEST_F(WindowOnPort, PortThatCannotBeOpenedIsReportedAndLeavesTheWindowClosed)
{
    ChoosePort();
    device.reset();  // the device went away after it was chosen
    ClickConnect();
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Critical);
    EXPECT_EQ(RecordedMessageBoxes()[0].Caption, "Wirlexon");
    EXPECT_FALSE(Port().IsOpen());
    EXPECT_EQ(PortState(), "Port is closed.");
    ExpectPortControls(false);
}

// Nothing picked in the port box (the port the settings file named is gone, say): the
// error box keeps its text, and beneath it says to pick a port, not that some COM-1
// is missing.
TEST_F(WindowOnPort, ConnectWithNoPortChosenSaysToPickOne)
{
    TComComboBox* box = FindControl<TComComboBox>(*form, "cbxPort");
    box->SetPortNo(-1);
    emit box->activated(box->currentIndex());
    ASSERT_EQ(box->PortNo(), -1);
    ASSERT_EQ(Port().PortNo(), -1);
    ClickConnect();
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Critical);
    EXPECT_EQ(RecordedMessageBoxes()[0].Text, QStringLiteral("ポートをオープンできませんでした."));
    EXPECT_EQ(RecordedMessageBoxes()[0].Detail, QStringLiteral("ポートが選ばれていません。一覧からポートを選んでください。"));
    EXPECT_FALSE(Port().IsOpen());
    ExpectPortControls(false);
}

TEST_F(WindowOnPort, PerKeystrokeModeSendsEveryTypedCharacterAsItsBytes)
{
    Connect();
    QTest::keyClicks(FreeText(), "ab");
    QTest::keyClick(FreeText(), Qt::Key_Return);
    QTest::keyClick(FreeText(), Qt::Key_Backspace);
    QTest::keyClick(FreeText(), Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(FreeText(), Qt::Key_Left);    // no character
    QTest::keyClick(FreeText(), Qt::Key_Delete);  // no character
    Commit(QStringLiteral("あ"));                   // one double-byte character
    const QByteArray expected("ab\r\b\x02\x82\xa0", 7);
    EXPECT_EQ(device->Receive(expected.size()), expected);
    EXPECT_EQ(form->Counters().Transmitted(), 7);
    EXPECT_TRUE(PanelShows(2, "TX: 7")) << Controls(*form).StatusPanels(2)->text().toStdString();
    // The memo applied every key itself.
    EXPECT_TRUE(FreeText()->toPlainText().endsWith(QStringLiteral("あ")));
    EXPECT_EQ(device->ReceiveFor(200ms), QByteArray());
}

TEST_F(WindowOnPort, EnterModeSendsTheWholeTextWithCrLfBetweenLinesAndCountsItsBytes)
{
    Connect();
    FindControl<QRadioButton>(*form, "rbSelEnter")->setChecked(true);
    QTest::keyClick(FreeText(), Qt::Key_Return);  // empty area: nothing
    FreeText()->clear();
    QTest::keyClicks(FreeText(), "ab");
    EXPECT_EQ(form->StatusText(2), "TX: 0");
    QTest::keyClick(FreeText(), Qt::Key_Return);
    EXPECT_EQ(device->Receive(2), QByteArray("ab"));
    EXPECT_EQ(form->StatusText(2), "TX: 2");

    QTest::keyClicks(FreeText(), "c");
    QTest::keyClick(FreeText(), Qt::Key_Return);
    EXPECT_EQ(device->Receive(5), QByteArray("ab\r\nc"));
    EXPECT_EQ(form->Counters().Transmitted(), 7);
    EXPECT_EQ(form->StatusText(2), "TX: 7");
    EXPECT_EQ(device->ReceiveFor(200ms), QByteArray());
}

TEST_F(WindowOnPort, QuitClosesThePortAndTheWindow)
{
    Connect();
    QTest::mouseClick(ToolButton("tbtnQuit"), Qt::LeftButton);
    EXPECT_FALSE(Port().IsOpen());
    EXPECT_TRUE(WaitUntil([&] { return !form->isVisible(); }));
    // The controls keep the connected look: the program is ending.
    EXPECT_FALSE(ToolButton("tbtnConnect")->isEnabled());
}

namespace {

// 終了 with a settings file that cannot be written: the port is closed first, then the
// save fails and the window stays. From whatever state the window was in, it then
// shows the port closed (as 切断 leaves it), never a connection that is gone.
enum class QuitFrom { Closed, Connected, DeviceGone, WaitingForDevice };

const char* QuitFromName(QuitFrom state)
{
    switch (state) {
    case QuitFrom::Closed: return "Closed";
    case QuitFrom::Connected: return "Connected";
    case QuitFrom::DeviceGone: return "DeviceGone";
    case QuitFrom::WaitingForDevice: return "WaitingForDevice";
    }
    return "Unknown";
}

void PrintTo(QuitFrom state, std::ostream* os) { *os << QuitFromName(state); }

class FailedQuit : public WindowOnPort, public ::testing::WithParamInterface<QuitFrom> {
protected:
    void SetUp() override
    {
        WindowOnPort::SetUp();
        RemoveIni();
        // A folder in place of the file: no write can replace it, root's neither.
        ASSERT_TRUE(QDir().mkpath(IniPath()));
    }
    void TearDown() override
    {
        WindowOnPort::TearDown();
        QDir(IniPath()).removeRecursively();
    }

    // Takes the window to the state the test starts from.
    void Reach(QuitFrom state)
    {
        if (state == QuitFrom::Closed)
            return;
        ChangeSettings([state](TWindowSettings& s) { s.AutoReconnect = state == QuitFrom::WaitingForDevice; });
        Connect();
        if (state == QuitFrom::Connected)
            return;
        device->CloseMaster();
        if (state == QuitFrom::DeviceGone) {
            ASSERT_TRUE(WaitUntil([&] { return PortState() == "The device of COM9 is gone."; }));
        } else {
            ASSERT_TRUE(WaitUntil([&] { return Connection().WaitingForDevice(); }));
        }
    }
};

TEST_P(FailedQuit, LeavesTheWindowShowingThePortClosed)
{
    const QuitFrom state = GetParam();
    Reach(state);
    QTest::mouseClick(ToolButton("tbtnQuit"), Qt::LeftButton);

    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Text, QDir::toNativeSeparators(IniPath()) + QStringLiteral(" に書き込めません."));
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(Port().IsOpen());
    EXPECT_FALSE(Connection().WaitingForDevice());
    EXPECT_EQ(PortState(), state == QuitFrom::Closed ? "Port is closed." : "COM9 is closed.");
    ExpectPortControls(false);

    // The window works on from there as after 切断: the device (back, where it was
    // gone) connects again.
    if (state == QuitFrom::DeviceGone || state == QuitFrom::WaitingForDevice) {
        ASSERT_TRUE(device->Reopen());
    }
    ClearMessageBoxes();
    Connect();
    EXPECT_EQ(PortState(), "COM9 is open.");
    ExpectPortControls(true);
    QTest::keyClicks(FindControl<QPlainTextEdit>(*form, "memIn"), "ok");
    EXPECT_EQ(device->Receive(2), QByteArray("ok"));
}

INSTANTIATE_TEST_SUITE_P(States, FailedQuit,
                         ::testing::Values(QuitFrom::Closed, QuitFrom::Connected, QuitFrom::DeviceGone,
                                           QuitFrom::WaitingForDevice),
                         [](const ::testing::TestParamInfo<QuitFrom>& info) { return std::string(QuitFromName(info.param)); });

}  // namespace

TEST(ComComboBoxOnPorts, AutoConnectMovesTheLinkedPortToThePickedEntryAndOffClosesIt)
{
    PtyDevice com3(3);
    PtyDevice com5(5);
    TComComboBox box;
    box.SetOffText(QStringLiteral("COM接続"));
    TCommX port;
    box.SetComPort(&port);
    box.SetAutoConnect(true);
    box.SetPortNo(3);
    port.SetPortNo(3);
    port.Open();
    ASSERT_TRUE(box.IsOpen());

    box.setCurrentIndex(box.findText(QStringLiteral("COM5")));
    box.Change();
    ASSERT_TRUE(port.IsOpen());
    EXPECT_EQ(port.PortNo(), 5);
    port.SendByte('x');
    EXPECT_EQ(com5.Receive(1), QByteArray("x"));

    box.setCurrentIndex(0);
    box.Change();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(box.IsOpen());
}
