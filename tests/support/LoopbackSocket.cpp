/*
 * Each object holds one descriptor, and a move swaps the source's handle for Invalid so that only
 * the new owner closes it. The factories pass the result of socket() straight to the constructor,
 * so a failed call's -1 is already Invalid. Listen() and FreePort() bind to port 0, which lets the
 * kernel choose, and Port() asks which number it chose.
 */
#include "support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace {

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

bool Readable(int fd, std::chrono::milliseconds timeout)
{
    pollfd p{fd, POLLIN, 0};
    // A hang-up or an error also counts as readable, because the next call on the socket would
    // then answer at once.
    return poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

}  // namespace

LoopbackSocket::~LoopbackSocket()
{
    Close();
}

LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept : FHandle(std::exchange(other.FHandle, Invalid)) {}

LoopbackSocket& LoopbackSocket::operator=(LoopbackSocket&& other) noexcept
{
    // Without this test a self-move would close the very handle it is meant to keep.
    if (this != &other) {
        Close();
        FHandle = std::exchange(other.FHandle, Invalid);
    }
    return *this;
}

LoopbackSocket LoopbackSocket::Listen(int backlog)
{
    LoopbackSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = Loopback(0);
    if (::bind(int(socket.FHandle), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(int(socket.FHandle), backlog) != 0)
        socket.Close();
    return socket;
}

LoopbackSocket LoopbackSocket::StartConnect(uint16_t port)
{
    // Non-blocking, so connect() returns while the handshake is still under way; its result is not
    // examined here.
    LoopbackSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const sockaddr_in to = Loopback(port);
    ::connect(int(socket.FHandle), reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return socket;
}

uint16_t LoopbackSocket::FreePort()
{
    LoopbackSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = Loopback(0);
    if (::bind(int(socket.FHandle), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return 0;
    // The number is read while the socket is still bound; the destructor releases the port on
    // return.
    return socket.Port();
}

uint16_t LoopbackSocket::Port() const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(int(FHandle), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

LoopbackSocket LoopbackSocket::Accept(std::chrono::milliseconds timeout)
{
    if (!Valid() || !Readable(int(FHandle), timeout))
        return {};
    return LoopbackSocket(::accept4(int(FHandle), nullptr, nullptr, SOCK_CLOEXEC));
}

bool LoopbackSocket::WaitReadable(std::chrono::milliseconds timeout)
{
    return Valid() && Readable(int(FHandle), timeout);
}

long LoopbackSocket::Receive(uint8_t* buffer, std::size_t length)
{
    return ::recv(int(FHandle), buffer, length, 0);
}

void LoopbackSocket::SendAll(const std::vector<uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send() may take only part, so `done` marks where the next call resumes. MSG_NOSIGNAL
        // turns a vanished peer into an error return instead of a SIGPIPE that would end the test
        // program.
        const ssize_t n = ::send(int(FHandle), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

void LoopbackSocket::Reset()
{
    if (!Valid())
        return;
    // Lingering switched on with zero seconds makes close() drop unsent data and send a reset
    // instead of the normal end of stream.
    linger hard{1, 0};
    setsockopt(int(FHandle), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    Close();
}

void LoopbackSocket::Close()
{
    // The handle becomes Invalid as it is closed, so the destructor does nothing after an explicit
    // Close() or Reset().
    if (Valid())
        ::close(int(std::exchange(FHandle, Invalid)));
}
