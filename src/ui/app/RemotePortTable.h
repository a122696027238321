// The remote ports the window knows: the [RemotePorts] section of Wirlex.ini
// ("COM<n>=rfc2217://host:port" or "COM<n>=tcp://host:port", see RemoteAddress.h), read
// at start and again whenever the editor saves it.
//
// A well-formed entry names COM<n> for the port component (through the remote-aware
// driver), for the port list and for the wait for a lost device, and takes precedence
// over a local port with the same number. A malformed one (its address, or a key that
// names no port: COM0, COMX, COM1000) is kept for the editor to show and is otherwise
// left out, never fatal.
//
// Threads: every member may be called from any thread (an open run off the
// user-interface thread asks Lookup); the table guards its entries with its own lock.
// Shared by the window, its connection part and the port list (std::shared_ptr).
#pragma once

#include <QList>
#include <QString>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/SerialPorts.h"
#include "platform/net/RemoteAddress.h"

class ProfileFile;

class TRemotePortTable {
public:
    // Reads the section of the settings file at `iniPath`. A file that is missing or
    // cannot be read gives no entries; malformed entries are logged to wirlex.ui.
    void Load(const QString& iniPath);
    // Replaces the entries (what the editor saved).
    void Replace(QList<RemotePortEntry> entries);

    // Every entry, malformed ones included, in port order.
    QList<RemotePortEntry> Entries() const;
    // The address of COM<portNo> when a well-formed entry names it.
    std::optional<RemoteAddress> Lookup(int portNo) const;

private:
    mutable std::mutex FMutex;
    QList<RemotePortEntry> FEntries;
};

// What the port list shows: the machine's ports with each well-formed remote entry in
// place of a local port of the same number (or beside the others). A remote entry's
// Device is its address; a tcp:// entry's Description says the line settings stay on the
// server.
std::vector<SerialPortEntry> PortsWithRemote(std::vector<SerialPortEntry> local, const QList<RemotePortEntry>& remote);

// Writes `edited` into the [RemotePorts] section of `ini`, key by key: COM<n> with the
// entry's text (an entry whose key names no port is left as it is in the file); a key of
// `previous` that `edited` no longer has is written empty (which reads as no entry).
// Other sections and keys stay as they were. Raises what the
// profile file's writes raise (EWirlexError) when the file cannot be written.
void SaveRemotePorts(ProfileFile& ini, const QList<RemotePortEntry>& previous, const QList<RemotePortEntry>& edited);
