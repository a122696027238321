// A control's integer Tag: a number the window keeps on a control for others to read
// (the code pane's mode on its combo box, the repeat flags on the send buttons). Kept
// as the control's dynamic property "Tag"; 0 until set. User-interface thread only.
#pragma once

#include <QObject>
#include <QVariant>

inline int Tag(const QObject* control)
{
    return control->property("Tag").toInt();
}

inline void SetTag(QObject* control, int value)
{
    control->setProperty("Tag", value);
}
