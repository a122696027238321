// Finds a window's control, or one of its parts, by object name: the name the settings
// code, the accessibility tree and the user's own tools know it by. Tests use it in place
// of the window's members, so a window can keep its members private and still be driven
// as the user drives it.
//
//     QToolButton* connect = FindControl<QToolButton>(*form, "tbtnConnect");
//
// User-interface thread only. Throws std::logic_error (a failed test, with the name in
// the message) unless exactly one child of `root` has that name and type.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

template <class T>
T* FindControl(const QObject& root, const char* name)
{
    const QList<T*> found = root.findChildren<T*>(QString::fromLatin1(name));
    if (found.size() != 1)
        throw std::logic_error("expected one control named '" + std::string(name) + "' of the type asked for, found " +
                               std::to_string(found.size()));
    return found.front();
}
