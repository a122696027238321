// The remote ports in the window: the [RemotePorts] section of the settings file (see
// RemotePortTable.h) behind the port's driver, the port list and the wait for a lost
// device.
#include "ui/mainwindow/Wirlex.h"

#include <QDir>

#include "platform/SerialPorts.h"
#include "platform/net/NetCommDriver.h"
#include "ui/widgets/ComComboBox.h"

std::shared_ptr<CommDriver> TWirlexForm::RemoteAwareDriver()
{
    // The table, not the window: the lookup may run on the thread that opens.
    return std::make_shared<RemoteAwareCommDriver>(
        DefaultCommDriver(), [table = FRemotePorts](int portNo) { return table->Lookup(portNo); });
}

bool TWirlexForm::PortPresent(int portNo) const
{
    return FRemotePorts->Lookup(portNo) || !SerialPorts().DevicePath(portNo).isEmpty();
}

void TWirlexForm::WireRemotePorts()
{
    cbxPort->SetPortSource([table = FRemotePorts] { return PortsWithRemote(SerialPorts().List(), table->Entries()); });
}

void TWirlexForm::LoadRemotePorts()
{
    FRemotePorts->Load(GetLocalAppDataFolder(false) + QStringLiteral("/Wirlex.ini"));
}
