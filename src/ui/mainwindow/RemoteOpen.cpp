#include "ui/mainwindow/RemoteOpen.h"

#include <QMetaObject>
#include <utility>

#include "platform/net/NetCommDriver.h"
#include "serial/CommX.h"
#include "ui/app/UiLog.h"

// What the attempt's thread and the user-interface thread share.
struct TRemoteOpen::Attempt {
    int PortNo = 0;
    std::atomic<bool> Cancelled{false};
    // Written by the attempt's thread before it posts the outcome, read after.
    std::shared_ptr<CommDevice> Device;
    OpenFailure Failure;
};

TRemoteOpen::TRemoteOpen(std::shared_ptr<RemoteAwareCommDriver> driver, QObject* parent)
    : QObject(parent), FDriver(std::move(driver))
{
    setObjectName(QStringLiteral("RemoteOpen"));
}

TRemoteOpen::~TRemoteOpen()
{
    Cancel();
    JoinThread();
}

std::optional<RemoteAddress> TRemoteOpen::AddressOf(int portNo) const
{
    return FDriver->RemoteAddressOf(portNo);
}

void TRemoteOpen::Start(int portNo, std::function<void()> settled)
{
    Cancel();
    JoinThread();
    const std::optional<RemoteAddress> address = AddressOf(portNo);
    auto attempt = std::make_shared<Attempt>();
    attempt->PortNo = portNo;
    NetOpenOptions options = FDriver->Options();
    options.Cancelled = [attempt] { return attempt->Cancelled.load(); };
    FAttempt = attempt;
    FSettled = std::move(settled);
    FSettledPortNo = 0;
    qCInfo(lcUi, "COM%d: connecting off the window's thread", portNo);
    // Without an address (the entry went away since the caller asked) nothing is handed
    // over, and the driver's own open says what is there now.
    FThread = std::thread([this, attempt, address, options] {
        if (address)
            attempt->Device = OpenNetCommDevice(*address, options, attempt->Failure);
        if (attempt->Cancelled) {
            if (attempt->Device)
                attempt->Device->Close();
            return;
        }
        // The object outlives this thread (its destructor joins it), so posting to it is
        // safe; a cancel that comes before the event runs is seen there.
        QMetaObject::invokeMethod(this, [this, attempt] { Settle(attempt); }, Qt::QueuedConnection);
    });
}

void TRemoteOpen::Settle(const std::shared_ptr<Attempt>& attempt)
{
    if (attempt != FAttempt || attempt->Cancelled) {
        if (attempt->Device)
            attempt->Device->Close();
        return;
    }
    FAttempt.reset();
    JoinThread();
    if (attempt->Device || attempt->Failure.IsKnown())
        FDriver->HandOver(attempt->PortNo, std::move(attempt->Device), attempt->Failure);
    FSettledPortNo = attempt->PortNo;
    std::function<void()> settled = std::exchange(FSettled, nullptr);
    if (settled)
        settled();
}

void TRemoteOpen::Cancel()
{
    if (FAttempt) {
        qCInfo(lcUi, "COM%d: connecting cancelled", FAttempt->PortNo);
        FAttempt->Cancelled = true;
        FAttempt.reset();
    }
    FSettled = nullptr;
    FSettledPortNo = 0;
    FDriver->DropHandOver();
}

void TRemoteOpen::OpenPort(TCommX& port)
{
    FSettledPortNo = 0;
    struct DropAfterwards {
        RemoteAwareCommDriver& Driver;
        ~DropAfterwards() { Driver.DropHandOver(); }
    } dropAfterwards{*FDriver};
    port.Open();
}

void TRemoteOpen::JoinThread()
{
    if (FThread.joinable())
        FThread.join();
}
