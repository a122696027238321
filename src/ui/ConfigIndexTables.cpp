/*
 * Maps serial property values to positions in constant tables and back, by linear search one way
 * and a bounds-checked read the other.
 */
#include "ui/ConfigIndexTables.h"

#include <cstddef>

namespace {
// The position is the index, so reordering or inserting an entry changes what existing indexes
// mean: 8 is index 1, and 5 gives -1.
const int CharSizes[] = {7, 8, 9};
const TCommStopBits StopBitsTable[] = {csb1, csb1p5, csb2};
const TCommFlowCtrls FlowCtrlsTable[] = {cfcNone, cfcRtsCts, cfcDtrDsr, cfcXonXoff};

template <class T, size_t N>
int IndexIn(const T (&table)[N], T value)
{
    for (size_t i = 0; i < N; ++i)
        if (table[i] == value)
            return int(i);
    return -1;
}

template <class T, size_t N>
bool ValueAt(const T (&table)[N], int index, T& value)
{
    // The -1 that IndexIn gives for an unlisted value is refused here too.
    if (index < 0 || index >= int(N))
        return false;
    value = table[index];
    return true;
}
}  // namespace

int CharSizeIndex(int charSize) { return IndexIn(CharSizes, charSize); }
bool CharSizeOfIndex(int index, int& charSize) { return ValueAt(CharSizes, index, charSize); }
int StopBitIndex(TCommStopBits stopBit) { return IndexIn(StopBitsTable, stopBit); }
bool StopBitOfIndex(int index, TCommStopBits& stopBit) { return ValueAt(StopBitsTable, index, stopBit); }
int FlowCtrlIndex(TCommFlowCtrls flowCtrl) { return IndexIn(FlowCtrlsTable, flowCtrl); }
bool FlowCtrlOfIndex(int index, TCommFlowCtrls& flowCtrl) { return ValueAt(FlowCtrlsTable, index, flowCtrl); }
