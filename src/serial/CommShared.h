// What the component shares with the two workers of one port session.
//
// A session lasts from Open to Close. The workers hold it by shared pointer, so the
// device, the locks, the counters and the notification channel stay valid until the
// last worker has ended, whatever order Close, destruction and program exit come in.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/CommDriver.h"
#include "serial/NotificationChannel.h"

// The transmit worker's queue of blocks: keeps their order, wakes the worker for each
// new block and for the termination request. Any thread.
class TransQueue {
public:
    using Block = std::vector<uint8_t>;

    void Post(Block block);
    void RequestTermination();
    bool TerminationRequested() const { return FTerminated.load(); }
    // Blocks until a block is queued or termination is requested.
    void WaitForWork();
    // Takes the oldest block; false when the queue is empty.
    bool TryTake(Block& block);

private:
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::deque<Block> FBlocks;  // guarded by FLock
    std::atomic<bool> FTerminated{false};
};

struct CommShared {
    CommShared(std::shared_ptr<CommDevice> device, std::shared_ptr<NotificationChannel> channel, uint64_t session)
        : Device(std::move(device)), Channel(std::move(channel)), Session(session)
    {
    }

    const std::shared_ptr<CommDevice> Device;
    const std::shared_ptr<NotificationChannel> Channel;
    const uint64_t Session;

    // Taken by the transmit worker around the start of a port write and by ClearTrans
    // around each purge. Never held together with CountLock.
    std::mutex WriteLock;
    // Guards the two transmit counters.
    std::mutex CountLock;
    int PendingBytes = 0;   // bytes accepted by Write and not yet finished
    int PendingBlocks = 0;  // blocks posted and not yet finished

    // Written by the user-interface thread, read by the transmit worker.
    std::atomic<int> Clearing{0};   // ClearTrans calls under way (they may nest)
    std::atomic<int> CharTime{0};   // ms, the half-duplex character time
    std::atomic<uint8_t> FlowCtrl{0};  // a TCommFlowCtrls

    TransQueue Queue;

    // The receive worker's termination request, and the wait it sleeps in when the
    // device can no longer report events.
    std::atomic<bool> ReceiveTerminated{false};
    // Set by the receive worker when the device went away; never cleared.
    std::atomic<bool> DeviceLost{false};
    std::mutex ReceiveStopLock;
    std::condition_variable ReceiveStop;
    void RequestReceiveTermination();
    void WaitForReceiveTermination();

    // Sends a notification from a worker; returns when it has been handled or dropped.
    void Notify(CommNotice notice, uint32_t param, CommSource source);
    // Collects the line errors and reports overrun, parity and framing errors.
    void ReportLineErrors(CommSource source);

    // Counts one block off (never below zero).
    void CountOff(std::size_t length);
};

// The line error bits that are reported: CE_OVERRUN, CE_RXPARITY, CE_FRAME.
constexpr uint32_t kReportedLineErrors = 0x0E;
// The most blocks in flight at once (queued plus the one being written).
constexpr int kMaxBlocksInFlight = 32;
