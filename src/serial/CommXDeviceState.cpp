// TCustomCommX: what the component tells about its device beyond the classic reports:
// why an open failed, and that an open port's device went away.
#include "serial/CommXImpl.h"
#include "serial/OpenFailureText.h"
#include "serial/SerialLog.h"

void TCustomCommX::Impl::FailToOpen(const OpenFailure& failure) const
{
    const QString message = CommMessageText(CommMessage::CannotOpen, Language);
    const QString detail = OpenFailureText(failure, Language);
    qCInfo(lcSerial, "COM%d: %s %s", PortNo, qUtf8Printable(message), qUtf8Printable(detail));
    throw ECommError(CommMessage::CannotOpen, message, detail, failure.Cause);
}

bool TCustomCommX::DeviceLost() const
{
    return d->Shared && d->Shared->DeviceLost;
}

void TCustomCommX::Impl::DoDeviceLost()
{
    if (!IsOpen())
        return;
    qCWarning(lcSerial, "COM%d: the device went away", PortNo);
    if (Self->OnDeviceLost)
        Self->OnDeviceLost(Self);
}
