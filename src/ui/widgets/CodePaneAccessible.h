// The code pane as assistive technology sees it: an editable multi-line text with
// Qt's accessible text interfaces, whose text is the pane's text (line ends as '\n'),
// as a plain-text edit offers it. Offsets count from the start of the pane's text.
//
// User-interface thread only. The interface does not own the pane; Qt's accessibility
// cache drops it when the pane is destroyed.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// The factory Qt asks for the interface of a TCodePane (installed by the first pane).
QAccessibleInterface* CodePaneAccessibleFactory(const QString& className, QObject* object);
