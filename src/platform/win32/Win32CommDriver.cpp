/*
 * Opens ports by number and turns a failure into a cause and a log line. Open goes through
 * OpenExplained and drops the explanation, so both log alike.
 */
#include "platform/win32/Win32CommDriver.h"

#include "platform/PlatformLog.h"

std::shared_ptr<CommDevice> Win32CommDriver::Open(int portNo)
{
    OpenFailure ignored;
    return OpenExplained(portNo, ignored);
}

std::shared_ptr<CommDevice> Win32CommDriver::OpenExplained(int portNo, OpenFailure& failure)
{
    // Clears what an earlier attempt left in the caller's record, so after a successful open it
    // holds only default values.
    failure = OpenFailure{};
    if (portNo < 1) {
        // No port has a number below 1: nothing was picked in the list.
        failure.Cause = OpenFailureCause::NoPortChosen;
        qCInfo(lcPlatform, "COM%d: no port chosen", portNo);
        return nullptr;
    }
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<CommDevice> device = Win32CommDevice::Open(portNo, &error);
    if (!device) {
        failure = DiagnoseOpenFailure(int(error), QStringLiteral("COM%1").arg(portNo));
        qCInfo(lcPlatform, "COM%d: cannot open: %s", portNo, qUtf8Printable(failure.SystemMessage));
    }
    return device;
}

std::shared_ptr<CommDriver> DefaultCommDriver()
{
    return std::make_shared<Win32CommDriver>();
}
