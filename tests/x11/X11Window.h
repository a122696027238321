// What the X server holds for a window, read through a connection of the test's own,
// so a check sees what a window manager or task bar sees, not what Qt remembers.
#pragma once

#include <QMargins>
#include <QSize>
#include <QString>
#include <QWidget>

// The caption window managers show: the window's _NET_WM_NAME (UTF-8); empty when unset.
QString NetWmName(const QWidget* window);

// The client area's size as the server has it.
QSize ServerClientSize(const QWidget* window);

// The frame the window manager draws around the window (_NET_FRAME_EXTENTS); null
// until the manager has framed it.
QMargins FrameExtents(const QWidget* window);

// Client and frame together, as the user sees the window on the desktop.
inline QSize ServerOuterSize(const QWidget* window)
{
    return ServerClientSize(window).grownBy(FrameExtents(window));
}

