// Which file a name leads to: the same file on the same device, whatever name or link
// led there. A writer that holds a file open learns from it whether its path still
// names that file (or was deleted, moved away or replaced by another file), and a
// command can tell that a chosen name is a file someone is writing.
#pragma once

#include <QString>
#include <QtGlobal>

class QFileDevice;

struct TFileIdentity {
    quint64 Device = 0;  // the file system (volume) that holds the file
    quint64 File = 0;    // the file's number within it
    bool Valid = false;  // false: no file (or it could not be looked at)

    // Two invalid identities are not the same file: nothing is not something.
    bool SameFileAs(const TFileIdentity& other) const
    {
        return Valid && other.Valid && Device == other.Device && File == other.File;
    }
};

// Any thread. The file must stay open during the call.
TFileIdentity IdentityOfOpenFile(QFileDevice& file);

// Any thread. Links are followed; invalid when the path names nothing.
TFileIdentity IdentityOfPath(const QString& path);
