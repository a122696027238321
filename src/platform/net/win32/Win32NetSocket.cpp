// The network device's socket on Windows: Winsock 2, the socket's events bound to an
// event object (WSAEventSelect), and a second event for the wake-up; a wait watches
// both (see NetSocket.h).
//
// Winsock reports FD_READ and FD_WRITE once each until the next recv or the next send
// that would block, not as a state. The promise of level-triggered readiness is kept
// by remembering them: readable from FD_READ (or FD_CLOSE) until a recv would block,
// writable from FD_WRITE until a send would block, which makes Winsock report FD_WRITE
// again once there is room.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/net/NetSocket.h"
#include "platform/win32/Win32SystemMessage.h"

namespace {

// Winsock is started once for the process, by whichever thread needs it first, and
// never stopped: the sockets of the process may live until it ends.
bool WinsockStarted()
{
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

constexpr long WatchedEvents = FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE;

}  // namespace

struct NetSocket::System {
    SOCKET Socket = INVALID_SOCKET;
    WSAEVENT SocketEvent = WSA_INVALID_EVENT;
    HANDLE WakeEvent = nullptr;

    // What Winsock reported and no call has used up yet; Send runs on other threads
    // than Wait, hence the lock.
    std::mutex Lock;
    bool Readable = false;
    bool Writable = false;
    bool PeerClosed = false;  // FD_CLOSE: recv answers at once from now on
    bool Broken = false;
    int ConnectError = 0;

    ~System()
    {
        if (Socket != INVALID_SOCKET)
            closesocket(Socket);
        if (SocketEvent != WSA_INVALID_EVENT)
            WSACloseEvent(SocketEvent);
        if (WakeEvent)
            CloseHandle(WakeEvent);
    }

    // Takes what Winsock has reported since the last call.
    bool Collect()
    {
        WSANETWORKEVENTS seen{};
        if (WSAEnumNetworkEvents(Socket, SocketEvent, &seen) != 0)
            return false;
        std::lock_guard lock(Lock);
        if (seen.lNetworkEvents & FD_CONNECT) {
            ConnectError = seen.iErrorCode[FD_CONNECT_BIT];
            if (ConnectError != 0)
                Broken = true;
            else
                Writable = true;
        }
        if (seen.lNetworkEvents & FD_READ)
            Readable = true;
        if (seen.lNetworkEvents & FD_WRITE)
            Writable = true;
        if (seen.lNetworkEvents & FD_CLOSE) {
            PeerClosed = Readable = true;
            if (seen.iErrorCode[FD_CLOSE_BIT] != 0)
                Broken = true;  // a reset, not an orderly close
        }
        return true;
    }

    NetReadiness Ready(const NetInterest& interest)
    {
        std::lock_guard lock(Lock);
        NetReadiness ready;
        if (!interest.Socket)
            return ready;
        ready.Readable = interest.Read && Readable;
        ready.Writable = interest.Write && Writable;
        ready.Broken = Broken;
        return ready;
    }
};

NetSocket::NetSocket(std::unique_ptr<System> system) : FSystem(std::move(system)) {}

NetSocket::~NetSocket() = default;

NetLookup NetSocket::Resolve(const std::string& host)
{
    NetLookup out;
    if (!WinsockStarted()) {
        out.Error = WSASYSNOTREADY;
        out.Message = ErrorText(out.Error);
        return out;
    }
    addrinfoW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfoW* found = nullptr;
    const std::wstring wide = QString::fromStdString(host).toStdWString();
    out.Error = GetAddrInfoW(wide.c_str(), nullptr, &hints, &found);
    if (out.Error != 0) {
        out.Message = ErrorText(out.Error);
        return out;
    }
    for (addrinfoW* a = found; a; a = a->ai_next) {
        wchar_t text[NI_MAXHOST] = {};
        if (GetNameInfoW(a->ai_addr, static_cast<socklen_t>(a->ai_addrlen), text, NI_MAXHOST, nullptr, 0, NI_NUMERICHOST)
            == 0)
            out.Numeric.push_back(QString::fromWCharArray(text).toStdString());
    }
    FreeAddrInfoW(found);
    return out;
}

NetSocket::Started NetSocket::Connect(const std::string& numeric, uint16_t port)
{
    Started started;
    if (!WinsockStarted()) {
        started.Error = WSASYSNOTREADY;
        return started;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(numeric.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        started.NotNumeric = true;
        return started;
    }
    auto system = std::make_unique<System>();
    // Not inherited by programs this one starts.
    system->Socket = WSASocketW(found->ai_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    system->SocketEvent = WSACreateEvent();
    system->WakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (system->Socket == INVALID_SOCKET || system->SocketEvent == WSA_INVALID_EVENT || !system->WakeEvent) {
        started.Error = system->Socket == INVALID_SOCKET || system->SocketEvent == WSA_INVALID_EVENT
                            ? WSAGetLastError()
                            : static_cast<int>(GetLastError());
        freeaddrinfo(found);
        return started;
    }
    // Also makes the socket non-blocking.
    if (WSAEventSelect(system->Socket, system->SocketEvent, WatchedEvents) != 0) {
        started.Error = WSAGetLastError();
        freeaddrinfo(found);
        return started;
    }
    const int result = ::connect(system->Socket, found->ai_addr, static_cast<int>(found->ai_addrlen));
    const int error = result == 0 ? 0 : WSAGetLastError();
    freeaddrinfo(found);
    if (error != 0 && error != WSAEWOULDBLOCK) {
        started.Error = error;
        return started;
    }
    started.Connected = error == 0;
    started.Socket.reset(new NetSocket(std::move(system)));
    return started;
}

int NetSocket::FinishConnect()
{
    int error = 0;
    {
        std::lock_guard lock(FSystem->Lock);
        error = FSystem->ConnectError;
    }
    if (error == 0) {
        const BOOL one = TRUE;
        setsockopt(FSystem->Socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    }
    return error;
}

NetReadiness NetSocket::Wait(const NetInterest& interest, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    HANDLE handles[2] = {FSystem->WakeEvent, FSystem->SocketEvent};
    const DWORD count = interest.Socket ? 2 : 1;
    for (;;) {
        const NetReadiness known = FSystem->Ready(interest);
        if (known.Any())
            return known;
        DWORD timeout = INFINITE;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            timeout = static_cast<DWORD>(std::clamp<int64_t>(left, 0, INT_MAX));
        }
        const DWORD woke = WaitForMultipleObjects(count, handles, FALSE, timeout);
        NetReadiness ready;
        if (woke == WAIT_OBJECT_0) {
            ready.Woken = true;
            return ready;
        }
        if (woke == WAIT_OBJECT_0 + 1) {
            if (!FSystem->Collect()) {
                ready.Failed = true;
                return ready;
            }
            continue;  // what was reported may not be what was asked for
        }
        if (woke == WAIT_TIMEOUT)
            return ready;
        ready.Failed = true;
        return ready;
    }
}

void NetSocket::Wake()
{
    SetEvent(FSystem->WakeEvent);
}

NetIoResult NetSocket::Send(const uint8_t* data, std::size_t length)
{
    const int piece = static_cast<int>(std::min<std::size_t>(length, INT_MAX));
    std::lock_guard lock(FSystem->Lock);
    const int n = ::send(FSystem->Socket, reinterpret_cast<const char*>(data), piece, 0);
    if (n != SOCKET_ERROR)
        return {NetIoStatus::Moved, static_cast<std::size_t>(n), 0};
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) {
        FSystem->Writable = false;
        return {NetIoStatus::WouldBlock, 0, 0};
    }
    return {NetIoStatus::Failed, 0, error};
}

NetIoResult NetSocket::Receive(uint8_t* buffer, std::size_t length)
{
    const int piece = static_cast<int>(std::min<std::size_t>(length, INT_MAX));
    const int n = ::recv(FSystem->Socket, reinterpret_cast<char*>(buffer), piece, 0);
    if (n > 0)
        return {NetIoStatus::Moved, static_cast<std::size_t>(n), 0};
    if (n == 0)
        return {NetIoStatus::Ended, 0, 0};
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) {
        std::lock_guard lock(FSystem->Lock);
        FSystem->Readable = FSystem->PeerClosed;
        return {NetIoStatus::WouldBlock, 0, 0};
    }
    return {NetIoStatus::Failed, 0, error};
}

OpenFailureCause NetSocket::ConnectFailureCause(int error)
{
    switch (error) {
    case WSAECONNREFUSED:
        return OpenFailureCause::ConnectionRefused;
    case WSAETIMEDOUT:
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
        return OpenFailureCause::TimedOut;
    default:
        return OpenFailureCause::Other;
    }
}

int NetSocket::TimedOutError()
{
    return WSAETIMEDOUT;
}

int NetSocket::CancelledError()
{
    return WSAECANCELLED;
}

QString NetSocket::ErrorText(int error)
{
    return SystemMessageOf(static_cast<DWORD>(error));
}

// The names only help a debugger, and the mingw-w64 headers of this build do not declare
// SetThreadDescription; the local device's threads go unnamed on Windows as well.
void NetSocket::NameThisThread(const char*) {}
