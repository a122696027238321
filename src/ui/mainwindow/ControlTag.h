// A control's integer Tag, kept as a dynamic property "Tag" (0 when never set). Where a
// control's Tag is observable, the part that owns the control's concern writes it.
//
// User-interface thread only, like the controls themselves.
#pragma once

class QObject;

int Tag(const QObject* control);
void SetTag(QObject* control, int value);
