// The main window on remote ports: COM<n> entries of the settings file's [RemotePorts]
// section, opened through the real port component over the network. The far side is a
// real ser2net whose serial side is the test's pseudo-terminal.
#include <QAction>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "ConfigDialogSupport.h"
#include "ConnectedWindowFixture.h"
#include "FindControl.h"
#include "SettingsFiles.h"
#include "support/PtyDevice.h"
#include "support/Ser2netServer.h"
#include "ui/dialogs/RemotePortsDialog.h"
#include "ui/widgets/ComComboBox.h"
#include "ui/widgets/ReceivePane.h"

using namespace std::chrono_literals;

namespace {

// Wide: a remote open and ser2net's start share a loaded machine with sanitizer builds.
constexpr auto RemoteWait = 60s;

// A port number no local device has in these tests.
constexpr int RemoteOnlyPortNo = 12;

// A loopback listener that never accepts by itself: a connection to it is made by the
// kernel and then nothing answers, as with a server stuck before it speaks.
class SilentListener {
public:
    SilentListener()
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(FSocket, 4) != 0 || ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "cannot listen on the loopback interface";
        FPort = ntohs(address.sin_port);
    }
    ~SilentListener()
    {
        if (FAccepted >= 0)
            ::close(FAccepted);
        ::close(FSocket);
    }
    uint16_t Port() const { return FPort; }

    // Takes the connection the window made (it waits in the backlog).
    bool Accept()
    {
        pollfd p{FSocket, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1)
            return false;
        FAccepted = ::accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
        return FAccepted >= 0;
    }
    // True when the accepted connection's other end has closed it (end of stream),
    // whatever the window sent before.
    bool PeerClosed()
    {
        pollfd p{FAccepted, POLLIN, 0};
        char buffer[256];
        while (::poll(&p, 1, 0) == 1) {
            const ssize_t got = ::recv(FAccepted, buffer, sizeof buffer, 0);
            if (got <= 0)
                return true;
        }
        return false;
    }

private:
    int FSocket = -1;
    int FAccepted = -1;
    uint16_t FPort = 0;
};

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

    // The remote ports' editor, opened from the settings dialog.
    TRemotePortsForm* EditRemotePorts()
    {
        TConfigForm* settings = OpenConfigDialog(*form);
        FindControl<QAction>(*settings, "actRemotePorts")->trigger();
        TRemotePortsForm* editor = settings->findChild<TRemotePortsForm*>();
        EXPECT_TRUE(editor && editor->isVisible());
        return editor;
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
    // The server takes the line settings here: no word about them.
    EXPECT_FALSE(StatusTexts().Notice().contains(QStringLiteral("line settings")));
}

// A raw TCP server carries only the bytes: opening says the boxes do not change the line.
TEST_F(RemotePortWindow, RawTcpPortSaysTheLineSettingsStayOnTheServer)
{
    Serve(Ser2netServer::Kind::RawTcp);
    OpenWindowWith({QStringLiteral("COM%1=%2").arg(RemoteOnlyPortNo).arg(Server->Address())});
    ChooseAndConnect(RemoteOnlyPortNo);
    ASSERT_TRUE(OpensWithin(RemoteWait)) << FirstMessageBoxText() << "\n" << Server->Log().toStdString();
    EXPECT_EQ(StatusTexts().Notice(),
              QStringLiteral("COM%1 is %2: the line settings stay on the server; the rate and parity boxes do not "
                             "change the device.")
                  .arg(RemoteOnlyPortNo)
                  .arg(Server->Address()));
    Commit(QStringLiteral("r"));
    EXPECT_EQ(device->Receive(1, RemoteWait), QByteArray("r"));
}

namespace {

// Counts the turns of the event loop, by a 10 ms timer, while it lives.
struct EventLoopTicks {
    EventLoopTicks()
    {
        QObject::connect(&Timer, &QTimer::timeout, [this] { ++Count; });
        Timer.start(10);
    }
    int Count = 0;
    QTimer Timer;
};

}  // namespace

// Connecting runs beside the event loop: the window's timers keep running while a server
// that accepted says nothing; 切断 ends the attempt and its connection, no box follows.
TEST_F(RemotePortWindow, ConnectingKeepsTheWindowRunningAndDisconnectCancelsIt)
{
    SilentListener listener;
    OpenWindowWith({QStringLiteral("COM%1=rfc2217://127.0.0.1:%2").arg(RemoteOnlyPortNo).arg(listener.Port())});
    EventLoopTicks ticks;

    ChooseAndConnect(RemoteOnlyPortNo);
    // The click came back before the attempt could end (the server stays silent for the
    // whole negotiation limit).
    EXPECT_FALSE(Port().IsOpen());
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    EXPECT_TRUE(StatusTexts().Text(0).startsWith(QStringLiteral("Connecting COM12")));
    QToolButton* disconnect = FindControl<QToolButton>(*form, "tbtnDisconnect");
    EXPECT_TRUE(disconnect->isEnabled());
    for (const char* sender : {"memIn", "btnSendSeq", "btnSendQueue", "tbtnTransfer"})
        EXPECT_FALSE(FindControl<QWidget>(*form, sender)->isEnabled()) << sender;
    ASSERT_TRUE(listener.Accept());
    EXPECT_TRUE(WaitUntil([&] { return ticks.Count >= 10; }, RemoteWait)) << ticks.Count;

    QTest::mouseClick(disconnect, Qt::LeftButton);
    EXPECT_FALSE(Port().IsOpen());
    EXPECT_EQ(StatusTexts().Text(0), QStringLiteral("COM12 is closed."));
    EXPECT_TRUE(FindControl<QToolButton>(*form, "tbtnConnect")->isEnabled());
    EXPECT_TRUE(WaitUntil([&] { return listener.PeerClosed(); }, RemoteWait));
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    EXPECT_FALSE(Port().IsOpen());
}

// Left alone, the attempt ends with the open-failure box: the cause and its remedy.
TEST_F(RemotePortWindow, SilentServerEndsWithTheOpenFailureBoxWhileTheWindowRuns)
{
    SilentListener listener;
    OpenWindowWith({QStringLiteral("COM%1=rfc2217://127.0.0.1:%2").arg(RemoteOnlyPortNo).arg(listener.Port())});
    EventLoopTicks ticks;

    ChooseAndConnect(RemoteOnlyPortNo);
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    const int ticksAtClick = ticks.Count;
    ASSERT_TRUE(WaitUntil([] { return !RecordedMessageBoxes().empty(); }, RemoteWait));
    // The negotiation limit (2 s) passed with the event loop running.
    EXPECT_GE(ticks.Count - ticksAtClick, 20);
    EXPECT_EQ(RecordedMessageBoxes()[0].Text, QStringLiteral("ポートをオープンできませんでした."));
    EXPECT_TRUE(RecordedMessageBoxes()[0].Detail.contains(QStringLiteral("tcp://")))
        << RecordedMessageBoxes()[0].Detail.toStdString();
    EXPECT_FALSE(Port().IsOpen());
    EXPECT_EQ(StatusTexts().Text(0), QStringLiteral("COM12 is closed."));
    EXPECT_TRUE(FindControl<QToolButton>(*form, "tbtnConnect")->isEnabled());
    EXPECT_FALSE(FindControl<QToolButton>(*form, "tbtnDisconnect")->isEnabled());
}

// A server that goes away is a lost device; with auto-reconnect the window waits and
// reopens when the server is back, without blocking while it tries.
TEST_F(RemotePortWindow, StoppedServerIsWaitedForAndReopenedWithAutoReconnect)
{
    Serve(Ser2netServer::Kind::Rfc2217);
    WriteIni({QStringLiteral("[Serial]"), QStringLiteral("AutoReconnect=1"), QStringLiteral("[RemotePorts]"),
              QStringLiteral("COM%1=%2").arg(RemoteOnlyPortNo).arg(Server->Address())});
    NewWindow();
    ChooseAndConnect(RemoteOnlyPortNo);
    ASSERT_TRUE(OpensWithin(RemoteWait)) << FirstMessageBoxText();

    Server->Stop();
    ASSERT_TRUE(WaitUntil([&] { return Connection().WaitingForDevice(); }, RemoteWait)) << StatusTexts().Text(0).toStdString();
    EXPECT_FALSE(Port().IsOpen());
    ASSERT_TRUE(Server->Start());
    ASSERT_TRUE(WaitUntil([&] { return Port().IsOpen(); }, RemoteWait)) << StatusTexts().Text(0).toStdString();
    EXPECT_EQ(StatusTexts().Text(0), QStringLiteral("COM12 is open."));
    Commit(QStringLiteral("back"));
    EXPECT_EQ(device->Receive(4, RemoteWait), QByteArray("back"));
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

// The port list shows a remote entry as COM<n> with its address where a local entry
// shows its device; a raw TCP entry says the line settings are the server's; a
// malformed entry is not offered.
TEST_F(RemotePortWindow, PortListShowsRemoteEntriesWithTheirAddressAndLeavesMalformedOnesOut)
{
    OpenWindowWith({QStringLiteral("COM9=tcp://127.0.0.1:2000"), QStringLiteral("COM40= RFC2217://[::1]:2217 "),
                    QStringLiteral("COM41=telnet://host:23"), QStringLiteral("COM42=")});
    TComComboBox* box = FindControl<TComComboBox>(*form, "cbxPort");
    box->UpdatePortList();
    QStringList names;
    QMap<QString, QString> details;
    for (int i = 0; i < box->count(); ++i) {
        names << box->itemText(i);
        details[box->itemText(i)] = box->itemData(i, TComComboBox::DetailRole).toString();
    }
    EXPECT_EQ(names.count(QStringLiteral("COM9")), 1) << names.join(' ').toStdString();
    EXPECT_EQ(details["COM9"], QStringLiteral("tcp://127.0.0.1:2000 (line settings stay on the server)"));
    EXPECT_EQ(details["COM40"], QStringLiteral("rfc2217://[::1]:2217"));
    EXPECT_FALSE(names.contains(QStringLiteral("COM41")));
    EXPECT_FALSE(names.contains(QStringLiteral("COM42")));
    // In number order with the local ports.
    EXPECT_LT(names.indexOf(QStringLiteral("COM9")), names.indexOf(QStringLiteral("COM40")));

    box->SetPortNo(40);
    EXPECT_EQ(box->PortNo(), 40);
}

// The editor from the settings dialog: its OK writes the section into the settings file
// at once, the rest of the file as it was, and the port list follows.
TEST_F(RemotePortWindow, EditorFromTheSettingsDialogSavesTheSectionAndThePortListFollows)
{
    WriteIni({QStringLiteral("; kept"), QStringLiteral("[Serial]"), QStringLiteral("Port=9"),
              QStringLiteral("[RemotePorts]"), QStringLiteral("COM20=tcp://old:1")});
    NewWindow();
    auto editRemotePorts = [&] {
        TConfigForm* settings = OpenConfigDialog(*form);
        FindControl<QAction>(*settings, "actRemotePorts")->trigger();
        TRemotePortsForm* editor = settings->findChild<TRemotePortsForm*>();
        EXPECT_TRUE(editor && editor->isVisible());
        return editor;
    };
    TRemotePortsForm* editor = editRemotePorts();
    ASSERT_TRUE(editor);
    FindControl<QSpinBox>(*editor, "sePortNo")->setValue(RemoteOnlyPortNo);
    QTest::keyClicks(FindControl<QLineEdit>(*editor, "edAddress"), "rfc2217://127.0.0.1:4000");
    QTest::mouseClick(FindControl<QPushButton>(*editor, "btnAddPort"), Qt::LeftButton);
    QTest::mouseClick(FindControl<QPushButton>(*editor, "btnOK"), Qt::LeftButton);

    EXPECT_EQ(ReadIni(), (QStringList{"; kept", "[Serial]", "Port=9", "[RemotePorts]", "COM20=tcp://old:1",
                                      "COM12=rfc2217://127.0.0.1:4000"}));
    TComComboBox* box = FindControl<TComComboBox>(*form, "cbxPort");
    box->SetPortNo(RemoteOnlyPortNo);
    EXPECT_EQ(box->PortNo(), RemoteOnlyPortNo);

    // Removing writes the key empty, which reads as no entry.
    editor = editRemotePorts();
    ASSERT_TRUE(editor);
    QTableWidget* grid = FindControl<QTableWidget>(*editor, "grdRemotePorts");
    grid->selectRow(0);  // COM12, the first by number
    QTest::mouseClick(FindControl<QPushButton>(*editor, "btnRemovePort"), Qt::LeftButton);
    QTest::mouseClick(FindControl<QPushButton>(*editor, "btnOK"), Qt::LeftButton);
    EXPECT_EQ(ReadIni(), (QStringList{"; kept", "[Serial]", "Port=9", "[RemotePorts]", "COM20=tcp://old:1", "COM12="}));
    box->SetPortNo(RemoteOnlyPortNo);
    EXPECT_EQ(box->PortNo(), -1);
}

// Keys that name no port are never offered or opened, and a save keeps their lines as
// written until the user removes them in the editor.
TEST_F(RemotePortWindow, KeysThatNameNoPortSurviveASaveUntilRemoved)
{
    WriteIni({QStringLiteral("[RemotePorts]"), QStringLiteral("COM0=tcp://127.0.0.1:2000"),
              QStringLiteral("COMX=tcp://127.0.0.1:2001"), QStringLiteral("COM1000=tcp://127.0.0.1:2002"),
              QStringLiteral("com20=tcp://127.0.0.1:2020")});
    NewWindow();
    TComComboBox* box = FindControl<TComComboBox>(*form, "cbxPort");
    box->UpdatePortList();
    for (int i = 0; i < box->count(); ++i)
        EXPECT_FALSE(box->itemData(i, TComComboBox::DetailRole).toString().contains(QStringLiteral(":200")))
            << box->itemText(i).toStdString();
    box->SetPortNo(20);
    EXPECT_EQ(box->PortNo(), 20) << "a key in lower case names its port";

    TRemotePortsForm* editor = EditRemotePorts();
    ASSERT_TRUE(editor);
    QTableWidget* grid = FindControl<QTableWidget>(*editor, "grdRemotePorts");
    ASSERT_EQ(grid->rowCount(), 4);
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(grid->item(row, 2)->text().startsWith(QStringLiteral("不正: "))) << row;
    FindControl<QSpinBox>(*editor, "sePortNo")->setValue(RemoteOnlyPortNo);
    QTest::keyClicks(FindControl<QLineEdit>(*editor, "edAddress"), "rfc2217://127.0.0.1:4000");
    QTest::mouseClick(FindControl<QPushButton>(*editor, "btnAddPort"), Qt::LeftButton);
    QTest::mouseClick(FindControl<QPushButton>(*editor, "btnOK"), Qt::LeftButton);
    EXPECT_EQ(ReadIni(), (QStringList{"[RemotePorts]", "COM0=tcp://127.0.0.1:2000", "COMX=tcp://127.0.0.1:2001",
                                      "COM1000=tcp://127.0.0.1:2002", "com20=tcp://127.0.0.1:2020",
                                      "COM12=rfc2217://127.0.0.1:4000"}));

    editor = EditRemotePorts();
    ASSERT_TRUE(editor);
    grid = FindControl<QTableWidget>(*editor, "grdRemotePorts");
    ASSERT_EQ(grid->item(1, 0)->text(), QStringLiteral("COMX"));
    grid->selectRow(1);
    QTest::mouseClick(FindControl<QPushButton>(*editor, "btnRemovePort"), Qt::LeftButton);
    QTest::mouseClick(FindControl<QPushButton>(*editor, "btnOK"), Qt::LeftButton);
    EXPECT_EQ(ReadIni(), (QStringList{"[RemotePorts]", "COM0=tcp://127.0.0.1:2000", "COMX=",
                                      "COM1000=tcp://127.0.0.1:2002", "com20=tcp://127.0.0.1:2020",
                                      "COM12=rfc2217://127.0.0.1:4000"}));
}
