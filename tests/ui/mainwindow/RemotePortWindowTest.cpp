// The main window on remote ports: COM<n> entries of the settings file's [RemotePorts]
// section, opened through the real port component over the network. The far side is a
// real ser2net whose serial side is the test's pseudo-terminal.
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <memory>

#include "ConnectedWindowFixture.h"
#include "FindControl.h"
#include "SettingsFiles.h"
#include "support/PtyDevice.h"
#include "support/Ser2netServer.h"
#include "ui/widgets/ComComboBox.h"
#include "ui/widgets/ReceivePane.h"

using namespace std::chrono_literals;

namespace {

// Wide: a remote open and ser2net's start share a loaded machine with sanitizer builds.
constexpr auto RemoteWait = 60s;

// A port number no local device has in these tests.
constexpr int RemoteOnlyPortNo = 12;

class RemotePortWindow : public ConnectedWindowTest {
protected:
    RemotePortWindow() : ConnectedWindowTest({.windowInSetUp = false, .show = true}) {}

    void TearDown() override
    {
        ConnectedWindowTest::TearDown();
        Server.reset();
    }

    // ser2net serving the test's pseudo-terminal.
    void Serve(Ser2netServer::Kind kind)
    {
        if (!Ser2netServer::Available())
            GTEST_SKIP() << "ser2net is not installed (scripts/install-deps.sh installs it)";
        Server = std::make_unique<Ser2netServer>(kind, device->SlavePath());
        ASSERT_TRUE(Server->Start());
    }

    // A window started on a settings file whose [RemotePorts] section has `entries`.
    void OpenWindowWith(const QStringList& entries)
    {
        WriteIni(QStringList{QStringLiteral("[RemotePorts]")} + entries);
        NewWindow();
    }

    void ChooseAndConnect(int portNo)
    {
        TComComboBox* box = FindControl<TComComboBox>(*form, "cbxPort");
        box->SetPortNo(portNo);
        ASSERT_EQ(box->PortNo(), portNo);
        emit box->activated(box->currentIndex());
        ClickConnect();
    }

    // The port open, or a message box that says why not.
    bool OpensWithin(std::chrono::milliseconds limit)
    {
        return WaitUntil([&] { return Port().IsOpen() || !RecordedMessageBoxes().empty(); }, limit) &&
               Port().IsOpen();
    }

    void Commit(const QString& text)
    {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(FindControl<QPlainTextEdit>(*form, "memIn"), &event);
    }

    std::unique_ptr<Ser2netServer> Server;
};

}  // namespace

TEST_F(RemotePortWindow, RemoteEntryCarriesBytesBothWaysThroughTheWindow)
{
    Serve(Ser2netServer::Kind::Rfc2217);
    OpenWindowWith({QStringLiteral("COM%1=%2").arg(RemoteOnlyPortNo).arg(Server->Address())});
    ChooseAndConnect(RemoteOnlyPortNo);
    ASSERT_TRUE(OpensWithin(RemoteWait)) << FirstMessageBoxText() << "\n" << Server->Log().toStdString();

    // 0xFF travels escaped on the wire and must arrive as one byte each way.
    const QByteArray fromDevice("hello\xff\x01", 7);
    ASSERT_TRUE(device->Send(fromDevice));
    ASSERT_TRUE(WaitUntil([&] { return form->Counters().Received() >= 7; }, RemoteWait))
        << "RX " << form->Counters().Received();
    EXPECT_EQ(form->Counters().Received(), 7);
    FindControl<TReceivePane>(*form, "Memo1")->FlushPending();
    EXPECT_TRUE(FindControl<TReceivePane>(*form, "Memo1")->toPlainText().startsWith(QStringLiteral("hello")));

    Commit(QStringLiteral("ab"));
    EXPECT_EQ(device->Receive(2, RemoteWait), QByteArray("ab"));
    EXPECT_EQ(form->Counters().Transmitted(), 2);
}

// A remote entry under the number of a local device wins: the window goes to the
// network (where nobody listens) and never touches the local device.
TEST_F(RemotePortWindow, RemoteEntryTakesPrecedenceOverALocalPortOfTheSameNumber)
{
    const uint16_t nobody = Ser2netServer::FreePort();
    OpenWindowWith({QStringLiteral("COM%1=rfc2217://127.0.0.1:%2").arg(device->PortNo()).arg(nobody)});
    ChooseAndConnect(device->PortNo());
    EXPECT_FALSE(OpensWithin(RemoteWait));
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_TRUE(RecordedMessageBoxes()[0].Detail.contains(QStringLiteral("127.0.0.1:%1").arg(nobody)))
        << RecordedMessageBoxes()[0].Detail.toStdString();
    EXPECT_FALSE(Port().IsOpen());
}

// Without the section (an older file), or with a malformed entry, local ports open as
// before.
TEST_F(RemotePortWindow, LocalPortsOpenAsBeforeBesideMalformedEntriesOrWithoutTheSection)
{
    for (const QStringList& lines : {QStringList{QStringLiteral("[Serial]"), QStringLiteral("Port=9")},
                                     QStringList{QStringLiteral("[RemotePorts]"), QStringLiteral("COM9=rfc2217://")}}) {
        WriteIni(lines);
        NewWindow();
        ChooseAndConnect(device->PortNo());
        ASSERT_TRUE(OpensWithin(RemoteWait)) << FirstMessageBoxText();
        ASSERT_TRUE(device->Send("x"));
        EXPECT_TRUE(WaitUntil([&] { return form->Counters().Received() == 1; }, RemoteWait));
    }
}
