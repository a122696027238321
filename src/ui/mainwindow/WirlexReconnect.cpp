// A device that goes away while connected (a USB adapter pulled out), and the optional
// automatic reconnection when it comes back.
//
// Without AutoReconnect the window only stops claiming the port is open: the status
// bar says the device is gone, the port stays "open" (the component refuses what is
// sent) and 切断 closes it as always. With AutoReconnect the port is closed and the
// window waits, quietly, for a device under the same COM number; the controls stay as
// they are while connected, so 切断 ends the wait, and the counters go on. Turning
// AutoReconnect off while waiting ends the wait as if it had been off at the loss.
//
// Either way a running repeat of the send list ends with the loss, and says so: there
// is no device to send to, and a repeat that resumed by itself on a device that came
// back would send what nobody asked for any more.
#include "ui/mainwindow/Wirlex.h"

#include <QTimer>

#include "platform/ProfileFile.h"
#include "platform/SerialPorts.h"
#include "ui/mainwindow/PortWaiter.h"
#include "ui/app/UiLog.h"

namespace {

const QString SerialSection = QStringLiteral("Serial");
const QString AutoReconnectKey = QStringLiteral("AutoReconnect");

QString OpenText(int portNo)
{
    return QStringLiteral("COM%1 is open.").arg(portNo);
}

QString GoneText(int portNo)
{
    return QStringLiteral("The device of COM%1 is gone.").arg(portNo);
}

QString WaitingText(int portNo)
{
    return QStringLiteral("Waiting for COM%1 to come back...").arg(portNo);
}

QString RepeatStoppedText(int portNo)
{
    return QStringLiteral("The repeat stopped: the device of COM%1 is gone.").arg(portNo);
}

void CloseLostPort(TCommX& port)
{
    port.ClearTrans();
    port.ClearReceive();
    port.Close();
}

}  // namespace

void TWirlexForm::WireReconnect()
{
    ComWaiter = new TPortWaiter([](int portNo) { return !SerialPorts().DevicePath(portNo).isEmpty(); },
                                [this](int) { ComPort->Open(); }, this);
    ComWaiter->setObjectName(QStringLiteral("ComWaiter"));
    ComWaiter->OnReopened = [this](int portNo) { SetStatusText(0, OpenText(portNo)); };
    ComPort->OnDeviceLost = [this](TCustomCommX* Sender) { ComPortDeviceLost(Sender); };
}

void TWirlexForm::ComPortDeviceLost(TCustomCommX*)
{
    const int portNo = ComPort->PortNo();
    qCWarning(lcUi, "the device of COM%d is gone%s", portNo, FSettings.AutoReconnect ? "; waiting for it" : "");
    // What was captured up to the loss is on disk now, whatever happens next.
    FlushCapture();
    if (tmSend->Enabled()) {
        qCInfo(lcUi, "the repeat stopped with the device of COM%d", portNo);
        StopRepeat();
        ShowStatusNotice(RepeatStoppedText(portNo));
    }
    if (!FSettings.AutoReconnect) {
        SetStatusText(0, GoneText(portNo));
        return;
    }
    SetStatusText(0, WaitingText(portNo));
    // The report may arrive inside a read or write that is waiting on the port; the
    // port is closed from the event loop instead, once that wait has returned. A 切断
    // in between has closed it already, and then there is nothing to wait for; with
    // AutoReconnect turned off in between, the port stays as the loss left it.
    QTimer::singleShot(0, this, [this, portNo] {
        if (!ComPort->IsOpen() || !ComPort->DeviceLost())
            return;
        if (!FSettings.AutoReconnect) {
            SetStatusText(0, GoneText(portNo));
            return;
        }
        CloseLostPort(*ComPort);
        ComWaiter->Start(portNo);
    });
}

void TWirlexForm::SetAutoReconnect(bool on)
{
    FSettings.AutoReconnect = on;
    if (on || !ComWaiter || !ComWaiter->Waiting())
        return;
    const int portNo = ComWaiter->PortNo();
    ComWaiter->Stop();
    SetStatusText(0, GoneText(portNo));
}

void TWirlexForm::StopWaitingForPort()
{
    if (ComWaiter)
        ComWaiter->Stop();
}

void TWirlexForm::LoadAutoReconnect(const ProfileFile& ini)
{
    FSettings.AutoReconnect = ini.ReadBool(SerialSection, AutoReconnectKey, false);
}

void TWirlexForm::SaveAutoReconnect(ProfileFile& ini)
{
    const QString absent = QStringLiteral("\x01");
    if (FSettings.AutoReconnect || ini.ReadString(SerialSection, AutoReconnectKey, absent) != absent)
        ini.WriteBool(SerialSection, AutoReconnectKey, FSettings.AutoReconnect);
}
