// The character a key press types, as the window's key filters see it.
#pragma once

#include <QKeyEvent>

// Enter is 13, Backspace 8, Tab 9, Ctrl+letter its control code; QChar() for keys that
// type nothing (arrows, function keys, and Delete, whose text some platforms fill in).
inline QChar TypedKey(const QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty() || event->key() == Qt::Key_Delete)
        return QChar();
    return text[0];
}
