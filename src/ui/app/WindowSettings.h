// The user's settings for the main window that the settings dialog edits, beside the
// port's line settings (which the port itself holds): one value, owned by the main
// window. The dialog works on a copy and hands it back on 適用 or OK; Wirlex.ini is read
// into it and written from it.
//
// A plain value: copy it freely, on any thread; it checks nothing (the dialog's boxes and
// the settings file reader bound what they put in).
#pragma once

struct TWindowSettings {
    // Lines each receive pane keeps before the oldest go ([Form] ScrollBuffer).
    int DisplayBufSize = 0;
    // The text areas' margins in pixels; negative values are kept as the user set them.
    int TermLeftMargin = 0;
    int TermTopMargin = 0;
    int TermRightMargin = 0;
    int TermBottomMargin = 0;
    // The text pane shows each line's arrival time beside it ([Form] ShowTimestamps).
    bool ShowTimestamps = false;
    // Both panes keep their view and selection while the user reads ([Form] HoldView;
    // off when missing).
    bool HoldView = false;
    // Reopen a port whose device went away, once it is back ([Serial] AutoReconnect;
    // off when missing).
    bool AutoReconnect = false;
    // File transfer: XMODEM and YMODEM send 1024-byte blocks ([Transfer] OneK; off when
    // missing).
    bool TransferOneK = false;
    // A file sent as it is waits this long after each line end and after each byte, in
    // milliseconds, for devices without flow control ([Transfer] LineDelay, ByteDelay;
    // 0 when missing).
    int TransferLineDelayMs = 0;
    int TransferByteDelayMs = 0;

    bool operator==(const TWindowSettings&) const = default;
};
