#include "platform/posix/PosixCommDriver.h"

#include <QFile>
#include <cerrno>

#include "platform/PlatformLog.h"
#include "platform/SerialPorts.h"

std::shared_ptr<CommDevice> PosixCommDriver::Open(int portNo)
{
    OpenFailure ignored;
    return OpenExplained(portNo, ignored);
}

std::shared_ptr<CommDevice> PosixCommDriver::OpenExplained(int portNo, OpenFailure& failure)
{
    failure = OpenFailure{};
    const QString path = SerialPorts().DevicePath(portNo);
    if (path.isEmpty()) {
        // No entry: a link left behind by an unplugged adapter (or a stopped virtual
        // device) still tells which device is missing.
        const QString link = SerialPorts::LinkPath(portNo);
        failure = DiagnoseOpenFailure(ENOENT, QFile::symLinkTarget(link).isEmpty() ? QStringLiteral("COM%1").arg(portNo) : link);
        qCInfo(lcPlatform, "COM%d: no device (%s)", portNo, qUtf8Printable(failure.Device));
        return nullptr;
    }
    int error = 0;
    std::shared_ptr<CommDevice> device = PosixCommDevice::Open(QFile::encodeName(path).toStdString(), &error);
    if (!device) {
        failure = DiagnoseOpenFailure(error, path);
        qCInfo(lcPlatform, "COM%d: cannot open %s: %s", portNo, qUtf8Printable(failure.Device),
                  qUtf8Printable(failure.SystemMessage));
    }
    return device;
}

std::shared_ptr<CommDriver> DefaultCommDriver()
{
    return std::make_shared<PosixCommDriver>();
}
