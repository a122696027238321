// The per-system part of the network device (NetCommDevice.cpp): one TCP connection,
// non-blocking, with a wake-up signal, and the system's name lookup and error words.
// Everything above it (telnet, queues, requests, the I/O thread, the handshake) is the
// same on every system; posix/PosixNetSocket.cpp and win32/Win32NetSocket.cpp differ
// only here.
//
// Threads. Wait and Receive belong to one thread at a time (the opening thread, then
// the device's I/O thread). Send may also be called from other threads, but never two
// at once (the device calls it under its own lock). Wake may be called from any thread
// at any time while the socket exists. Nothing here blocks except Wait.
//
// Readiness is level-triggered on every system: Wait reports a socket readable for as
// long as Receive would not answer WouldBlock, and writable likewise for Send.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/OpenFailure.h"

enum class NetIoStatus {
    Moved,       // Count bytes moved (a Send may move fewer than offered)
    WouldBlock,  // nothing moved; Wait tells when to try again
    Ended,       // Receive only: the server closed the stream in order
    Failed,      // the connection is broken; Error is the system's code
};

struct NetIoResult {
    NetIoStatus Status = NetIoStatus::Failed;
    std::size_t Count = 0;
    int Error = 0;
};

// What a Wait watches: the wake-up always; the socket's hang-ups and errors when
// Socket; also its input and room for output when Read and Write.
struct NetInterest {
    bool Socket = false;
    bool Read = false;
    bool Write = false;
};

struct NetReadiness {
    bool Readable = false;  // Receive will answer at once (bytes, the end, or the error)
    bool Writable = false;  // Send will take bytes (or fail at once)
    bool Broken = false;    // reset or failed: the connection is over (a failed connect too)
    bool Woken = false;     // Wake() was called
    bool Failed = false;    // the wait itself failed; nothing is known about the socket

    bool Any() const { return Readable || Writable || Broken || Woken || Failed; }
};

struct NetLookup {
    std::vector<std::string> Numeric;  // numeric addresses, in the resolver's order
    int Error = 0;                     // the resolver's code when there are none
    QString Message;                   // its words for Error
};

class NetSocket {
public:
    // The host's numeric addresses, through the system's resolver (its own time-outs).
    static NetLookup Resolve(const std::string& host);

    struct Started;
    // Starts connecting to a numeric address without waiting; see Started.
    static Started Connect(const std::string& numeric, uint16_t port);

    ~NetSocket();  // closes the socket and the wake-up
    NetSocket(const NetSocket&) = delete;
    NetSocket& operator=(const NetSocket&) = delete;

    // After Wait saw the connecting socket writable or broken: 0 when connected (the
    // socket is then set up for small writes going out at once), else the system's code.
    int FinishConnect();

    // Up to `timeoutMs` (negative: no limit) for what `interest` asks; a signal from
    // the system ends no wait early. Nothing set: the time passed.
    NetReadiness Wait(const NetInterest& interest, int timeoutMs);
    void Wake();

    NetIoResult Send(const uint8_t* data, std::size_t length);
    NetIoResult Receive(uint8_t* buffer, std::size_t length);

    // The cause a connect error stands for: refused, timed out (no answer, host or
    // network unreachable), or Other.
    static OpenFailureCause ConnectFailureCause(int error);
    // The system's code for a connect that got no answer in time, and for an open that
    // was called off.
    static int TimedOutError();
    static int CancelledError();
    // The system's words for one of its codes.
    static QString ErrorText(int error);

    // Names the calling thread where the system keeps thread names (debuggers, ps).
    static void NameThisThread(const char* name);

private:
    struct System;  // each system's handles
    explicit NetSocket(std::unique_ptr<System> system);
    std::unique_ptr<System> FSystem;
};

struct NetSocket::Started {
    std::unique_ptr<NetSocket> Socket;  // null when connecting could not even begin
    bool Connected = false;             // already connected (FinishConnect still to call)
    bool NotNumeric = false;            // the address was no numeric address
    int Error = 0;                      // the system's code when Socket is null
};
