// Helpers shared by the window tests.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <vector>

#include "support/WaitUntil.h"
#include "ui/app/Dialogs.h"

// Message boxes shown since the last ClearMessageBoxes(), oldest first.
std::vector<TMessageRecord>& RecordedMessageBoxes();
void ClearMessageBoxes();
// Installs the recorder (main() does this for every test).
void RecordMessageBoxes();
