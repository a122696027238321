// The component's default queue sizes and time-outs. A new component starts with them,
// the settings file falls back to them for missing keys, and the configuration dialog
// offers them as its standard values (and takes the buffer size as its floor).
#pragma once

// Bytes of each driver queue (BufLenTrans, BufLenReceive); BufLenTrans is also the
// largest block one Write hands to the transmit worker.
inline constexpr int DefaultBufLen = 2048;

// Milliseconds a write or a waiting read may take (TimeOutTrans, TimeOutReceive).
inline constexpr int DefaultTimeOut = 3000;
