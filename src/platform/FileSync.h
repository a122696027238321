// Forcing a file's written data out of the operating system's cache onto the storage
// device, so that a crash of the machine (not only of the program) keeps it.
#pragma once

class QFileDevice;

// Waits until the data written to `file` so far is on the storage device. Any thread;
// the file must stay open during the call. False when the device reports a failure
// (the data may then be lost even though every write succeeded).
bool SyncFileData(QFileDevice& file);
