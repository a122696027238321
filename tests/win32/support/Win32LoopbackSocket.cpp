// The Winsock form of the tests' loopback sockets (support/LoopbackSocket.h).
#include "support/LoopbackSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>
#include <utility>

namespace {

// Started once for the test process and never stopped.
bool WinsockStarted()
{
    // Runs on the first call and keeps its result, so a failed start is not tried again.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

intptr_t NewSocket()
{
    if (!WinsockStarted())
        return -1;
    // INVALID_SOCKET has all bits set and becomes -1 here, the same value as when Winsock did not
    // start.
    return static_cast<intptr_t>(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
}

SOCKET Native(intptr_t handle)
{
    return static_cast<SOCKET>(handle);
}

// Address and port go in network byte order. Port 0 lets bind pick a free one.
sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// On a listening socket, readable means a connection is waiting. A hang-up or error counts as
// well, since poll reports those unasked. A zero time-out only looks; a negative one waits without
// limit.
bool Readable(SOCKET socket, std::chrono::milliseconds timeout)
{
    WSAPOLLFD p{socket, POLLIN, 0};
    return WSAPoll(&p, 1, static_cast<INT>(timeout.count())) > 0;
}

}  // namespace

LoopbackSocket::~LoopbackSocket()
{
    Close();
}

// The source is left Invalid, so its destructor closes nothing and the handle keeps a single
// owner.
LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept : FHandle(std::exchange(other.FHandle, Invalid)) {}

LoopbackSocket& LoopbackSocket::operator=(LoopbackSocket&& other) noexcept
{
    // Without this check, moving a socket onto itself would close it.
    if (this != &other) {
        Close();
        FHandle = std::exchange(other.FHandle, Invalid);
    }
    return *this;
}

// The system picks the port, which Port() then tells. If bind or listen fails, the socket returned
// is closed.
LoopbackSocket LoopbackSocket::Listen(int backlog)
{
    LoopbackSocket socket(NewSocket());
    const sockaddr_in address = Loopback(0);
    if (::bind(Native(socket.FHandle), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(Native(socket.FHandle), backlog) != 0)
        socket.Close();
    return socket;
}

LoopbackSocket LoopbackSocket::StartConnect(uint16_t port)
{
    LoopbackSocket socket(NewSocket());
    u_long nonBlocking = 1;
    // Makes connect return at once with the connection still under way, so its result is not
    // looked at. The socket stays non-blocking afterwards: Receive fails rather than waits when
    // nothing is queued.
    ioctlsocket(Native(socket.FHandle), FIONBIO, &nonBlocking);
    const sockaddr_in to = Loopback(port);
    ::connect(Native(socket.FHandle), reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return socket;
}

uint16_t LoopbackSocket::FreePort()
{
    LoopbackSocket socket(NewSocket());
    const sockaddr_in address = Loopback(0);
    if (::bind(Native(socket.FHandle), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return 0;
    // The number is read before the socket leaves scope and closes, so the port comes back
    // unbound.
    return socket.Port();
}

// Returns 0 when there is no bound address to ask for.
uint16_t LoopbackSocket::Port() const
{
    sockaddr_in address{};
    int length = sizeof address;
    if (::getsockname(Native(FHandle), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

LoopbackSocket LoopbackSocket::Accept(std::chrono::milliseconds timeout)
{
    if (!Valid() || !Readable(Native(FHandle), timeout))
        return {};
    return LoopbackSocket(static_cast<intptr_t>(::accept(Native(FHandle), nullptr, nullptr)));
}

bool LoopbackSocket::WaitReadable(std::chrono::milliseconds timeout)
{
    return Valid() && Readable(Native(FHandle), timeout);
}

long LoopbackSocket::Receive(uint8_t* buffer, std::size_t length)
{
    // Winsock takes an int length, so a larger buffer is filled by at most INT_MAX bytes a call. 0
    // means the peer closed its end, a negative result an error.
    const int piece = static_cast<int>(length < INT_MAX ? length : INT_MAX);
    return ::recv(Native(FHandle), reinterpret_cast<char*>(buffer), piece, 0);
}

// One send may take only part: if 6 of 10 bytes go, the next round offers the other 4. An error
// ends the loop without a report.
void LoopbackSocket::SendAll(const std::vector<uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        const int piece = static_cast<int>(left < INT_MAX ? left : INT_MAX);
        const int n = ::send(Native(FHandle), reinterpret_cast<const char*>(bytes.data() + done), piece, 0);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

void LoopbackSocket::Reset()
{
    if (!Valid())
        return;
    // Lingering for zero seconds makes closesocket abort the connection, so the peer sees a reset
    // instead of an orderly end. It has to be set before Close.
    linger hard{1, 0};
    setsockopt(Native(FHandle), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    Close();
}

void LoopbackSocket::Close()
{
    // The handle is cleared as it is closed, so the destructor or a second Close finds nothing to
    // do.
    if (Valid())
        closesocket(Native(std::exchange(FHandle, Invalid)));
}
