// Helpers shared by the window tests.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QThread>
#include <chrono>
#include <functional>
#include <vector>

#include "platform/SerialPorts.h"
#include "support/ProcessProbe.h"
#include "support/WaitUntil.h"
#include "ui/app/Dialogs.h"

// How long a test waits for a real window system to show a window. The X server of a
// busy machine may take seconds to map one; the wait ends as soon as the window is
// exposed, so only a window that never comes uses it up.
constexpr int WindowExposeWaitMs = 30000;

// Message boxes shown since the last ClearMessageBoxes(), oldest first.
std::vector<TMessageRecord>& RecordedMessageBoxes();
void ClearMessageBoxes();
// Installs the recorder (main() does this for every test).
void RecordMessageBoxes();

// A port-list entry as the kernel's list would give it, for tests that supply the list.
inline SerialPortEntry PortEntry(int number, const QString& name, const QString& device,
                                 const QString& description = QString())
{
    SerialPortEntry entry;
    entry.Number = number;
    entry.Name = name;
    entry.Device = device;
    entry.Description = description;
    return entry;
}

// The process's CPU time while the event loop runs for `span` with nothing to do but
// what the window itself has scheduled.
using ProcessProbe::CpuOfIdleEventLoop;
