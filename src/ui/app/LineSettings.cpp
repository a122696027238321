/*
 * Copies line settings between the port and a plain value: reading takes all seven at once,
 * writing puts back one at a time.
 */
#include "ui/app/LineSettings.h"

TLineSettings LineSettingsOf(const TCustomCommX& port)
{
    // Filled by position, so the getters must keep the field order of TLineSettings; swapping the
    // two buffer lengths, both int, would still compile.
    return TLineSettings{port.CharSize(),      port.StopBit(),        port.FlowCtrl(),    port.BufLenTrans(),
                         port.BufLenReceive(), port.TimeOutReceive(), port.TimeOutTrans()};
}

void PutLineSetting(TCustomCommX& port, const TLineSettings& settings, TLineSetting which)
{
    switch (which) {
    case TLineSetting::CharSize: port.SetCharSize(settings.CharSize); return;
    case TLineSetting::StopBit: port.SetStopBit(settings.StopBit); return;
    case TLineSetting::FlowCtrl: port.SetFlowCtrl(settings.FlowCtrl); return;
    case TLineSetting::BufLenTrans: port.SetBufLenTrans(settings.BufLenTrans); return;
    case TLineSetting::BufLenReceive: port.SetBufLenReceive(settings.BufLenReceive); return;
    case TLineSetting::TimeOutReceive: port.SetTimeOutReceive(settings.TimeOutReceive); return;
    case TLineSetting::TimeOutTrans: port.SetTimeOutTrans(settings.TimeOutTrans); return;
    }
}
