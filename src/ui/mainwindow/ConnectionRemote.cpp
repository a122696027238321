// The connection part's remote ports (see Connection.h): connecting off the window's
// thread through TRemoteOpen, the wait for a lost remote device, and the notice that a
// raw TCP port keeps the server's line settings.
#include <QComboBox>
#include <QToolButton>
#include <QWidget>
#include <optional>
#include <stdexcept>

#include "platform/net/NetCommDriver.h"
#include "ui/app/Application.h"
#include "ui/mainwindow/Connection.h"
#include "ui/mainwindow/OnFailure.h"
#include "ui/mainwindow/RemoteOpen.h"
#include "ui/mainwindow/StatusThrottle.h"
#include "ui/widgets/ComComboBox.h"

bool TConnection::StartRemoteOpen()
{
    const int portNo = FPort->PortNo();
    const std::optional<RemoteAddress> address = FRemoteOpen ? FRemoteOpen->AddressOf(portNo) : std::nullopt;
    if (!address)
        return false;
    // As while connected, so that 切断 cancels; nothing can be sent yet.
    ShowPortState(true);
    EnableSending(false);
    FStatus.SetText(0, QStringLiteral("Connecting COM%1 to %2...").arg(portNo).arg(address->Text()));
    FRemoteOpen->Start(portNo, Guard([this] { FinishRemoteOpen(); }));
    return true;
}

// Runs from the event loop when the attempt has ended; a failure goes to the default
// error report with its cause and remedy, the controls back as before the click.
void TConnection::FinishRemoteOpen()
{
    OnFailure showClosed([this] {
        ShowPortState(false);
        FStatus.SetText(0, FControls.cbxPort->currentText() + QStringLiteral(" is closed."));
    });
    // The component's Open runs the event loop in its pauses; a 切断 from there would
    // close a port that Open then goes on setting up. As with a local port, the open
    // itself is not interrupted.
    FControls.tbtnDisconnect->setEnabled(false);
    FRemoteOpen->OpenPort(*FPort);
    ShowPortOpened();
}

void TConnection::ShowRemoteLineNotice()
{
    const int portNo = FPort->PortNo();
    const std::optional<RemoteAddress> address = FRemoteOpen ? FRemoteOpen->AddressOf(portNo) : std::nullopt;
    if (!address || address->Protocol != RemoteProtocol::RawTcp)
        return;
    FHooks.ShowNotice(QStringLiteral("COM%1 is %2: the line settings stay on the server; the rate and parity "
                                     "boxes do not change the device.")
                          .arg(portNo)
                          .arg(address->Text()));
}

// A remote port is reopened only from an attempt that has ended: the first check starts
// one and counts as "not yet"; its end checks again at once.
void TConnection::ReopenLostPort(int portNo)
{
    if (!FRemoteOpen) {
        FPort->Open();
        return;
    }
    if (FRemoteOpen->AddressOf(portNo) && !FRemoteOpen->Settled(portNo)) {
        if (!FRemoteOpen->Running())
            FRemoteOpen->Start(portNo, [this] { FWaiter->Check(); });
        throw std::runtime_error("still connecting");
    }
    FRemoteOpen->OpenPort(*FPort);
}
