/*
 * Turns a callback into a Qt event filter for one event type on one object.
 */
#include "ui/app/EventHooks.h"

namespace {

class EventHook : public QObject {
public:
    EventHook(QObject* target, QEvent::Type type, std::function<bool(QEvent*)> handler)
        : QObject(target), FType(type), FHandler(std::move(handler))
    {
        // Qt asks the filter installed last first, so of two hooks on one target the newer one can
        // swallow the event before the older sees it.
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == FType)
            return FHandler(event);
        return false;
    }

private:
    QEvent::Type FType;
    std::function<bool(QEvent*)> FHandler;
};

}  // namespace

void HookEvent(QObject* target, QEvent::Type type, std::function<bool(QEvent*)> handler)
{
    new EventHook(target, type, std::move(handler));
}
