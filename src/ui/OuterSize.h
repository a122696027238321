// A top-level window's outer size: its client area together with the frame that the
// window manager draws around it. The settings file keeps the main window's size so,
// and a file written on a system with other frames must still open a window of the
// same outer size.
//
// User-interface thread only. Until the window system has framed the window its frame
// is unknown, so the client first takes the whole size. When the frame appears (after
// the window is shown), the client is fitted once more so that the outer size is the
// one asked for, keeping the window's centre; after that the size is the user's. Where
// no window manager draws a frame, outer and client size are the same.
#pragma once

class QSize;
class QWidget;

void SetOuterSize(QWidget* window, const QSize& outer);
QSize OuterSize(const QWidget* window);
