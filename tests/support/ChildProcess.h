// Children that tests start (the virtual device, the test program again) end with the
// test program: a test that dies on a failed check, a sanitizer's abort or ctest's
// time-out leaves none of them running. Main thread, before the child is started.
#pragma once

class QProcess;

// The kernel sends the child SIGTERM when the thread that starts it ends. Call before
// start(), on the thread that lives as long as the test program (the main thread).
void EndWithThisProcess(QProcess& process);
