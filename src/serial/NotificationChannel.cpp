#include "serial/NotificationChannel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace {

QEvent::Type DrainEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Lives on the user-interface thread; each posted event drains the channel there.
class ChannelReceiver : public QObject {
public:
    explicit ChannelReceiver(std::weak_ptr<NotificationChannel> channel) : FChannel(std::move(channel)) {}

protected:
    // Drain events are the only custom events this object gets. The event is not
    // looked at: it was made on a worker thread and reached us through Qt's own
    // (uninstrumented) locking, which ThreadSanitizer cannot see; the channel's lock,
    // which it can see, orders everything that matters.
    void customEvent(QEvent*) override
    {
        if (auto channel = FChannel.lock())
            channel->Drain();
    }

private:
    std::weak_ptr<NotificationChannel> FChannel;
};

}  // namespace

NotificationChannel::NotificationChannel(Handler handler) : FHandler(std::move(handler)) {}

std::shared_ptr<NotificationChannel> NotificationChannel::Create(Handler handler)
{
    std::shared_ptr<NotificationChannel> channel(new NotificationChannel(std::move(handler)));
    channel->FReceiver = new ChannelReceiver(channel);
    return channel;
}

NotificationChannel::~NotificationChannel()
{
    // Normally gone already (Shutdown); if not, it must still die on its own thread.
    if (FReceiver)
        FReceiver->deleteLater();
}

bool NotificationChannel::Send(const CommNotification& notification)
{
    auto pending = std::make_shared<Pending>();
    pending->Notification = notification;

    std::unique_lock lock(FLock);
    if (FClosed || notification.Session < FFirstLiveSession)
        return false;
    pending->Sequence = FNextSequence++;
    FQueue.push_back(pending);
    if (FReceiver)
        QCoreApplication::postEvent(FReceiver, new QEvent(DrainEventType()));
    FFinished.wait(lock, [&] { return pending->Finished; });
    return pending->Handled;
}

std::shared_ptr<NotificationChannel::Pending> NotificationChannel::TakeNext(std::optional<CommSource> only, uint64_t before)
{
    std::lock_guard lock(FLock);
    if (FClosed)
        return nullptr;
    for (auto it = FQueue.begin(); it != FQueue.end() && (*it)->Sequence < before; ++it) {
        if (!only || (*it)->Notification.Source == *only) {
            auto pending = *it;
            FQueue.erase(it);
            FRunning.push_back(pending);
            return pending;
        }
    }
    return nullptr;
}

void NotificationChannel::Finish(const std::shared_ptr<Pending>& pending, bool handled)
{
    std::lock_guard lock(FLock);
    std::erase(FRunning, pending);
    if (!pending->Finished)
        pending->Handled = handled;
    pending->Finished = true;
    FFinished.notify_all();
}

void NotificationChannel::ReleaseRunning(CommSource source)
{
    std::lock_guard lock(FLock);
    for (auto& pending : FRunning) {
        if (pending->Notification.Source == source && !pending->Finished) {
            // The handler is under way and will finish: the sender counts it as run.
            pending->Handled = true;
            pending->Finished = true;
        }
    }
    FFinished.notify_all();
}

uint64_t NotificationChannel::NextSequence()
{
    std::lock_guard lock(FLock);
    return FNextSequence;
}

void NotificationChannel::Drain(std::optional<CommSource> only)
{
    auto keepAlive = shared_from_this();  // a handler may drop the component's reference
    // Only what is queued now: a worker released by a handler sends again at once, and
    // a loop that took that too would run for as long as the stream lasts.
    const uint64_t before = NextSequence();
    while (auto pending = TakeNext(only, before)) {
        // The sender is released however the handler ends, an exception included.
        struct Release {
            NotificationChannel* Channel;
            std::shared_ptr<Pending> Item;
            ~Release() { Channel->Finish(Item, true); }
        } release{this, pending};
        if (FHandler)
            FHandler(pending->Notification);
    }
}

void NotificationChannel::Cancel(uint64_t session)
{
    std::lock_guard lock(FLock);
    FFirstLiveSession = std::max(FFirstLiveSession, session + 1);
    for (auto it = FQueue.begin(); it != FQueue.end();) {
        if ((*it)->Notification.Session <= session) {
            (*it)->Finished = true;
            it = FQueue.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& pending : FRunning)
        if (pending->Notification.Session <= session)
            pending->Finished = true;
    FFinished.notify_all();
}

void NotificationChannel::Shutdown()
{
    QObject* receiver = nullptr;
    {
        std::lock_guard lock(FLock);
        FClosed = true;
        for (auto& pending : FQueue)
            pending->Finished = true;
        FQueue.clear();
        for (auto& pending : FRunning)
            pending->Finished = true;
        receiver = FReceiver;
        FReceiver = nullptr;
        FFinished.notify_all();
    }
    // FHandler stays: a handler may be running further up the stack right now.
    delete receiver;
}
