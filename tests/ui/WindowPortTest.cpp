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

#include "ConnectedWindowFixture.h"
#include "support/PtyDevice.h"
#include "ui/widgets/ComComboBox.h"
#include "ui/widgets/ReceivePane.h"

using namespace std::chrono_literals;

namespace {

// Every test here gets a window that is already shown, because the mouse and key events of QTest
// go to real widgets. Connect() opens COM9, and `device` is the far end of that port, so a test
// reads there what the window really sent and does not rely on the window's own counters alone.
class WindowOnPort : public ConnectedWindowTest {
protected:
    WindowOnPort() : ConnectedWindowTest({.show = true}) {}

    // Enabled states of the controls that follow the port.
    void ExpectPortControls(bool open)
    {
        // Exactly one of the two buttons is enabled at a time, so a click can only ask for the
        // change that is possible. The line settings follow the connect button and the senders
        // follow the disconnect button.
        EXPECT_EQ(form->tbtnConnect->isEnabled(), !open);
        EXPECT_EQ(form->tbtnDisconnect->isEnabled(), open);
        // The controls have different classes, so each is cast to QWidget*; a braced list of mixed
        // pointer types has no common element type for the loop to deduce.
        for (QWidget* lineSetting : {static_cast<QWidget*>(form->cbxBaudRate), static_cast<QWidget*>(form->cbxPort),
                                     static_cast<QWidget*>(form->cbxParity)})
            EXPECT_EQ(lineSetting->isEnabled(), !open) << lineSetting->objectName().toStdString();
        for (QWidget* sender : {static_cast<QWidget*>(form->btnSendSeq), static_cast<QWidget*>(form->btnSendQueue),
                                static_cast<QWidget*>(form->memIn)})
            EXPECT_EQ(sender->isEnabled(), open) << sender->objectName().toStdString();
        // Nothing else follows the port.
        for (QWidget* other : {static_cast<QWidget*>(form->tbtnConfig), static_cast<QWidget*>(form->tbtnQuit),
                               static_cast<QWidget*>(form->edHex), static_cast<QWidget*>(form->btnAddQueue),
                               static_cast<QWidget*>(form->seSendIntVal), static_cast<QWidget*>(form->Memo1)})
            EXPECT_TRUE(other->isEnabled()) << other->objectName().toStdString();
    }

    // Delivers text as an input method does, as a commit string without a key press, which is how
    // a kana such as あ reaches the memo. sendEvent is synchronous and leaves ownership with the
    // caller, so the event can live on the stack and has been handled on return.
    void Commit(const QString& text)
    {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(form->memIn, &event);
    }
};

}  // namespace

TEST_F(WindowOnPort, ConnectAndDisconnectSwitchTheControlsAndThePortState)
{
    Connect();
    EXPECT_EQ(form->StatusText(0), "COM9 is open.");
    ExpectPortControls(true);
    EXPECT_TRUE(RecordedMessageBoxes().empty());

    // The click has to close the port before it returns: the state is read on the next line
    // without waiting.
    QTest::mouseClick(form->tbtnDisconnect, Qt::LeftButton);
    EXPECT_FALSE(form->ComPort->IsOpen());
    EXPECT_EQ(form->StatusText(0), "COM9 is closed.");
    ExpectPortControls(false);

    // The port can be opened again after the disconnect.
    QTest::mouseClick(form->tbtnConnect, Qt::LeftButton);
    EXPECT_TRUE(form->ComPort->IsOpen());
    ExpectPortControls(true);
}

TEST_F(WindowOnPort, ConnectWhileOpenOnlyWarns)
{
    Connect();
    // The handler is called directly because the button is disabled while the port is open, and a
    // disabled button ignores mouse clicks.
    form->tbtnConnectClick(form->tbtnConnect);
    // ASSERT, not EXPECT: the lines below index the first box and must not run if there is none.
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Plain);
    EXPECT_EQ(RecordedMessageBoxes()[0].Caption, "警告");
    EXPECT_EQ(RecordedMessageBoxes()[0].Text, "COM9はすでに開いているか、接続できない状態です");
    EXPECT_TRUE(form->ComPort->IsOpen());
    EXPECT_EQ(form->StatusText(0), "COM9 is open.");
}

TEST_F(WindowOnPort, PortThatCannotBeOpenedIsReportedAndLeavesTheWindowClosed)
{
    ChoosePort();
    device.reset();  // the device went away after it was chosen
    ClickConnect();
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Critical);
    EXPECT_EQ(RecordedMessageBoxes()[0].Caption, "Wirlexon");
    EXPECT_FALSE(form->ComPort->IsOpen());
    // No port was ever opened, so the panel names none; after a real disconnect it would read
    // "COM9 is closed."
    EXPECT_EQ(form->StatusText(0), "Port is closed.");
    ExpectPortControls(false);
}

// Nothing picked in the port box (the port the settings file named is gone, say): the
// error box keeps its text, and beneath it says to pick a port, not that some COM-1
// is missing.
TEST_F(WindowOnPort, ConnectWithNoPortChosenSaysToPickOne)
{
    form->cbxPort->SetPortNo(-1);
    form->cbxPortnameChange(form->cbxPort);
    // Confirms that the box really holds no port before connecting, or the test could pass through
    // some other open error.
    ASSERT_EQ(form->cbxPort->PortNo(), -1);
    ClickConnect();
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Critical);
    EXPECT_EQ(RecordedMessageBoxes()[0].Text, QStringLiteral("ポートをオープンできませんでした."));
    EXPECT_EQ(RecordedMessageBoxes()[0].Detail, QStringLiteral("ポートが選ばれていません。一覧からポートを選んでください。"));
    EXPECT_FALSE(form->ComPort->IsOpen());
    ExpectPortControls(false);
}

// Seven bytes are expected from six keys and one commit: a, b, CR alone for Return, BS, 0x02 for
// Ctrl+B (0x42 & 0x1F), then the two Shift_JIS bytes 82 A0 for あ. Left and Delete come before あ,
// so a stray byte from either would shift the tail and break the comparison.
TEST_F(WindowOnPort, PerKeystrokeModeSendsEveryTypedCharacterAsItsBytes)
{
    Connect();
    QTest::keyClicks(form->memIn, "ab");
    QTest::keyClick(form->memIn, Qt::Key_Return);
    QTest::keyClick(form->memIn, Qt::Key_Backspace);
    QTest::keyClick(form->memIn, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(form->memIn, Qt::Key_Left);    // no character
    QTest::keyClick(form->memIn, Qt::Key_Delete);  // no character
    Commit(QStringLiteral("あ"));                   // one double-byte character
    const QByteArray expected("ab\r\b\x02\x82\xa0", 7);
    EXPECT_EQ(device->Receive(expected.size()), expected);
    EXPECT_EQ(TransTotal, 7);
    EXPECT_TRUE(PanelShows(2, "TX: 7")) << form->StatusPanels[2]->text().toStdString();
    // The memo applied every key itself.
    EXPECT_TRUE(form->memIn->toPlainText().endsWith(QStringLiteral("あ")));
    // Listens a little longer, so that bytes sent beyond the expected seven fail the test too.
    EXPECT_EQ(device->ReceiveFor(200ms), QByteArray());
}

// Return sends the whole text held at that moment, not just the last line. The first one sends
// "ab", 2 bytes with no line end after them. The memo then goes on to a second line, so after "c"
// the next Return sends "ab", CR LF and "c", 5 bytes, and the total becomes 7.
TEST_F(WindowOnPort, EnterModeSendsTheWholeTextWithCrLfBetweenLinesAndCountsItsBytes)
{
    Connect();
    form->rbSelEnter->setChecked(true);
    QTest::keyClick(form->memIn, Qt::Key_Return);  // empty area: nothing
    // Starts again from an empty text, whatever the Return above left in the memo.
    form->memIn->clear();
    QTest::keyClicks(form->memIn, "ab");
    // Typing alone sends nothing in this mode. StatusText gives the newest text asked for, so no
    // wait for the label to be drawn is needed.
    EXPECT_EQ(form->StatusText(2), "TX: 0");
    QTest::keyClick(form->memIn, Qt::Key_Return);
    EXPECT_EQ(device->Receive(2), QByteArray("ab"));
    EXPECT_EQ(form->StatusText(2), "TX: 2");

    QTest::keyClicks(form->memIn, "c");
    QTest::keyClick(form->memIn, Qt::Key_Return);
    EXPECT_EQ(device->Receive(5), QByteArray("ab\r\nc"));
    EXPECT_EQ(TransTotal, 7);
    EXPECT_EQ(form->StatusText(2), "TX: 7");
    EXPECT_EQ(device->ReceiveFor(200ms), QByteArray());
}

TEST_F(WindowOnPort, QuitClosesThePortAndTheWindow)
{
    Connect();
    QTest::mouseClick(form->tbtnQuit, Qt::LeftButton);
    EXPECT_FALSE(form->ComPort->IsOpen());
    // The window may take some turns of the event loop to disappear, while the port must already
    // be closed when the click returns.
    EXPECT_TRUE(WaitUntil([&] { return !form->isVisible(); }));
    // The controls keep the connected look: the program is ending.
    EXPECT_FALSE(form->tbtnConnect->isEnabled());
}

// Runs without the main window: one box, one port and two devices, so that a move from COM3 to
// COM5 can be seen at the other end.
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
    // The box was given no open call of its own; it reports the state of the port linked to it.
    ASSERT_TRUE(box.IsOpen());

    box.setCurrentIndex(box.findText(QStringLiteral("COM5")));
    box.Change();
    ASSERT_TRUE(port.IsOpen());
    EXPECT_EQ(port.PortNo(), 5);
    // The port number alone could change without the connection moving; a byte arriving at COM5
    // proves that the new device is the one open.
    port.SendByte('x');
    EXPECT_EQ(com5.Receive(1), QByteArray("x"));

    // Entry 0 is the off entry, shown with the text set above; picking it closes the port instead
    // of moving it.
    box.setCurrentIndex(0);
    box.Change();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(box.IsOpen());
}
