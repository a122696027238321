// Two COM ports wired to each other for the Windows tests: the port under test and a
// peer that plays the device. Under Wine, scripts/windows-test.sh links two
// pseudo-terminals back to back and maps their slaves as COM ports; it names them in
// WIRLEX_TEST_COM_DEVICE and WIRLEX_TEST_COM_PEER (port numbers).
//
// What a pty behind Wine is not (each test that meets one says so where it does):
//   - Wine opens a port more than once (no exclusive open);
//   - rates Linux has no constant for read back as 38400;
//   - 1.5 stop bits read back as 2;
//   - a pty keeps 8 data bits and no parity whatever is set;
//   - it has no modem lines: without tests/win32/wine/PtyModemLines.c preloaded,
//     WaitCommEvent fails at once with ERROR_OPERATION_ABORTED (995).
// User-interface thread only; not copyable.
#pragma once

#include <QByteArray>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/CommDriver.h"

struct ComPairPorts {
    int Device = 0;
    int Peer = 0;
};

// The pair the test script set up; nullopt when there is none.
std::optional<ComPairPorts> TestComPair();

// True inside a Wine process.
bool RunningUnderWine();

// Skips the current test, with the reason, when no COM pair was set up.
#define WIRLEX_REQUIRE_COM_PAIR()                                                                     \
    do {                                                                                              \
        if (!TestComPair())                                                                           \
            GTEST_SKIP() << "no COM pair: run through `make test-windows`, which wires two ports";    \
    } while (false)

// The device end: the peer port opened with the system's driver, 115200 8N1, reads that
// return what is queued at once.
class ComPeer {
public:
    static constexpr std::chrono::milliseconds DefaultTimeout{5000};

    explicit ComPeer(int portNo);
    bool IsOpen() const { return FDevice != nullptr; }
    // Writes all of `bytes`; false when the port refused or wrote short.
    bool Send(const QByteArray& bytes);
    // Reads until `count` bytes came or the time-out passed.
    QByteArray Receive(std::size_t count, std::chrono::milliseconds timeout = DefaultTimeout);
    // Discards whatever is queued.
    void Drain();
    CommDevice& Device() { return *FDevice; }

private:
    std::shared_ptr<CommDevice> FDevice;
};
