// The port's line settings that the settings dialog edits beside the window settings:
// character size, stop bits, flow control, the two driver queue sizes and the two
// time-outs. The port holds the settings in force; this is a copy of them, which the
// dialog edits and hands back one setting at a time.
//
// TLineSettings is a plain value: copy it freely, on any thread; it checks nothing. The
// two functions work on the port and so belong to the user-interface thread, as every
// TCommX member does.
#pragma once

#include <cstdint>

#include "serial/CommDefaults.h"
#include "serial/CommX.h"

// Starts with what a new component holds.
struct TLineSettings {
    int CharSize = 8;
    TCommStopBits StopBit = csb1;
    TCommFlowCtrls FlowCtrl = cfcRtsCts;
    int BufLenTrans = DefaultBufLen;
    int BufLenReceive = DefaultBufLen;
    int TimeOutReceive = DefaultTimeOut;
    int TimeOutTrans = DefaultTimeOut;

    bool operator==(const TLineSettings&) const = default;
};

// One setting of TLineSettings, listed in the order in which 適用 puts them on the port.
enum class TLineSetting : uint8_t { CharSize, StopBit, FlowCtrl, BufLenTrans, BufLenReceive, TimeOutReceive, TimeOutTrans };

// What `port` holds now.
TLineSettings LineSettingsOf(const TCustomCommX& port);

// Puts the one setting `which` of `settings` on `port` through its setter and touches no
// other: an open port is reconfigured at once. Raises what the setter raises (ECommError
// when a live port refuses the value; CommX.h says what the port then keeps).
void PutLineSetting(TCustomCommX& port, const TLineSettings& settings, TLineSetting which);
