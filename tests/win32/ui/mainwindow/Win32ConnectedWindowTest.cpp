// The main window on a Windows COM port, as a user works it: pick the port, connect,
// watch bytes arrive in both panes, send a line from the input area, disconnect and
// connect again.
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "ui/WindowControls.h"
#include "WindowFixture.h"
#include "support/ComPair.h"
#include "ui/widgets/ComComboBox.h"
#include "ui/widgets/ReceivePane.h"

using namespace std::chrono_literals;

namespace {

// Puts the window on one end of a COM port pair and a ComPeer on the other, so a test can check
// what really crosses the line in either direction.
class Win32ConnectedWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WIRLEX_REQUIRE_COM_PAIR();
        if (RunningUnderWine() && !qEnvironmentVariableIsSet("LD_PRELOAD"))
            GTEST_SKIP() << "Wine fails WaitCommEvent on a pty at once (995: no modem lines), so the "
                            "window hears nothing unless tests/win32/wine/PtyModemLines.c is preloaded";
        WindowTest::SetUp();
        Peer = std::make_unique<ComPeer>(TestComPair()->Peer);
        ASSERT_TRUE(Peer->IsOpen());
    }

    void TearDown() override
    {
        WindowTest::TearDown();  // the window closes its port first
        Peer.reset();
    }

    void Connect()
    {
        Controls(*form).cbxPort()->SetPortNo(TestComPair()->Device);
        ASSERT_EQ(Controls(*form).cbxPort()->currentText(), QStringLiteral("COM%1").arg(TestComPair()->Device))
            << "the port list comes from SERIALCOMM, where Wine lists its mapped ports";
        // The change handler is called directly here, so the form takes up the chosen port before
        // the connect click.
        form->cbxPortnameChange(Controls(*form).cbxPort());
        QTest::mouseClick(Controls(*form).tbtnConnect(), Qt::LeftButton);
        ASSERT_TRUE(Controls(*form).ComPort()->IsOpen());
    }

    std::unique_ptr<ComPeer> Peer;
};

TEST_F(Win32ConnectedWindow, ShowsWhatArrivesAndSendsWhatIsTyped)
{
    Connect();
    // The length is 7 + 6 + 2 = 15 bytes: the ASCII text with its space, three two-byte
    // characters, CR and LF. Giving it leaves out the literal's closing NUL.
    const QByteArray burst = QByteArray("Wirlex \x83\x65\x83\x58\x83\x67\r\n", 15);  // テスト in code page 932
    ASSERT_TRUE(Peer->Send(burst));
    ASSERT_TRUE(WaitUntil([&] { return form->Counters().Received() >= burst.size(); })) << "received " << form->Counters().Received();
    // The counter tells that the bytes arrived, not that the pane has taken them in, so pending
    // ones are flushed before the comparison.
    Controls(*form).Memo1()->FlushPending();
    EXPECT_EQ(Controls(*form).Memo1()->Bytes(), burst);

    Controls(*form).rbSelEnter()->setChecked(true);
    Controls(*form).memIn()->setPlainText(QStringLiteral("ATZ"));
    // setPlainText leaves the cursor at the start; Return has to be pressed behind the text, as
    // after typing.
    Controls(*form).memIn()->moveCursor(QTextCursor::End);
    QTest::keyClick(Controls(*form).memIn(), Qt::Key_Return);
    // Three bytes are asked for, so a line ending sent after them is not compared.
    EXPECT_EQ(Peer->Receive(3), "ATZ");
}

TEST_F(Win32ConnectedWindow, DisconnectReleasesThePortForTheNextConnect)
{
    // The second round is the real check: Connect() asserts an open port, which fails if the first
    // disconnect kept hold of it.
    for (int round = 0; round < 2; ++round) {
        Connect();
        QTest::mouseClick(Controls(*form).tbtnDisconnect(), Qt::LeftButton);
        EXPECT_FALSE(Controls(*form).ComPort()->IsOpen()) << round;
    }
}

}  // namespace
