// The road from the port workers to the user-interface thread.
//
// A worker hands over a notification and blocks until the user-interface thread has run
// the handler for it, so a worker never runs ahead of the program's reaction (the
// receive worker does not wait for new bytes before OnReceive has fetched the old ones).
// Notifications are handled in the order they were sent.
//
// The user-interface thread runs the handlers when its event loop delivers the event
// that each Send posts, and whenever one of the component's own waits calls Drain().
//
// Threads. Create, Drain, Cancel and Shutdown belong to the user-interface thread (the
// thread that created the channel); Send to the workers. The channel is shared between
// the component and its workers; it stays valid while any of them holds it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QObject;

// The three reports, numbered as the classic window messages they stand for.
enum class CommNotice : uint32_t {
    Receive = 0x0500,  // WM_COMMRECEIVE: characters arrived in the input queue
    Break = 0x0501,    // WM_COMMBREAK: Param is the event mask that held the break
    Error = 0x0502,    // WM_COMMERROR: Param is the line error bits (0x0E mask)
};

enum class CommSource { TransmitThread, ReceiveThread };

struct CommNotification {
    CommNotice Notice = CommNotice::Receive;
    uint32_t Param = 0;
    uint64_t Session = 0;  // the port session that sent it; stale ones are dropped
    CommSource Source = CommSource::ReceiveThread;
};

class NotificationChannel : public std::enable_shared_from_this<NotificationChannel> {
public:
    using Handler = std::function<void(const CommNotification&)>;

    // User-interface thread. The handler runs on this thread only.
    static std::shared_ptr<NotificationChannel> Create(Handler handler);
    ~NotificationChannel();

    NotificationChannel(const NotificationChannel&) = delete;
    NotificationChannel& operator=(const NotificationChannel&) = delete;

    // Worker thread. Blocks until the handler has returned, or until the notification
    // is dropped (its session was cancelled, or the channel shut down). True when the
    // handler ran.
    bool Send(const CommNotification& notification);

    // User-interface thread. Runs the handlers of everything that was pending when it
    // was called, in order; with `only`, just the notifications of that source (the
    // others keep their place). What arrives meanwhile waits for the event its Send
    // posted, so a steady stream of notifications cannot keep the event loop (timers,
    // input, painting) from its turn. Handlers may re-enter Drain (through a wait that
    // processes events).
    void Drain(std::optional<CommSource> only = std::nullopt);

    // User-interface thread, from a wait inside a handler. The senders of `source`
    // whose handlers are running further up this thread's stack return now; their
    // handlers still run to the end. A handler that waits for the very worker it is
    // handling a report of (ClearTrans, Close or a full Write inside OnError, waiting
    // for the transmit worker to count off the block it reported on) would otherwise
    // wait forever. Order is kept: what that worker sends next queues behind.
    void ReleaseRunning(CommSource source);

    // User-interface thread. Drops what sessions up to `session` sent or will send:
    // pending senders return at once, so do those whose handlers are running further up
    // the stack, and later sends of those sessions return at once.
    void Cancel(uint64_t session);

    // User-interface thread, once, before the owner goes away. No handler runs after
    // it; every sender, now and later, returns at once (also one whose handler is
    // running further up the stack).
    void Shutdown();

private:
    struct Pending {
        CommNotification Notification;
        uint64_t Sequence = 0;  // order of arrival
        bool Finished = false;
        bool Handled = false;
    };

    explicit NotificationChannel(Handler handler);
    std::shared_ptr<Pending> TakeNext(std::optional<CommSource> only, uint64_t before);
    uint64_t NextSequence();
    void Finish(const std::shared_ptr<Pending>& pending, bool handled);

    Handler FHandler;  // user-interface thread only

    std::mutex FLock;
    std::condition_variable FFinished;
    std::deque<std::shared_ptr<Pending>> FQueue;  // guarded by FLock
    // Taken by Drain, handler not yet returned (nested Drains stack up here).
    std::vector<std::shared_ptr<Pending>> FRunning;  // guarded by FLock
    uint64_t FFirstLiveSession = 0;               // guarded by FLock
    uint64_t FNextSequence = 0;                   // guarded by FLock
    bool FClosed = false;                         // guarded by FLock
    QObject* FReceiver = nullptr;                 // guarded by FLock; lives on the UI thread
};
