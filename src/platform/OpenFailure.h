// Why a serial device would not open, told from the errno of the call that failed and
// from what the system shows about the device, so the user gets a cause and a remedy
// instead of a bare "cannot open".
//
// Pure but for reading the file system: the device's node (stat, the group database)
// and the process table under ProcRoot (each process's open descriptors), both roots
// replaceable so tests can use a fake tree. Any thread; never raises.
#pragma once

#include <QString>
#include <QtGlobal>

enum class OpenFailureCause {
    None,          // nothing failed
    NoPermission,  // EACCES/EPERM: the user is not in the device's group
    InUse,         // EBUSY, or the exclusive lock is held: another program has it open
    NotPresent,    // no node behind the path: the adapter was unplugged, or a link points nowhere
    Other,         // anything else: the system's own message says what
    // A remote port (Device is its address; SystemMessage the system's or server's words):
    HostNotFound,         // the name does not resolve
    ConnectionRefused,    // nothing listens there: server not running, or a wrong port
    TimedOut,             // no answer to connecting: host unreachable, or a firewall
    NotRfc2217,           // connected, but the server does not speak COM-PORT-OPTION
    HeldByAnotherClient,  // the server closed at once: another client has the port
};

struct OpenFailure {
    OpenFailureCause Cause = OpenFailureCause::None;
    int Error = 0;           // the errno that told the cause
    QString Device;          // the device as the system names it (links resolved where possible)
    QString Group;           // NoPermission: the group that owns the node; empty when unknown
    QString HolderProgram;   // InUse: the program that holds the device; empty when not found
    qint64 HolderPid = 0;    // InUse: its process id; 0 when not found
    QString SystemMessage;   // strerror(Error)

    bool IsKnown() const { return Cause != OpenFailureCause::None; }
};

struct OpenFailureRoots {
    QString ProcRoot = QStringLiteral("/proc");
};

// The diagnosis of `error` from opening `path` (a ports-folder link or a kernel node).
// For InUse, the holder is the process that holds the device's whole-file lock in
// ProcRoot/locks; failing that, another process with a descriptor on it (lowest pid
// first, this process last). Processes whose descriptors cannot be read are skipped.
OpenFailure DiagnoseOpenFailure(int error, const QString& path, const OpenFailureRoots& roots = {});

// The device a path stands for: a link followed to its final target (also when that
// target does not exist), the path itself otherwise.
QString ResolvedDevicePath(const QString& path);
