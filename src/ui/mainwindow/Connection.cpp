#include "ui/mainwindow/Connection.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include "platform/SerialPorts.h"
#include "platform/net/NetCommDriver.h"
#include "ui/app/Application.h"
#include "ui/app/Dialogs.h"
#include "ui/app/UiLog.h"
#include "ui/mainwindow/OnFailure.h"
#include "ui/mainwindow/RemoteOpen.h"
#include "ui/mainwindow/StatusThrottle.h"
#include "ui/text/IntText.h"
#include "ui/widgets/ComComboBox.h"

namespace {

QString PortOpenText(int portNo) { return QStringLiteral("COM%1 is open.").arg(portNo); }

QString DeviceGoneText(int portNo) { return QStringLiteral("The device of COM%1 is gone.").arg(portNo); }

QString WaitingForDeviceText(int portNo) { return QStringLiteral("Waiting for COM%1 to come back...").arg(portNo); }

QString RepeatEndedByLossText(int portNo)
{
    return QStringLiteral("The repeat stopped: the device of COM%1 is gone.").arg(portNo);
}

// Queued output is dropped (and waited for), unread input discarded, then the port closed.
void RunClosingSequence(TCommX& port)
{
    if (!port.IsOpen())
        return;
    port.ClearTrans();
    port.ClearReceive();
    port.Close();
}

TPortWaiter::TPresence PresenceOrPortList(TPortWaiter::TPresence present)
{
    if (present)
        return present;
    return [](int portNo) { return !SerialPorts().DevicePath(portNo).isEmpty(); };
}

}  // namespace

TConnection::TConnection(const TConnectionControls& controls, TStatusThrottle& status, TConnectionHooks hooks,
                         QObject* parent, std::shared_ptr<CommDriver> driver)
    : QObject(parent),
      FControls(controls),
      FStatus(status),
      FHooks(std::move(hooks)),
      FPort(std::make_unique<TCommX>(parent, driver))
{
    setObjectName(QStringLiteral("Connection"));

    FControls.cbxPort->OnChange = [this](QObject* Sender) { cbxPortnameChange(Sender); };
    QComboBox* baudRate = FControls.cbxBaudRate;
    // Every user edit of the text field and every pick from the list is a change; texts
    // set from code are not.
    connect(baudRate->lineEdit(), &QLineEdit::textEdited, this, Guard([this, baudRate](const QString&) { cbxBaudRateChange(baudRate); }));
    connect(baudRate, &QComboBox::textActivated, this, Guard([this, baudRate](const QString&) { cbxBaudRateChange(baudRate); }));
    connect(FControls.cbxParity, &QComboBox::activated, this, Guard([this](int) { cbxParityChange(FControls.cbxParity); }));
    connect(FControls.tbtnConnect, &QToolButton::clicked, this, Guard([this](bool) { tbtnConnectClick(FControls.tbtnConnect); }));
    connect(FControls.tbtnDisconnect, &QToolButton::clicked, this,
            Guard([this](bool) { tbtnDisconnectClick(FControls.tbtnDisconnect); }));
    connect(FControls.tbtnQuit, &QToolButton::clicked, this, Guard([this](bool) { tbtnQuitClick(FControls.tbtnQuit); }));

    if (auto remoteAware = std::dynamic_pointer_cast<RemoteAwareCommDriver>(driver))
        FRemoteOpen = new TRemoteOpen(std::move(remoteAware), this);
    FWaiter = new TPortWaiter(PresenceOrPortList(FHooks.PortPresent), [this](int portNo) { ReopenLostPort(portNo); }, this);
    FWaiter->setObjectName(QStringLiteral("ComWaiter"));
    FWaiter->OnReopened = [this](int portNo) { FStatus.SetText(0, PortOpenText(portNo)); };
    FPort->OnDeviceLost = [this](TCustomCommX* Sender) { ComPortDeviceLost(Sender); };
}

// The port goes before the waiter (a child, deleted after the members), and closes if
// it is still open.
TConnection::~TConnection() = default;

// The off entry (index 0) keeps the port chosen before; any other state, no selection
// included, hands the box's number (-1 for none) to the component.
void TConnection::cbxPortnameChange(QObject*)
{
    if (FControls.cbxPort->currentIndex() != 0)
        FPort->SetPortNo(FControls.cbxPort->PortNo());
}

// The placeholder, other texts that are no integer and -1 leave the rate as it was.
void TConnection::cbxBaudRateChange(QObject*)
{
    const int rate = TextToIntDef(FControls.cbxBaudRate->currentText(), -1);
    if (rate != -1)
        FPort->SetBitRate(rate);
}

void TConnection::cbxParityChange(QObject*)
{
    switch (FControls.cbxParity->currentIndex()) {
    case 1: FPort->SetParityBit(cpbNone); break;
    case 2: FPort->SetParityBit(cpbEven); break;
    case 3: FPort->SetParityBit(cpbOdd); break;
    default: break;  // the placeholder, or nothing selected
    }
}

// Connected: the line settings are fixed, the sending controls work.
void TConnection::ShowPortState(bool open)
{
    if (open) {
        FControls.tbtnDisconnect->setEnabled(true);
        FControls.tbtnConnect->setEnabled(false);
    } else {
        FControls.tbtnConnect->setEnabled(true);
        FControls.tbtnDisconnect->setEnabled(false);
    }
    for (QWidget* lineSetting : {static_cast<QWidget*>(FControls.cbxBaudRate), static_cast<QWidget*>(FControls.cbxPort),
                                 static_cast<QWidget*>(FControls.cbxParity)})
        lineSetting->setEnabled(!open);
    EnableSending(open);
}

void TConnection::EnableSending(bool on)
{
    for (QWidget* sender : {FControls.btnSendQueue, FControls.btnSendSeq, FControls.memIn, FControls.tbtnTransfer})
        if (sender)
            sender->setEnabled(on);
}

void TConnection::tbtnConnectClick(QObject*)
{
    if (FPort->Handle() != INVALID_HANDLE_VALUE) {
        ShowMessageBox(FControls.tbtnConnect->window(), TMessageKind::Plain, QStringLiteral("警告"),
                       QStringLiteral("COM%1はすでに開いているか、接続できない状態です").arg(FPort->PortNo()));
        return;
    }
    if (StartRemoteOpen())
        return;
    FPort->Open();  // a failure ends the click here, the controls unchanged
    ShowPortOpened();
}

void TConnection::ShowPortOpened()
{
    FStatus.SetText(0, PortOpenText(FPort->PortNo()));
    ShowPortState(true);
    ShowRemoteLineNotice();
}

void TConnection::tbtnDisconnectClick(QObject*)
{
    StopWaitingForPort();
    EndTransfer(QStringLiteral("ポートを切断しました"));
    RunClosingSequence(*FPort);
    ShowPortClosed();
}

// The closed state as 切断 leaves it: controls, status panel 0, what the capture holds
// written out, and no repeat "sending" to the closed port.
void TConnection::ShowPortClosed()
{
    ShowPortState(false);
    FStatus.SetText(0, FControls.cbxPort->currentText() + QStringLiteral(" is closed."));
    FHooks.FlushCapture();
    FHooks.StopRepeat();
}

// The program ends here, so the controls are left as they are. A save that fails
// keeps the window open with the port already closed; the window then shows it closed,
// as 切断 would, rather than claiming a connection that is gone.
void TConnection::tbtnQuitClick(QObject*)
{
    const bool showedConnection = FControls.tbtnDisconnect->isEnabled();
    StopWaitingForPort();
    EndTransfer(QStringLiteral("終了します"));
    RunClosingSequence(*FPort);
    {
        OnFailure showClosed([this, showedConnection] {
            if (showedConnection)
                ShowPortClosed();
        });
        FHooks.SaveSettings();
    }
    FHooks.StopCapture();
    FHooks.CloseWindow();
}

void TConnection::ComPortDeviceLost(TCustomCommX*)
{
    const int portNo = FPort->PortNo();
    const bool autoReconnect = FHooks.AutoReconnect();
    qCWarning(lcUi, "the device of COM%d is gone%s", portNo, autoReconnect ? "; waiting for it" : "");
    // What was captured up to the loss is on disk now, whatever happens next.
    FHooks.FlushCapture();
    EndTransfer(QStringLiteral("機器が外れました"));
    if (FHooks.Repeating()) {
        qCInfo(lcUi, "the repeat stopped with the device of COM%d", portNo);
        FHooks.StopRepeat();
        FHooks.ShowNotice(RepeatEndedByLossText(portNo));
    }
    if (!autoReconnect) {
        FStatus.SetText(0, DeviceGoneText(portNo));
        return;
    }
    FStatus.SetText(0, WaitingForDeviceText(portNo));
    // The report may arrive inside a read or write that is waiting on the port; the
    // port is closed from the event loop instead, once that wait has returned.
    QTimer::singleShot(0, this, [this, portNo] { CloseLostPortAndWait(portNo); });
}

// A 切断 since the loss has closed the port already, and then there is nothing to wait
// for; with auto-reconnect turned off since, the port stays as the loss left it.
void TConnection::CloseLostPortAndWait(int portNo)
{
    if (!FPort->IsOpen() || !FPort->DeviceLost())
        return;
    if (!FHooks.AutoReconnect()) {
        FStatus.SetText(0, DeviceGoneText(portNo));
        return;
    }
    FPort->ClearTrans();
    FPort->ClearReceive();
    FPort->Close();
    FWaiter->Start(portNo);
}

void TConnection::AutoReconnectChanged()
{
    if (FHooks.AutoReconnect() || !FWaiter->Waiting())
        return;
    const int portNo = FWaiter->PortNo();
    StopWaitingForPort();
    FStatus.SetText(0, DeviceGoneText(portNo));
}

void TConnection::StopWaitingForPort()
{
    FWaiter->Stop();
    if (FRemoteOpen)
        FRemoteOpen->Cancel();
}

void TConnection::EndTransfer(const QString& why)
{
    if (FHooks.EndTransfer)
        FHooks.EndTransfer(why);
}
