// The machine's COM ports on this OS, as numbered entries "COM<n>".
//
// Linux (posix/PosixSerialPorts.cpp), in order of precedence for one number:
//   1. the ports folder: symbolic links named COM<n> pointing at a terminal device
//      ($XDG_CONFIG_HOME/Wirlex/ports, default ~/.config/Wirlex/ports). A COM<n> that
//      leads nowhere, to a file, a folder or a device that is no terminal (/dev/null)
//      is left out, and the reason logged to wirlex.platform;
//   2. kernel devices with fixed numbers: /dev/ttyS<k> is COM<k+1> (only ports with a
//      real UART behind them), /dev/ttyUSB<k> is COM<k+33>, /dev/ttyACM<k> is COM<k+65>.
// The sysfs, /dev and /proc roots are parameters so tests can use a fake tree.
//
// Windows (win32/Win32SerialPorts.cpp): the string values of the registry key
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM in the registry's order, each
// entry's Name the value's data as it stands, its Device the value's name; the roots
// are not used and DefaultPortsFolder is Linux's alone.
//
// Every call reads the sources afresh (a device plugged in shows at the next call). Any
// thread.
#pragma once

#include <QString>
#include <vector>

struct SerialPortEntry {
    int Number = 0;        // n of COM<n>
    QString Name;          // "COM<n>"
    QString Device;        // the device path the entry opens
    QString Description;   // the adapter's product name where sysfs has it, else empty
    QString Target;        // the real device: Device with every link followed
    QString Maker;         // a USB adapter's manufacturer, where sysfs has it
    QString Serial;        // a USB adapter's serial number, where sysfs has it
    bool Virtual = false;  // the link was made by Wirlex's virtual device (see VirtualMarkerPath)
};

struct SerialPortRoots {
    QString PortsFolder;           // empty: the default ports folder
    QString SysRoot = "/sys";
    QString DevRoot = "/dev";
    QString ProcRoot = "/proc";  // where the kernel's table of tty drivers is read
};

class SerialPorts {
public:
    explicit SerialPorts(SerialPortRoots roots = DefaultRoots());

    // The entries in no particular order, one per number.
    std::vector<SerialPortEntry> List() const;
    // The device path of COM<portNo>, or an empty text when there is none.
    QString DevicePath(int portNo) const;

    static QString DefaultPortsFolder();
    // The COM<portNo> link in the default ports folder (whether it exists or not).
    static QString LinkPath(int portNo);
    // The marker the virtual device leaves beside its link COM<portNo> in `folder`: a
    // hidden file holding the link's target. A link counts as virtual only while the
    // marker names the device the link points at, so a stale marker never labels a
    // link made later by hand.
    static QString VirtualMarkerPath(const QString& folder, int portNo);
    // The roots every SerialPorts uses by default; tests may replace them.
    static SerialPortRoots DefaultRoots();
    static void SetDefaultRoots(const SerialPortRoots& roots);

private:
    SerialPortRoots FRoots;
};
