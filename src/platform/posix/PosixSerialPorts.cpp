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
// not count). Descriptions (maker, product, serial number) come from the USB device
// above the tty in sysfs.
#include "platform/SerialPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <climits>
#include <map>
#include <mutex>
#include <sys/stat.h>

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
    for (const QString& name : EntriesOf(folder)) {
        const int number = NumberAfter(name, QLatin1StringView("COM"));
        if (number < 1)
            continue;
        const QString link = folder + '/' + name;
        if (!IsCharacterDevice(link))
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
