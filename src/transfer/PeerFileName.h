// A file name that the other side of a transfer chose, made safe to create in the
// folder the user picked. Such a name is outside input: it may name other folders,
// parents, devices, or carry bytes that no file name should. Any thread; pure.
#pragma once

#include <QByteArray>
#include <QString>

namespace transfer {

// Longest name kept, in bytes of UTF-8: file systems allow 255, and the partial file's
// suffix must still fit.
constexpr int MaxPeerNameBytes = 240;

// Whether this build runs on Windows, where those rules apply.
constexpr bool PeerNamesFollowWindowsRules()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

struct PeerFileName {
    QString Name;    // a single name, safe to create in the folder; empty when refused
    QString Reason;  // why the name was refused, or that folders were dropped; empty
                     // when the name was kept whole
};

// Keeps the last path component ('/' and '\' both separate) and refuses what is left
// when it is empty, "." or "..", has control bytes, is not UTF-8, or is longer than
// MaxPeerNameBytes. With `windowsRules` it also refuses what Windows cannot hold or
// reads as something else: the characters < > : " | ? *, a trailing dot or space, and
// device names (CON, NUL, COM1, ...).
PeerFileName CheckPeerFileName(const QByteArray& raw, bool windowsRules = PeerNamesFollowWindowsRules());

// The peer's name shown for the user: printable ASCII as it is, other bytes as \xNN.
QString EscapedPeerName(const QByteArray& raw);

// A name the receiver makes up for the `index`th file of a transfer whose own name was
// refused: "received-<index>".
QString GeneratedFileName(int index);

}  // namespace transfer
