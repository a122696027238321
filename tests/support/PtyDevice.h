// A pseudo-terminal that plays a serial device in tests.
//
// The pty's slave end is linked as COM<n> in SerialPorts::DefaultPortsFolder(), so the
// code under test opens it by port number like any port, and the test plays the
// device on the master end: Send() is what the port receives, Receive() is what the
// port sent. Every wait has a deadline; nothing sleeps a fixed time.
//
//     PtyDevice device(9);                  // COM9
//     auto port = DefaultCommDriver()->Open(9);
//     device.Send("hello");
//     EXPECT_EQ(device.Receive(3), "abc");  // up to 3 bytes, within the default 5 s
//     EXPECT_EQ(LineRate(device.SlaveTermios()), 115200u);
//     device.CloseMaster();                 // the device goes away (hang-up)
//     device.Reopen();                      // and comes back as a new pty, same COM<n>
//
// What a pty is not: it has no modem lines (TIOCMGET answers ENOTTY), produces no
// breaks, parity or framing errors, accepts any rate (also BOTHER rates), and keeps its
// character size at 8 bits with no parity whatever is set (CSIZE and PARENB read back
// as CS8 and off). For those, tests use the scripted driver.
//
// The fixture keeps a slave descriptor of its own, raw, so the master never sees a
// hang-up while the code under test closes and reopens the port, and the line settings
// can be read at any time. It never reads from that descriptor.
//
// The ports folder is the default one: if the test process has no temporary home yet
// (UseTemporaryHome), the constructor makes one, so a test never touches the user's
// real ports folder. One thread at a time; not copyable.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstddef>

#include "platform/posix/LinuxTermios.h"

class PtyDevice {
public:
    static constexpr int DefaultPortNo = 9;
    static constexpr std::chrono::milliseconds DefaultTimeout{5000};

    // Opens a pty pair and links its slave as COM<portNo>. Fails the current test
    // (ADD_FAILURE) when that is impossible.
    explicit PtyDevice(int portNo = DefaultPortNo);
    // Closes both ends and removes the link.
    ~PtyDevice();
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    int PortNo() const { return FPortNo; }
    QString PortName() const { return QStringLiteral("COM%1").arg(FPortNo); }
    QString LinkPath() const { return FLinkPath; }
    QString SlavePath() const { return FSlavePath; }
    // -1 after CloseMaster().
    int MasterFd() const { return FMaster; }

    // Writes all of `bytes` for the port to receive. False when the master is closed or
    // the bytes could not all be written before the time-out (the port does not read).
    bool Send(const QByteArray& bytes, std::chrono::milliseconds timeout = DefaultTimeout);
    bool Send(const char* text, std::chrono::milliseconds timeout = DefaultTimeout)
    {
        return Send(QByteArray(text), timeout);
    }
    // What the port sent: reads until `count` bytes came or the time-out passed, and
    // returns what came (fewer bytes on time-out).
    QByteArray Receive(std::size_t count, std::chrono::milliseconds timeout = DefaultTimeout);
    // Everything that comes until `duration` has passed (to check that nothing more
    // arrives).
    QByteArray ReceiveFor(std::chrono::milliseconds duration);
    // What the port has sent and nobody read yet; does not wait.
    QByteArray ReadAvailable();

    // The slave's line settings as the code under test left them (rate, stop bits,
    // flow control, control characters, raw mode).
    LineTermios SlaveTermios() const;

    // The device goes away: the master is closed, the port's side sees a hang-up.
    void CloseMaster();
    // The device comes back: a new pty pair, linked under the same COM<n>. The old
    // slave stays dead for whoever still holds it. False (and a test failure) when no
    // pty could be made.
    bool Reopen();

private:
    bool OpenPair();
    void ClosePair();
    bool Link();

    int FPortNo;
    QString FLinkPath;
    QString FSlavePath;
    int FMaster = -1;
    int FSlave = -1;
};
