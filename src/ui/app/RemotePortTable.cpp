#include "ui/app/RemotePortTable.h"

#include <QFile>
#include <algorithm>

#include "platform/ProfileFile.h"
#include "ui/app/UiLog.h"

namespace {

const QString RemotePortsSection = QStringLiteral("RemotePorts");

QString KeyOf(int portNo) { return QStringLiteral("COM%1").arg(portNo); }

}  // namespace

void TRemotePortTable::Load(const QString& iniPath)
{
    QFile file(iniPath);
    QList<RemotePortEntry> entries;
    if (file.open(QIODevice::ReadOnly))
        entries = ReadRemotePorts(file.readAll());
    for (const RemotePortEntry& entry : entries)
        if (!entry.Parse.Address)
            qCWarning(lcUi, "[RemotePorts] COM%d=%s is left out: %s", entry.PortNo, qUtf8Printable(entry.Text),
                      qUtf8Printable(RemoteAddressErrorText(entry.Parse.Error, true)));
    Replace(std::move(entries));
}

void TRemotePortTable::Replace(QList<RemotePortEntry> entries)
{
    std::lock_guard lock(FMutex);
    FEntries = std::move(entries);
}

QList<RemotePortEntry> TRemotePortTable::Entries() const
{
    std::lock_guard lock(FMutex);
    return FEntries;
}

std::optional<RemoteAddress> TRemotePortTable::Lookup(int portNo) const
{
    std::lock_guard lock(FMutex);
    for (const RemotePortEntry& entry : FEntries)
        if (entry.PortNo == portNo)
            return entry.Parse.Address;
    return std::nullopt;
}

std::vector<SerialPortEntry> PortsWithRemote(std::vector<SerialPortEntry> local, const QList<RemotePortEntry>& remote)
{
    for (const RemotePortEntry& entry : remote) {
        if (!entry.Parse.Address)
            continue;
        std::erase_if(local, [&entry](const SerialPortEntry& port) { return port.Number == entry.PortNo; });
        SerialPortEntry port;
        port.Number = entry.PortNo;
        port.Name = KeyOf(entry.PortNo);
        port.Device = entry.Parse.Address->Text();
        if (entry.Parse.Address->Protocol == RemoteProtocol::RawTcp)
            port.Description = QStringLiteral("line settings stay on the server");
        local.push_back(port);
    }
    return local;
}

void SaveRemotePorts(ProfileFile& ini, const QList<RemotePortEntry>& previous, const QList<RemotePortEntry>& edited)
{
    for (const RemotePortEntry& entry : edited)
        ini.WriteString(RemotePortsSection, KeyOf(entry.PortNo), entry.Text.trimmed());
    for (const RemotePortEntry& old : previous) {
        const bool kept = std::any_of(edited.begin(), edited.end(),
                                      [&old](const RemotePortEntry& entry) { return entry.PortNo == old.PortNo; });
        if (!kept)
            ini.WriteString(RemotePortsSection, KeyOf(old.PortNo), QString());
    }
}
