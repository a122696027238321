#include "platform/posix/PosixCommDriver.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "platform/PlatformLog.h"
#include "platform/SerialPorts.h"

namespace {

// COM<portNo> is not in the list. A link left behind by an unplugged adapter (or a
// stopped virtual device) still tells which device is missing; a link whose target is
// there was left out of the list because that target is no serial port.
OpenFailure NoEntryFailure(int portNo)
{
    const QString link = SerialPorts::LinkPath(portNo);
    if (QFileInfo::exists(link))
        return DiagnoseOpenFailure(ENOTTY, link);
    if (QFile::symLinkTarget(link).isEmpty())
        return DiagnoseOpenFailure(ENOENT, QStringLiteral("COM%1").arg(portNo));
    return DiagnoseOpenFailure(ENOENT, link);
}

}  // namespace

std::shared_ptr<CommDevice> PosixCommDriver::Open(int portNo)
{
    OpenFailure ignored;
    return OpenExplained(portNo, ignored);
}

std::shared_ptr<CommDevice> PosixCommDriver::OpenExplained(int portNo, OpenFailure& failure)
{
    failure = OpenFailure{};
    if (portNo < 1) {
        // No port has a number below 1: nothing was picked in the list.
        failure.Cause = OpenFailureCause::NoPortChosen;
        qCInfo(lcPlatform, "COM%d: no port chosen", portNo);
        return nullptr;
    }
    const QString path = SerialPorts().DevicePath(portNo);
    if (path.isEmpty()) {
        failure = NoEntryFailure(portNo);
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
