// Why a serial device would not open, told from the system's error code of the call
// that failed and from what the system shows about the device, so the user gets a cause
// and a remedy instead of a bare "cannot open".
//
// Linux (posix/PosixOpenFailure.cpp): the error is an errno. Pure but for reading the
// file system: the device's node (stat, the group database) and the process table under
// ProcRoot (each process's open descriptors), replaceable so tests can use a fake tree.
// Windows (win32/Win32OpenFailure.cpp): the error is a GetLastError() code and the path
// the port's name ("COM7"); the system's message is its FormatMessage text, in the
// user's language. Windows names no holder and no group, and ProcRoot is not used.
// Any thread; never raises.
#pragma once

#include <QString>
#include <QtGlobal>

enum class OpenFailureCause {
    None,           // nothing failed
    NoPermission,   // EACCES/EPERM: the user is not in the device's group
    InUse,          // EBUSY, or the exclusive lock is held: another program has it open
                    // (Windows: ERROR_ACCESS_DENIED and ERROR_SHARING_VIOLATION, as the
                    // system opens a COM port for one program at a time)
    NotPresent,     // no node behind the path: the adapter was unplugged, or a link points nowhere
    NotSerialPort,  // ENOTTY: the path leads to a file or device that is no serial port
    NoPortChosen,   // no port number to open (none picked in the list); Device is empty
    Other,          // anything else: the system's own message says what
    // A remote port (Device is its address; SystemMessage the system's or server's words):
    HostNotFound,         // the name does not resolve
    ConnectionRefused,    // nothing listens there: server not running, or a wrong port
    TimedOut,             // no answer to connecting: host unreachable, or a firewall
    NotRfc2217,           // connected, but the server does not speak COM-PORT-OPTION
    // The server closed at once; what it said (SystemMessage) tells why:
    HeldByAnotherClient,  // the port is in use: another client has it
    ServerDeviceFailed,   // the server could not open the device behind the port
    TurnedAway,           // some other reason, in words we do not know
    ClosedWithoutReason,  // it said nothing
};

struct OpenFailure {
    OpenFailureCause Cause = OpenFailureCause::None;
    int Error = 0;           // the errno that told the cause
    QString Device;          // the device as the system names it (links resolved where possible)
    QString Group;           // NoPermission: the group that owns the node; empty when unknown
    QString HolderProgram;   // InUse: the program that holds the device; empty when not found
    qint64 HolderPid = 0;    // InUse: its process id; 0 when not found
    QString SystemMessage;   // strerror(Error); on Windows the system's message for it
    bool PortsMayBeLinks = false;  // NotPresent: the port may be a ports-folder link (Linux),
                                   // so the remedy names a link that points nowhere

    bool IsKnown() const { return Cause != OpenFailureCause::None; }
};

struct OpenFailureRoots {
    QString ProcRoot = QStringLiteral("/proc");
};

// The diagnosis of `error` from opening `path` (a ports-folder link or a kernel node;
// on Windows the port's name).
// For InUse, the holder is the process that holds the device's whole-file lock in
// ProcRoot/locks; failing that, another process with a descriptor on it (lowest pid
// first, this process last). Processes whose descriptors cannot be read are skipped.
OpenFailure DiagnoseOpenFailure(int error, const QString& path, const OpenFailureRoots& roots = {});

// The device a path stands for: a link followed to its final target (also when that
// target does not exist), the path itself otherwise (always on Windows).
QString ResolvedDevicePath(const QString& path);
