// The remote ports in the window: the [RemotePorts] section of the settings file (see
// RemotePortTable.h) behind the port's driver, the port list and the wait for a lost
// device.
#include "ui/mainwindow/Wirlex.h"

#include <QDir>

#include "platform/ProfileFile.h"
#include "platform/SerialPorts.h"
#include "platform/net/NetCommDriver.h"
#include "ui/app/Application.h"
#include "ui/dialogs/RemotePortsDialog.h"
#include "ui/mainwindow/OnFailure.h"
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

void TWirlexForm::EditRemotePorts(QWidget* parent)
{
    auto* editor = new TRemotePortsForm(parent, FRemotePorts->Entries(), [] { return SerialPorts().List(); });
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowModality(Qt::WindowModal);
    // The entries as the editor was opened on them: a key the user removed is written empty.
    connect(editor, &QDialog::accepted, this, Guard([this, editor, previous = FRemotePorts->Entries()] {
        // Whatever was written, the ports in force are what the file now says.
        OnFailure reread([this] { LoadRemotePorts(); });
        ProfileFile ini(GetLocalAppDataFolder(true) + QStringLiteral("/Wirlex.ini"));
        SaveRemotePorts(ini, previous, editor->Entries());
        LoadRemotePorts();
    }));
    editor->show();
}
