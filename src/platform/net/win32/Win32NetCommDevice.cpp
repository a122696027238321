// Remote ports are not available in the Windows build yet: opening one fails with a
// cause that says so, and local ports are untouched.
#include <QString>

#include "platform/net/NetCommDriver.h"

std::shared_ptr<NetCommDevice> OpenNetCommDevice(const RemoteAddress& address, const NetOpenOptions&,
                                                 OpenFailure& failure)
{
    failure = OpenFailure{};
    failure.Cause = OpenFailureCause::Other;
    failure.Device = address.Text();
    failure.SystemMessage = QStringLiteral("remote ports are not supported by this build");
    return nullptr;
}
