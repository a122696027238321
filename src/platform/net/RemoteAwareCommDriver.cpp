#include "platform/PlatformLog.h"
#include "platform/net/NetCommDriver.h"

RemoteAwareCommDriver::RemoteAwareCommDriver(std::shared_ptr<CommDriver> local, Lookup lookup, NetOpenOptions options)
    : FLocal(std::move(local)), FLookup(std::move(lookup)), FOptions(std::move(options))
{
}

std::shared_ptr<CommDevice> RemoteAwareCommDriver::Open(int portNo)
{
    OpenFailure ignored;
    return OpenExplained(portNo, ignored);
}

std::shared_ptr<CommDevice> RemoteAwareCommDriver::OpenExplained(int portNo, OpenFailure& failure)
{
    const std::optional<RemoteAddress> remote = FLookup ? FLookup(portNo) : std::nullopt;
    if (!remote) {
        if (!FLocal) {
            failure = OpenFailure{};
            return nullptr;
        }
        return FLocal->OpenExplained(portNo, failure);
    }
    qCInfo(lcPlatform, "COM%d: remote port %s", portNo, qUtf8Printable(remote->Text()));
    return OpenNetCommDevice(*remote, FOptions, failure);
}
