// The machine's COM ports as Windows registers them: the values of
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM, whose names are the drivers' device
// objects (\Device\Serial0) and whose string data are the port names (COM1). The
// entries come in the registry's order, with the text exactly as the registry holds it.
#include "platform/SerialPorts.h"

#include <mutex>
#include <windows.h>

namespace {

std::mutex gRootsLock;
SerialPortRoots gRoots;

// n of "COM<n>"; 0 when the text after the first three characters is no number.
int NumberOf(const QString& name)
{
    bool ok = false;
    const int number = QStringView(name).mid(3).toInt(&ok);
    return ok ? number : 0;
}

// Value names and data of this key are short (a device object and a port name); any
// longer value is skipped rather than trusted.
constexpr DWORD kMaxChars = 256;

}  // namespace

SerialPorts::SerialPorts(SerialPortRoots roots) : FRoots(std::move(roots)) {}

std::vector<SerialPortEntry> SerialPorts::List() const
{
    std::vector<SerialPortEntry> list;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return list;
    for (DWORD index = 0;; ++index) {
        wchar_t name[kMaxChars];
        DWORD nameChars = kMaxChars;
        wchar_t data[kMaxChars + 1] = {};
        DWORD dataBytes = kMaxChars * sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = RegEnumValueW(key, index, name, &nameChars, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataBytes);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        // Registry strings need not end in a NUL; the buffer has room for one more.
        data[dataBytes / sizeof(wchar_t)] = L'\0';
        SerialPortEntry entry;
        entry.Name = QString::fromWCharArray(data);
        entry.Number = NumberOf(entry.Name);
        entry.Device = QString::fromWCharArray(name, int(nameChars));
        list.push_back(std::move(entry));
    }
    RegCloseKey(key);
    return list;
}

QString SerialPorts::DevicePath(int portNo) const
{
    return QStringLiteral("\\\\.\\COM%1").arg(portNo);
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
