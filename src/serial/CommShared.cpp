/*
 * Carries blocks, termination requests and reports between the user-interface thread and the
 * workers. Each wait rechecks its condition under the same mutex that guards the change, so a
 * wake-up sent before the wait begins is not lost.
 */
#include "serial/CommShared.h"

void TransQueue::Post(Block block)
{
    {
        std::lock_guard lock(FLock);
        FBlocks.push_back(std::move(block));
    }
    FWake.notify_one();
}

void TransQueue::RequestTermination()
{
    {
        std::lock_guard lock(FLock);
        FTerminated = true;
    }
    FWake.notify_all();
}

void TransQueue::WaitForWork()
{
    std::unique_lock lock(FLock);
    FWake.wait(lock, [&] { return !FBlocks.empty() || FTerminated.load(); });
}

bool TransQueue::TryTake(Block& block)
{
    std::lock_guard lock(FLock);
    if (FBlocks.empty())
        return false;
    // Moving hands over the block's storage without copying its bytes.
    block = std::move(FBlocks.front());
    FBlocks.pop_front();
    return true;
}

void CommShared::RequestReceiveTermination()
{
    {
        // Setting the flag under the lock keeps it from changing between the waiter's check and
        // its sleep.
        std::lock_guard lock(ReceiveStopLock);
        ReceiveTerminated = true;
    }
    ReceiveStop.notify_all();
    // Comes after the flag, so a worker woken from WaitEvent already sees the request.
    Device->CancelWait();
}

void CommShared::WaitForReceiveTermination()
{
    std::unique_lock lock(ReceiveStopLock);
    ReceiveStop.wait(lock, [&] { return ReceiveTerminated.load(); });
}

void CommShared::Notify(CommNotice notice, uint32_t param, CommSource source)
{
    CommNotification notification;
    notification.Notice = notice;
    notification.Param = param;
    notification.Session = Session;
    notification.Source = source;
    Channel->Send(notification);
}

void CommShared::ReportLineErrors(CommSource source)
{
    uint32_t errors = 0;
    uint32_t inQueue = 0;
    if (!Device->ClearError(errors, inQueue))
        return;
    if (const uint32_t lineErrors = errors & kReportedLineErrors)
        Notify(CommNotice::Error, lineErrors, source);
}

void CommShared::CountOff(std::size_t length)
{
    std::lock_guard lock(CountLock);
    // Signed arithmetic avoids unsigned wrap: 10 pending minus 16 gives -6, stored as 0.
    const long long remaining = static_cast<long long>(PendingBytes) - static_cast<long long>(length);
    PendingBytes = remaining > 0 ? static_cast<int>(remaining) : 0;
    if (PendingBlocks > 0)
        --PendingBlocks;
}
