#include "platform/win32/Win32CommDriver.h"

std::shared_ptr<CommDevice> Win32CommDriver::Open(int portNo)
{
    return Win32CommDevice::Open(portNo);
}

std::shared_ptr<CommDriver> DefaultCommDriver()
{
    return std::make_shared<Win32CommDriver>();
}
