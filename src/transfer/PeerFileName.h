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
    QString Reason;  // for the user (Japanese): why the name was refused, or that folders
                     // were dropped; empty when the name was kept whole
};

// Reads the name as UTF-8 when it is valid UTF-8, else as code page 932 when it is valid
// there (a name from a Japanese system), and refuses it when it is neither. Then keeps
// the last path component ('/' and '\' both separate; a code page 932 character whose
// second byte is 0x5C is no separator) and refuses what is left when it is empty, "."
// or "..", has control characters, or is longer than MaxPeerNameBytes in UTF-8. With
// `windowsRules` it also refuses what Windows cannot hold or reads as something else:
// the characters < > : " | ? *, a trailing dot or space, and device names (CON, NUL,
// COM1, ...).
PeerFileName CheckPeerFileName(const QByteArray& raw, bool windowsRules = PeerNamesFollowWindowsRules());

// The peer's name shown for the user: decoded as CheckPeerFileName reads it, with
// control, format and backslash characters as \xNN or \u{NNNN}; a name that is neither
// UTF-8 nor code page 932 as printable ASCII and \xNN for every other byte.
QString EscapedPeerName(const QByteArray& raw);

// A name the receiver makes up for the `index`th file of a transfer whose own name was
// refused: "received-<index>".
QString GeneratedFileName(int index);

}  // namespace transfer
