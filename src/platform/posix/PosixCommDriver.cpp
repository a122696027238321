#include "platform/posix/PosixCommDriver.h"

#include "platform/SerialPorts.h"

std::shared_ptr<CommDevice> PosixCommDriver::Open(int portNo)
{
    const QString path = SerialPorts().DevicePath(portNo);
    if (path.isEmpty())
        return nullptr;
    return PosixCommDevice::Open(path.toLocal8Bit().toStdString());
}

std::shared_ptr<CommDriver> DefaultCommDriver()
{
    return std::make_shared<PosixCommDriver>();
}
