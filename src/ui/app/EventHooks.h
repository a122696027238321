// Lets a window part react to one kind of event of one control without subclassing it
// or sharing one eventFilter() among all parts.
#pragma once

#include <QEvent>
#include <QObject>
#include <functional>

// Calls `handler` for every event of `type` that reaches `target`, before the target
// sees it. The handler returns true to swallow the event. The hook lives as long as
// the target.
void HookEvent(QObject* target, QEvent::Type type, std::function<bool(QEvent*)> handler);
