// The port list on a fake /sys and /dev tree. Device nodes are links to a pty's slave,
// the one terminal device every machine can make; the kernel's table of tty drivers is
// the real one unless a case gives its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <map>

#include "platform/SerialPorts.h"
#include "support/PlatformWarnings.h"

namespace {

class FakeTree {
public:
    FakeTree()
    {
        roots.SysRoot = Path("sys");
        roots.DevRoot = Path("dev");
        roots.PortsFolder = Path("ports");
        for (const char* folder : {"sys/class/tty", "dev", "ports"})
            QDir().mkpath(Path(folder));
        FMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (FMaster >= 0 && ::grantpt(FMaster) == 0 && ::unlockpt(FMaster) == 0)
            FTerminal = QString::fromLocal8Bit(::ptsname(FMaster));
        EXPECT_FALSE(FTerminal.isEmpty()) << "no pseudo-terminal";
    }
    ~FakeTree()
    {
        if (FMaster >= 0)
            ::close(FMaster);
    }
    FakeTree(const FakeTree&) = delete;
    FakeTree& operator=(const FakeTree&) = delete;

    QString Path(const QString& relative) const { return FRoot.path() + '/' + relative; }
    // A terminal device, alive as long as the tree.
    QString Terminal() const { return FTerminal; }

    void CharacterDevice(const QString& relative) const { Link(FTerminal, relative); }
    void Link(const QString& target, const QString& relative) const
    {
        QDir().mkpath(QFileInfo(Path(relative)).path());
        ASSERT_TRUE(QFile::link(target, Path(relative))) << relative.toStdString();
    }
    void Text(const QString& relative, const QByteArray& text) const
    {
        QDir().mkpath(QFileInfo(Path(relative)).path());
        QFile file(Path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A UART the kernel found (type non-zero) or a placeholder (type 0).
    void Uart(int index, int type) const
    {
        CharacterDevice(QStringLiteral("dev/ttyS%1").arg(index));
        Text(QStringLiteral("sys/class/tty/ttyS%1/type").arg(index), QByteArray::number(type) + "\n");
    }
    // A USB adapter's tty with the device's product name two folders above it.
    void UsbTty(const QString& name, const QByteArray& product) const
    {
        CharacterDevice("dev/" + name);
        const QString device = "sys/devices/pci0/usb1/1-" + name + "/1-" + name + ":1.0/" + name;
        QDir().mkpath(Path(device));
        Text("sys/devices/pci0/usb1/1-" + name + "/product", product + "\n");
        Link(Path(device), "sys/class/tty/" + name + "/device");
    }

    std::map<int, SerialPortEntry> List() const
    {
        std::map<int, SerialPortEntry> byNumber;
        for (const SerialPortEntry& entry : SerialPorts(roots).List()) {
            EXPECT_FALSE(byNumber.count(entry.Number)) << "twice: " << entry.Number;
            byNumber[entry.Number] = entry;
        }
        return byNumber;
    }

    SerialPortRoots roots;

private:
    QTemporaryDir FRoot;
    int FMaster = -1;
    QString FTerminal;
};

TEST(SerialPorts, NumbersKernelDevicesByFamily)
{
    FakeTree tree;
    tree.Uart(0, 4);
    tree.Uart(1, 0);  // placeholder: no UART behind it
    tree.CharacterDevice("dev/ttyS2");  // no type in sysfs: not a serial-core port
    tree.Uart(31, 4);
    tree.Uart(32, 4);  // would collide with ttyUSB0
    tree.UsbTty("ttyUSB0", "FT232R USB UART");
    tree.UsbTty("ttyACM1", "Pico");
    tree.CharacterDevice("dev/ttyUSB31");
    tree.CharacterDevice("dev/ttyUSB32");  // would collide with ttyACM0
    tree.CharacterDevice("dev/ttyUSB01");  // not a kernel name
    tree.Text("dev/ttyUSB5", "not a device");
    tree.CharacterDevice("dev/tty3");
    tree.CharacterDevice("dev/ttySX0");

    const auto ports = tree.List();
    std::vector<int> numbers;
    for (const auto& [number, entry] : ports)
        numbers.push_back(number);
    EXPECT_EQ(numbers, (std::vector<int>{1, 32, 33, 64, 66}));

    EXPECT_EQ(ports.at(1).Name, "COM1");
    EXPECT_EQ(ports.at(1).Device, tree.Path("dev/ttyS0"));
    EXPECT_EQ(ports.at(1).Description, "");
    EXPECT_EQ(ports.at(33).Device, tree.Path("dev/ttyUSB0"));
    EXPECT_EQ(ports.at(33).Description, "FT232R USB UART");
    EXPECT_EQ(ports.at(66).Device, tree.Path("dev/ttyACM1"));
    EXPECT_EQ(ports.at(66).Description, "Pico");
}

TEST(SerialPorts, FolderLinksAddPortsAndWinOverKernelNumbers)
{
    FakeTree tree;
    tree.Uart(0, 4);
    tree.UsbTty("ttyUSB0", "CP2102");
    tree.CharacterDevice("ports/COM7");
    tree.Link(tree.Path("dev/ttyUSB0"), "ports/COM1");   // takes COM1 from ttyS0
    tree.Link(tree.Path("dev/ttyUSB0"), "ports/COM120");
    tree.Link(tree.Path("nowhere"), "ports/COM8");        // dangling
    tree.Text("ports/COM9", "a plain file");
    tree.CharacterDevice("ports/COM0");
    tree.CharacterDevice("ports/COM07");
    tree.CharacterDevice("ports/com10");
    tree.CharacterDevice("ports/COM11.bak");

    const auto ports = tree.List();
    std::vector<int> numbers;
    for (const auto& [number, entry] : ports)
        numbers.push_back(number);
    EXPECT_EQ(numbers, (std::vector<int>{1, 7, 33, 120}));
    EXPECT_EQ(ports.at(1).Device, tree.Path("ports/COM1"));
    EXPECT_EQ(ports.at(1).Description, "CP2102");  // followed through the link
    EXPECT_EQ(ports.at(7).Device, tree.Path("ports/COM7"));
    EXPECT_EQ(ports.at(7).Name, "COM7");
    EXPECT_EQ(ports.at(120).Name, "COM120");

    SerialPorts list(tree.roots);
    EXPECT_EQ(list.DevicePath(7), tree.Path("ports/COM7"));
    EXPECT_EQ(list.DevicePath(8), "");
    EXPECT_EQ(list.DevicePath(2), "");
}

// A link is listed only when it leads to a terminal; whatever else it leads to is left
// out, and why is logged once, not at every reading of the list.
TEST(SerialPorts, FolderLinksToWhatIsNoSerialPortAreLeftOutWithTheReason)
{
    FakeTree tree;
    tree.Text("plain.txt", "text");
    QDir().mkpath(tree.Path("folder"));
    const struct {
        int Number;
        QString Target;
        QString Reason;  // empty: listed
    } cases[] = {
        {1, tree.Terminal(), {}},
        {2, "/dev/null", "/dev/null is not a serial port"},
        {3, "/dev/zero", "/dev/zero is not a serial port"},
        {4, tree.Path("plain.txt"), tree.Path("plain.txt") + " is a regular file, not a device"},
        {5, tree.Path("folder"), tree.Path("folder") + " is a folder"},
        {6, tree.Path("nowhere"), tree.Path("nowhere") + " does not exist"},
        {7, tree.Path("ports/COM6"), tree.Path("nowhere") + " does not exist"},  // a link to a dangling link
    };
    for (const auto& c : cases)
        tree.Link(c.Target, QStringLiteral("ports/COM%1").arg(c.Number));
    tree.Text("ports/COM8", "a plain file, no link");

    PlatformWarnings warnings;
    const auto ports = tree.List();
    for (const auto& c : cases) {
        const QString link = tree.Path(QStringLiteral("ports/COM%1").arg(c.Number));
        EXPECT_EQ(ports.count(c.Number), c.Reason.isEmpty() ? 1u : 0u) << c.Number;
        if (!c.Reason.isEmpty()) {
            EXPECT_EQ(warnings.Count("ports folder: " + link + " left out: " + c.Reason), 1) << c.Number;
        }
    }
    EXPECT_EQ(warnings.Count("ports folder: " + tree.Path("ports/COM8") + " left out: " + tree.Path("ports/COM8") +
                             " is a regular file, not a device"),
              1);
    EXPECT_EQ(warnings.All().size(), 7) << warnings.All().join('\n').toStdString();

    // Read again (as a port waiter does, four times a second): nothing new is logged.
    EXPECT_EQ(tree.List().size(), 1u);
    EXPECT_EQ(warnings.All().size(), 7);

    // A link whose reason changes is logged again.
    QFile::remove(tree.Path("ports/COM2"));
    tree.Link(tree.Path("gone"), "ports/COM2");
    tree.List();
    EXPECT_EQ(warnings.Count("ports folder: " + tree.Path("ports/COM2") + " left out: " + tree.Path("gone") +
                             " does not exist"),
              1);
}

// The kernel's tty table decides which character devices are terminals: each line a
// major number and one minor or a range. Without a readable table no link is dropped on
// a guess.
TEST(SerialPorts, TheKernelsTtyTableTellsTerminals)
{
    FakeTree tree;
    tree.Link(tree.Terminal(), "ports/COM1");
    tree.Link("/dev/null", "ports/COM2");  // 1:3
    tree.Link("/dev/zero", "ports/COM3");  // 1:5
    const struct {
        const char* Name;
        QByteArray Table;  // empty: no table at all
        std::vector<int> Listed;
    } cases[] = {
        {"no table", {}, {1, 2, 3}},
        {"an empty table", "\n", {1, 2, 3}},
        {"one minor", "fake /dev/null 1 3 serial\n", {2}},
        {"a range", "fake /dev/mem  1 3-5 serial\n", {2, 3}},
        {"a blank in the driver's name", "my driver /dev/zero 1 5 serial\n", {3}},
        {"other majors only", "fake /dev/x 2 3-5 serial\nbroken line\n", {}},
    };
    for (const auto& c : cases) {
        QTemporaryDir proc;
        if (!c.Table.isEmpty()) {
            QDir().mkpath(proc.path() + "/tty");
            QFile table(proc.path() + "/tty/drivers");
            ASSERT_TRUE(table.open(QIODevice::WriteOnly));
            table.write(c.Table);
        }
        SerialPortRoots roots = tree.roots;
        roots.ProcRoot = proc.path();
        std::vector<int> listed;
        for (const SerialPortEntry& entry : SerialPorts(roots).List())
            listed.push_back(entry.Number);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, c.Listed) << c.Name;
    }
}

TEST(SerialPorts, EveryCallReadsAfresh)
{
    FakeTree tree;
    SerialPorts list(tree.roots);
    EXPECT_TRUE(list.List().empty());
    EXPECT_EQ(list.DevicePath(3), "");

    tree.CharacterDevice("ports/COM3");
    tree.UsbTty("ttyUSB2", "Adapter");
    EXPECT_EQ(list.List().size(), 2u);
    EXPECT_EQ(list.DevicePath(3), tree.Path("ports/COM3"));
    EXPECT_EQ(list.DevicePath(35), tree.Path("dev/ttyUSB2"));

    QFile::remove(tree.Path("ports/COM3"));
    EXPECT_EQ(list.DevicePath(3), "");
}

TEST(SerialPorts, DefaultRootsAreReplaceable)
{
    const SerialPortRoots saved = SerialPorts::DefaultRoots();
    EXPECT_EQ(saved.SysRoot, "/sys");
    EXPECT_EQ(saved.DevRoot, "/dev");

    FakeTree tree;
    tree.CharacterDevice("ports/COM4");
    SerialPorts::SetDefaultRoots(tree.roots);
    EXPECT_EQ(SerialPorts().DevicePath(4), tree.Path("ports/COM4"));
    SerialPorts::SetDefaultRoots(saved);
    EXPECT_EQ(SerialPorts::DefaultRoots().PortsFolder, saved.PortsFolder);
}

TEST(SerialPorts, DefaultPortsFolderFollowsTheConfigHome)
{
    QTemporaryDir home;
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    EXPECT_EQ(SerialPorts::DefaultPortsFolder(), home.path() + "/Wirlex/ports");
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", saved);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

// Each entry tells its real device, a USB adapter's maker, product and serial number,
// and whether the link is the virtual device's (its marker must name the link's target).
TEST(SerialPorts, EntriesTellTheRealDeviceTheAdapterAndTheVirtualDevice)
{
    FakeTree tree;
    tree.UsbTty("ttyUSB0", "FT232R USB UART");
    tree.Text("sys/devices/pci0/usb1/1-ttyUSB0/manufacturer", "FTDI\n");
    tree.Text("sys/devices/pci0/usb1/1-ttyUSB0/serial", "A50285BI\n");
    tree.Link(tree.Path("dev/ttyUSB0"), "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    tree.Link(tree.Path("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"), "ports/COM5");
    tree.CharacterDevice("dev/pts-fake");
    tree.Link(tree.Path("dev/pts-fake"), "ports/COM99");
    tree.Text("ports/.COM99.virtual", tree.Path("dev/pts-fake").toUtf8() + "\n");
    tree.Link(tree.Path("dev/pts-fake"), "ports/COM98");
    tree.Text("ports/.COM98.virtual", "/dev/pts/77\n");  // stale: names another device

    const auto ports = tree.List();
    const QString realUsb = QFileInfo(tree.Path("dev/ttyUSB0")).canonicalFilePath();
    for (int number : {5, 33}) {
        const SerialPortEntry& usb = ports.at(number);
        EXPECT_EQ(usb.Target, realUsb) << number;
        EXPECT_EQ(usb.Maker, "FTDI") << number;
        EXPECT_EQ(usb.Description, "FT232R USB UART") << number;
        EXPECT_EQ(usb.Serial, "A50285BI") << number;
        EXPECT_FALSE(usb.Virtual) << number;
    }
    EXPECT_EQ(ports.at(5).Device, tree.Path("ports/COM5"));
    EXPECT_TRUE(ports.at(99).Virtual);
    EXPECT_EQ(ports.at(99).Maker, "");
    EXPECT_FALSE(ports.at(98).Virtual);
    EXPECT_EQ(ports.size(), 4u);  // the markers are no ports
}

}  // namespace
