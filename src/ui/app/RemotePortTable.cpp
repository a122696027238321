/*
 * Keeps the table of remote ports read from the settings file, merges it into the list of local
 * ports and writes edits back. Load parses the file and passes the result to Replace; Entries and
 * Lookup read the same list under the same mutex. The two free functions work only on the lists
 * they are given.
 */
#include "ui/app/RemotePortTable.h"

#include <QFile>
#include <algorithm>

#include "platform/ProfileFile.h"
#include "ui/app/UiLog.h"

namespace {

const QString RemotePortsSection = QStringLiteral("RemotePorts");

QString KeyOf(int portNo) { return QStringLiteral("COM%1").arg(portNo); }

// The key the entry stands under in the file.
QString KeyOf(const RemotePortEntry& entry) { return entry.BadKey.isEmpty() ? KeyOf(entry.PortNo) : entry.BadKey; }

}  // namespace

void TRemotePortTable::Load(const QString& iniPath)
{
    QFile file(iniPath);
    QList<RemotePortEntry> entries;
    // A file that cannot be opened leaves the list empty, and Replace then clears the table.
    if (file.open(QIODevice::ReadOnly))
        entries = ReadRemotePorts(file.readAll());
    for (const RemotePortEntry& entry : entries) {
        // Only the log says "left out": the entry itself stays in the table, and its users skip
        // it.
        if (!entry.BadKey.isEmpty())
            qCWarning(lcUi, "[RemotePorts] %s=%s is left out: the key names no port (COM1 to COM%d)",
                      qUtf8Printable(entry.BadKey), qUtf8Printable(entry.Text), MaxRemotePortNo);
        else if (!entry.Parse.Address)
            qCWarning(lcUi, "[RemotePorts] COM%d=%s is left out: %s", entry.PortNo, qUtf8Printable(entry.Text),
                      qUtf8Printable(RemoteAddressErrorText(entry.Parse.Error, true)));
    }
    Replace(std::move(entries));
}

void TRemotePortTable::Replace(QList<RemotePortEntry> entries)
{
    // Parsing is over by now, so readers wait only for the swap.
    std::lock_guard lock(FMutex);
    FEntries = std::move(entries);
}

QList<RemotePortEntry> TRemotePortTable::Entries() const
{
    std::lock_guard lock(FMutex);
    // The caller gets its own copy, which a later Replace does not change.
    return FEntries;
}

std::optional<RemoteAddress> TRemotePortTable::Lookup(int portNo) const
{
    std::lock_guard lock(FMutex);
    // The first entry with a proper key and this number decides, and later ones are not looked at.
    for (const RemotePortEntry& entry : FEntries)
        if (entry.PortNo == portNo && entry.BadKey.isEmpty())
            return entry.UsableAddress();
    return std::nullopt;
}

std::vector<SerialPortEntry> PortsWithRemote(std::vector<SerialPortEntry> local, const QList<RemotePortEntry>& remote)
{
    for (const RemotePortEntry& entry : remote) {
        const std::optional<RemoteAddress> address = entry.UsableAddress();
        if (!address)
            continue;
        // The remote port takes the place of a local one with its number: local COM1 and COM3 with
        // a remote COM3 give COM1, then the remote COM3 at the end.
        std::erase_if(local, [&entry](const SerialPortEntry& port) { return port.Number == entry.PortNo; });
        SerialPortEntry port;
        port.Number = entry.PortNo;
        port.Name = KeyOf(entry.PortNo);
        port.Device = address->Text();
        if (address->Protocol == RemoteProtocol::RawTcp)
            port.Description = QStringLiteral("line settings stay on the server");
        local.push_back(port);
    }
    return local;
}

void SaveRemotePorts(ProfileFile& ini, const QList<RemotePortEntry>& previous, const QList<RemotePortEntry>& edited)
{
    for (const RemotePortEntry& entry : edited) {
        // A key that names no port cannot be edited, only removed: its line stays as the
        // user wrote it.
        if (entry.BadKey.isEmpty())
            ini.WriteString(RemotePortsSection, KeyOf(entry.PortNo), entry.Text.trimmed());
    }
    for (const RemotePortEntry& old : previous) {
        const bool kept = std::any_of(edited.begin(), edited.end(), [&old](const RemotePortEntry& entry) {
            // Keys are compared as they stand in the file but without regard to case, so "com5"
            // and "COM5" count as the same line. With COM3 and COM5 before and only COM5 after,
            // COM3 alone is written with a null string.
            return KeyOf(entry).compare(KeyOf(old), Qt::CaseInsensitive) == 0;
        });
        if (!kept)
            ini.WriteString(RemotePortsSection, KeyOf(old), QString());
    }
}
