/*
 * Keeps one process-wide list of shown message boxes, which the installed hook fills and tests
 * clear.
 */
#include "UiTestSupport.h"

std::vector<TMessageRecord>& RecordedMessageBoxes()
{
    static std::vector<TMessageRecord> records;
    return records;
}

void ClearMessageBoxes()
{
    RecordedMessageBoxes().clear();
}

void RecordMessageBoxes()
{
    MessageBoxHook = [](const TMessageRecord& record) { RecordedMessageBoxes().push_back(record); };
}
