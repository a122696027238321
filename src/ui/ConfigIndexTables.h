// Index tables shared by the settings file and the configuration dialog's radio groups
// (bit length, stop bits, flow control): the index of a property value, or -1 when the
// value has none; the value of an index, false (and the value untouched) when the index
// is outside the table.
//
// Pure functions on constant tables: callable from any thread.
#pragma once

#include "serial/CommX.h"

int CharSizeIndex(int charSize);
bool CharSizeOfIndex(int index, int& charSize);
int StopBitIndex(TCommStopBits stopBit);
bool StopBitOfIndex(int index, TCommStopBits& stopBit);
int FlowCtrlIndex(TCommFlowCtrls flowCtrl);
bool FlowCtrlOfIndex(int index, TCommFlowCtrls& flowCtrl);
