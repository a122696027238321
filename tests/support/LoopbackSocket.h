// Plain TCP on 127.0.0.1 for the remote-port tests' own servers and probes, the same on
// Linux (posix sockets, LoopbackSocket.cpp) and in the Windows build (Winsock,
// tests/win32/support/Win32LoopbackSocket.cpp), which has no Qt Network.
//
// One socket, owned and closed by one object. Every wait is bounded by the time-out it
// is given. A socket that could not be made is not Valid(), and every call on it fails
// at once. A socket belongs to one thread at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

class LoopbackSocket {
public:
    LoopbackSocket() = default;
    ~LoopbackSocket();
    LoopbackSocket(LoopbackSocket&& other) noexcept;
    LoopbackSocket& operator=(LoopbackSocket&& other) noexcept;
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    // A listener on a free port; `backlog` is the queue of connections not accepted yet.
    static LoopbackSocket Listen(int backlog);
    // Starts connecting to `port` without waiting for the answer.
    static LoopbackSocket StartConnect(uint16_t port);
    // A port nobody listens on now.
    static uint16_t FreePort();

    bool Valid() const { return FHandle != Invalid; }
    uint16_t Port() const;  // the local port

    // Listener: the next connection, or an invalid socket when none came in time.
    LoopbackSocket Accept(std::chrono::milliseconds timeout);
    // True when a Receive would answer at once (bytes, the end, or an error).
    bool WaitReadable(std::chrono::milliseconds timeout);
    // Bytes received (> 0), 0 when the peer closed, negative on an error.
    long Receive(uint8_t* buffer, std::size_t length);
    // Sends everything unless the connection fails.
    void SendAll(const std::vector<uint8_t>& bytes);
    // Closes with a reset, as a dropped network shows it to the peer.
    void Reset();
    void Close();

private:
    static constexpr intptr_t Invalid = -1;
    explicit LoopbackSocket(intptr_t handle) : FHandle(handle) {}
    intptr_t FHandle = Invalid;
};
