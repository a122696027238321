// Finds a window's control, or one of its parts, by object name: the name the settings
// code, the accessibility tree and the user's own tools know it by. Tests use it in place
// of the window's members, so a window can keep its members private and still be driven
// as the user drives it.
//
//     QToolButton* connect = FindControl<QToolButton>(*form, "tbtnConnect");
//
// Only `root`'s own window (with its menus) is searched: the dialogs a window owns are
// windows of their own, with controls of their own (a dialog's Label1 is not the window's Label1), though
// the dialogs themselves are found.
//
// User-interface thread only. Throws std::logic_error (a failed test, with the name in
// the message) unless exactly one such child of `root` has that name and type.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>
#include <stdexcept>
#include <string>

// Whether `object`, a descendant of `root`, belongs to root's window rather than to a
// window (a dialog) in between.
inline bool InWindowOf(const QObject* object, const QObject& root)
{
    for (const QObject* parent = object->parent(); parent && parent != &root; parent = parent->parent()) {
        const auto* widget = qobject_cast<const QWidget*>(parent);
        if (widget && widget->isWindow() && widget->windowType() != Qt::Popup)  // a menu is the window's own
            return false;
    }
    return true;
}

template <class T>
T* FindControl(const QObject& root, const char* name)
{
    QList<T*> found = root.findChildren<T*>(QString::fromLatin1(name));
    found.removeIf([&root](T* object) { return !InWindowOf(object, root); });
    if (found.size() != 1)
        throw std::logic_error("expected one control named '" + std::string(name) + "' of the type asked for, found " +
                               std::to_string(found.size()));
    return found.front();
}
