/*
 * Opens a COM port over the network when the lookup gives an address for it, and through the local
 * driver otherwise. Before either, an open consults a single hand-over slot holding the result of
 * an earlier open. That slot is the state shared between threads: it is swapped under FMutex, and
 * devices are closed after the lock is released.
 */
#include "platform/PlatformLog.h"
#include "platform/net/NetCommDriver.h"

#include <utility>

RemoteAwareCommDriver::RemoteAwareCommDriver(std::shared_ptr<CommDriver> local, Lookup lookup, NetOpenOptions options)
    : FLocal(std::move(local)), FLookup(std::move(lookup)), FOptions(std::move(options))
{
}

RemoteAwareCommDriver::~RemoteAwareCommDriver()
{
    DropHandOver();
}

std::shared_ptr<CommDevice> RemoteAwareCommDriver::Open(int portNo)
{
    OpenFailure ignored;
    return OpenExplained(portNo, ignored);
}

std::shared_ptr<CommDevice> RemoteAwareCommDriver::OpenExplained(int portNo, OpenFailure& failure)
{
    // The slot is emptied whichever port is asked for. On a match even a null device is the final
    // answer, returned with its recorded failure and no new attempt; a device for another port is
    // closed.
    std::optional<HandedOver> handedOver = TakeHandOver();
    if (handedOver && handedOver->PortNo == portNo) {
        failure = handedOver->Failure;
        return std::move(handedOver->Device);
    }
    if (handedOver && handedOver->Device)
        handedOver->Device->Close();
    const std::optional<RemoteAddress> remote = RemoteAddressOf(portNo);
    if (!remote) {
        if (!FLocal) {
            // Resets the caller's failure so that no earlier contents remain in it.
            failure = OpenFailure{};
            return nullptr;
        }
        return FLocal->OpenExplained(portNo, failure);
    }
    qCInfo(lcPlatform, "COM%d: remote port %s", portNo, qUtf8Printable(remote->Text()));
    return OpenNetCommDevice(*remote, FOptions, failure);
}

std::optional<RemoteAddress> RemoteAwareCommDriver::RemoteAddressOf(int portNo) const
{
    return FLookup ? FLookup(portNo) : std::nullopt;
}

void RemoteAwareCommDriver::HandOver(int portNo, std::shared_ptr<CommDevice> device, const OpenFailure& failure)
{
    std::optional<HandedOver> previous;
    {
        std::lock_guard lock(FMutex);
        // Only one result is held, so a newer one displaces the older, whose device is closed
        // below.
        previous = std::exchange(FHandedOver, HandedOver{portNo, std::move(device), failure});
    }
    if (previous && previous->Device)
        previous->Device->Close();
}

void RemoteAwareCommDriver::DropHandOver()
{
    std::optional<HandedOver> previous = TakeHandOver();
    if (previous && previous->Device)
        previous->Device->Close();
}

std::optional<RemoteAwareCommDriver::HandedOver> RemoteAwareCommDriver::TakeHandOver()
{
    // Taking and clearing are one step under the lock, so two simultaneous opens cannot both get
    // the device.
    std::lock_guard lock(FMutex);
    return std::exchange(FHandedOver, std::nullopt);
}
