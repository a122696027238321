// Which kernel serial devices count, and how they are numbered:
//   - /dev/ttyS<k>, k 0..31, is COM<k+1> when sysfs reports a UART type for it
//     (/sys/class/tty/ttyS<k>/type holds a non-zero number). The kernel creates
//     placeholder ttyS devices for ports that may not exist; their type is 0 (unknown),
//     and opening them fails or does nothing. The type file is the one sign every
//     kernel since the serial core's sysfs attributes gives alike; the device's driver
//     link is not (kernels from 6.5 put every port under the "port" driver).
//   - /dev/ttyUSB<k>, k 0..31, is COM<k+33>; /dev/ttyACM<k> is COM<k+65>. The index
//     limits keep the three ranges apart: ttyS32 would otherwise collide with ttyUSB0.
// An entry needs a character device at its path (a dangling link or a plain file does
// not count). A ports-folder link must also lead to a terminal device, as the kernel's
// table of tty drivers (/proc/tty/drivers: a major number and a range of minors each)
// tells: a link to /dev/null or /dev/zero could never be set up as a port, so it is
// left out rather than listed to fail at 接続. The table is read, never the device
// opened: opening a serial port may raise its modem lines. Where the table cannot be
// read, every character device counts, so no port is hidden on a guess. Kernel
// devices are ttys by their names and are not checked. Each link left out is logged
// (wirlex.platform) with the reason, once until its reason changes, as the list is
// read four times a second while a lost device is waited for.
//
// Descriptions (maker, product, serial number) come from the USB device above the tty
// in sysfs.
#include "platform/SerialPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/OpenFailure.h"
#include "platform/PlatformLog.h"

namespace {

std::mutex gRootsLock;
SerialPortRoots gRoots;

struct KernelFamily {
    QLatin1StringView Prefix;
    int FirstNumber;
    int Count;
};

const KernelFamily KernelFamilies[] = {
    {QLatin1StringView("ttyS"), 1, 32},
    {QLatin1StringView("ttyUSB"), 33, 32},
    {QLatin1StringView("ttyACM"), 65, INT_MAX - 65},
};

// How many folders above a tty's device in sysfs the USB device may be: the
// usb-serial port (ttyUSB) sits under the interface, which sits under the device.
constexpr int UsbDeviceSearchDepth = 4;

bool IsCharacterDevice(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISCHR(info.st_mode);
}

// n of "<prefix><n>", n decimal without sign or leading zero; -1 when the name is not
// of that form.
int NumberAfter(const QString& name, QLatin1StringView prefix)
{
    if (!name.startsWith(prefix) || name.size() == prefix.size())
        return -1;
    const QStringView digits = QStringView(name).mid(prefix.size());
    if (digits.size() > 1 && digits.front() == u'0')
        return -1;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return -1;
    }
    bool ok = false;
    const int number = digits.toInt(&ok);
    return ok ? number : -1;
}

QString ReadSysText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(4096)).trimmed();
}

QStringList EntriesOf(const QString& folder)
{
    // System: device files and dangling links are listed too (the latter are then
    // dropped by the character-device check).
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

struct UsbAdapter {
    QString Maker;
    QString Product;
    QString Serial;
};

UsbAdapter UsbAdapterOf(const SerialPortRoots& roots, const QString& ttyName)
{
    const QString sysRoot = QFileInfo(roots.SysRoot).canonicalFilePath();
    QString folder = QFileInfo(roots.SysRoot + "/class/tty/" + ttyName + "/device").canonicalFilePath();
    for (int level = 0; level < UsbDeviceSearchDepth; ++level) {
        if (folder.isEmpty() || sysRoot.isEmpty() || !folder.startsWith(sysRoot + '/'))
            break;
        const QString product = ReadSysText(folder + "/product");
        if (!product.isEmpty())
            return UsbAdapter{ReadSysText(folder + "/manufacturer"), product, ReadSysText(folder + "/serial")};
        folder = QFileInfo(folder).path();
    }
    return {};
}

// A link to a USB adapter (directly, or through /dev/serial/by-id) gets the adapter's
// names: the links are followed one by one until one is named like a USB tty.
UsbAdapter LinkedAdapter(const SerialPortRoots& roots, const QString& link)
{
    constexpr int MaxHops = 8;
    QFileInfo hop(link);
    for (int i = 0; i < MaxHops && hop.isSymLink(); ++i) {
        hop = QFileInfo(hop.symLinkTarget());
        const QString name = hop.fileName();
        if (NumberAfter(name, QLatin1StringView("ttyUSB")) >= 0 || NumberAfter(name, QLatin1StringView("ttyACM")) >= 0)
            return UsbAdapterOf(roots, name);
    }
    return {};
}

// The device behind a path, every link followed; the path itself when it is no link.
QString RealDevice(const QString& path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? path : real;
}

struct TtyRange {
    quint64 Major;
    quint64 FirstMinor;
    quint64 LastMinor;
};

// The kernel's terminal drivers, one line each: "pty_slave  /dev/pts  136 0-1048575
// pty:slave" (name, node, major, minor or minor range, type). The fields are taken from
// the line's end, so a driver name with a blank cannot shift them. nullopt when the
// table cannot be read or holds no driver.
std::optional<std::vector<TtyRange>> KernelTtyRanges(const QString& procRoot)
{
    QFile table(procRoot + "/tty/drivers");
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::vector<TtyRange> ranges;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5)
            continue;
        const QList<QByteArray> minors = fields.at(fields.size() - 2).split('-');
        bool majorOk = false;
        bool firstOk = false;
        bool lastOk = true;
        TtyRange range{};
        range.Major = fields.at(fields.size() - 3).toULongLong(&majorOk);
        range.FirstMinor = minors.at(0).toULongLong(&firstOk);
        range.LastMinor = minors.size() == 2 ? minors.at(1).toULongLong(&lastOk) : range.FirstMinor;
        if (majorOk && firstOk && lastOk && minors.size() <= 2)
            ranges.push_back(range);
    }
    if (ranges.empty())
        return std::nullopt;
    return ranges;
}

bool IsTerminal(dev_t device, const std::vector<TtyRange>& ranges)
{
    const quint64 deviceMajor = major(device);
    const quint64 deviceMinor = minor(device);
    for (const TtyRange& range : ranges) {
        if (range.Major == deviceMajor && deviceMinor >= range.FirstMinor && deviceMinor <= range.LastMinor)
            return true;
    }
    return false;
}

// Why a ports-folder entry cannot be a port; empty when it can.
QString SkipReason(const QString& link, const std::optional<std::vector<TtyRange>>& ttys)
{
    const QString target = ResolvedDevicePath(link);
    struct stat info {};
    if (::stat(QFile::encodeName(link).constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return QStringLiteral("%1 does not exist").arg(target);
        return QStringLiteral("%1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is a folder").arg(target);
    if (S_ISREG(info.st_mode))
        return QStringLiteral("%1 is a regular file, not a device").arg(target);
    if (!S_ISCHR(info.st_mode))
        return QStringLiteral("%1 is not a character device").arg(target);
    if (ttys && !IsTerminal(info.st_rdev, *ttys))
        return QStringLiteral("%1 is not a serial port").arg(target);
    return {};
}

std::mutex gSkipLogLock;
std::map<QString, QString> gLoggedSkips;  // link -> the reason last logged for it

void NoteSkip(const QString& link, const QString& reason)
{
    std::lock_guard lock(gSkipLogLock);
    if (reason.isEmpty()) {
        gLoggedSkips.erase(link);
        return;
    }
    QString& logged = gLoggedSkips[link];
    if (logged == reason)
        return;
    logged = reason;
    qCWarning(lcPlatform, "ports folder: %s left out: %s", qUtf8Printable(link), qUtf8Printable(reason));
}

bool IsVirtualLink(const QString& folder, int number, const QString& link)
{
    QFile marker(SerialPorts::VirtualMarkerPath(folder, number));
    if (!marker.open(QIODevice::ReadOnly))
        return false;
    const QString named = QString::fromLocal8Bit(marker.read(4096)).trimmed();
    return !named.isEmpty() && named == QFile::symLinkTarget(link);
}

bool HasRealUart(const SerialPortRoots& roots, const QString& ttyName)
{
    bool ok = false;
    const int type = ReadSysText(roots.SysRoot + "/class/tty/" + ttyName + "/type").toInt(&ok);
    return ok && type != 0;
}

SerialPortEntry MakeEntry(int number, const QString& device, const UsbAdapter& adapter)
{
    SerialPortEntry entry;
    entry.Number = number;
    entry.Name = QStringLiteral("COM%1").arg(number);
    entry.Device = device;
    entry.Description = adapter.Product;
    entry.Target = RealDevice(device);
    entry.Maker = adapter.Maker;
    entry.Serial = adapter.Serial;
    return entry;
}

void AddKernelDevices(const SerialPortRoots& roots, std::map<int, SerialPortEntry>& entries)
{
    for (const QString& name : EntriesOf(roots.DevRoot)) {
        for (const KernelFamily& family : KernelFamilies) {
            const int index = NumberAfter(name, family.Prefix);
            if (index < 0 || index >= family.Count)
                continue;
            if (family.FirstNumber == 1 && !HasRealUart(roots, name))
                continue;
            const QString device = roots.DevRoot + '/' + name;
            if (!IsCharacterDevice(device))
                continue;
            const int number = family.FirstNumber + index;
            entries[number] = MakeEntry(number, device, UsbAdapterOf(roots, name));
        }
    }
}

void AddFolderLinks(const SerialPortRoots& roots, std::map<int, SerialPortEntry>& entries)
{
    const QString folder = roots.PortsFolder.isEmpty() ? SerialPorts::DefaultPortsFolder() : roots.PortsFolder;
    const QStringList names = EntriesOf(folder);
    if (names.isEmpty())
        return;
    const std::optional<std::vector<TtyRange>> ttys = KernelTtyRanges(roots.ProcRoot);
    for (const QString& name : names) {
        const int number = NumberAfter(name, QLatin1StringView("COM"));
        if (number < 1)
            continue;
        const QString link = folder + '/' + name;
        const QString reason = SkipReason(link, ttys);
        NoteSkip(link, reason);
        if (!reason.isEmpty())
            continue;
        SerialPortEntry entry = MakeEntry(number, link, LinkedAdapter(roots, link));
        entry.Virtual = IsVirtualLink(folder, number, link);
        entries[number] = std::move(entry);
    }
}

}  // namespace

SerialPorts::SerialPorts(SerialPortRoots roots) : FRoots(std::move(roots)) {}

std::vector<SerialPortEntry> SerialPorts::List() const
{
    std::map<int, SerialPortEntry> entries;
    AddKernelDevices(FRoots, entries);
    AddFolderLinks(FRoots, entries);  // a link wins over a kernel device's number
    std::vector<SerialPortEntry> list;
    list.reserve(entries.size());
    for (auto& [number, entry] : entries)
        list.push_back(std::move(entry));
    return list;
}

QString SerialPorts::DevicePath(int portNo) const
{
    for (const SerialPortEntry& entry : List()) {
        if (entry.Number == portNo)
            return entry.Device;
    }
    return {};
}

QString SerialPorts::DefaultPortsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Wirlex/ports";
}

QString SerialPorts::LinkPath(int portNo)
{
    const SerialPortRoots roots = DefaultRoots();
    const QString folder = roots.PortsFolder.isEmpty() ? DefaultPortsFolder() : roots.PortsFolder;
    return folder + QStringLiteral("/COM%1").arg(portNo);
}

QString SerialPorts::VirtualMarkerPath(const QString& folder, int portNo)
{
    return folder + QStringLiteral("/.COM%1.virtual").arg(portNo);
}

SerialPortRoots SerialPorts::DefaultRoots()
{
    std::lock_guard lock(gRootsLock);
    return gRoots;
}

void SerialPorts::SetDefaultRoots(const SerialPortRoots& roots)
{
    std::lock_guard lock(gRootsLock);
    gRoots = roots;
}
