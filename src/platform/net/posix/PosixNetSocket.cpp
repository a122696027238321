// The network device's socket on POSIX: a non-blocking socket and an eventfd for the
// wake-up, both watched by one poll() (see NetSocket.h).
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/net/NetSocket.h"

// Owns the socket and the wake-up eventfd. Connect fills it step by step, so -1 marks a descriptor
// that was never opened.
struct NetSocket::System {
    int Socket = -1;
    int WakeFd = -1;

    // Runs for a half-built System too: when Connect returns early after socket(), the unique_ptr
    // closes just what exists by then.
    ~System()
    {
        if (Socket >= 0)
            ::close(Socket);
        if (WakeFd >= 0)
            ::close(WakeFd);
    }
};

NetSocket::NetSocket(std::unique_ptr<System> system) : FSystem(std::move(system)) {}

NetSocket::~NetSocket() = default;

// Blocks in the system resolver, so the calling thread waits for the answer. Numeric gets one text
// per address, in the resolver's order.
NetLookup NetSocket::Resolve(const std::string& host)
{
    NetLookup out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo would list an address once for each type it supports.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The result is a getaddrinfo code, not an errno, so its text comes from gai_strerror and not
    // from ErrorText.
    out.Error = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (out.Error != 0) {
        out.Message = QString::fromLocal8Bit(gai_strerror(out.Error));
        return out;
    }
    for (addrinfo* a = found; a; a = a->ai_next) {
        char text[NI_MAXHOST] = {};
        if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
            out.Numeric.emplace_back(text);
    }
    freeaddrinfo(found);
    return out;
}

// Starts a connection and returns without waiting for it. Socket is set when the connection is
// made or under way; otherwise NotNumeric or Error tells why it is not. After Connected == false
// the outcome is read with FinishConnect once the socket turns writable.
NetSocket::Started NetSocket::Connect(const std::string& numeric, uint16_t port)
{
    Started started;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Numeric forms only: a host name fails here at once instead of starting a look-up that could
    // block.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(numeric.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        started.NotNumeric = true;
        return started;
    }
    auto system = std::make_unique<System>();
    system->Socket = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (system->Socket < 0) {
        started.Error = errno;
        freeaddrinfo(found);
        return started;
    }
    // errno is saved in the same expression, because freeaddrinfo below may change it.
    const int error = ::connect(system->Socket, found->ai_addr, found->ai_addrlen) == 0 ? 0 : errno;
    freeaddrinfo(found);
    // EINPROGRESS is the normal answer of a non-blocking connect; the handshake goes on in the
    // kernel.
    if (error != 0 && error != EINPROGRESS) {
        started.Error = error;
        return started;
    }
    system->WakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (system->WakeFd < 0) {
        started.Error = errno;
        return started;
    }
    started.Connected = error == 0;
    started.Socket.reset(new NetSocket(std::move(system)));
    return started;
}

// SO_ERROR holds the result of the pending connect, and reading it clears it. A second call would
// therefore no longer see the same failure.
int NetSocket::FinishConnect()
{
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(FSystem->Socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error == 0) {
        // Sends small writes at once instead of holding them back until earlier data is
        // acknowledged.
        const int one = 1;
        setsockopt(FSystem->Socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return error;
}

// A negative timeoutMs waits without end, 0 only looks. One call can report a wake-up and socket
// readiness together; a result with nothing set means the time ran out.
NetReadiness NetSocket::Wait(const NetInterest& interest, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    short events = 0;
    if (interest.Read)
        events |= POLLIN;
    if (interest.Write)
        events |= POLLOUT;
    // Without Socket only the wake-up counts; with it, hang-ups and errors are reported
    // whatever is asked.
    pollfd fds[2] = {{FSystem->WakeFd, POLLIN, 0}, {interest.Socket ? FSystem->Socket : -1, events, 0}};
    int timeout = timeoutMs;
    NetReadiness ready;
    for (;;) {
        const int got = poll(fds, 2, timeout);
        if (got >= 0)
            break;
        if (errno != EINTR) {
            ready.Failed = true;
            return ready;
        }
        // A signal must not restart the full wait. With timeoutMs 100 and an interruption after
        // 30.4 ms, 69.6 ms are left and the next poll gets 70; rounding down could end the wait
        // early.
        if (timeoutMs >= 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            timeout = static_cast<int>(std::max<int64_t>(left, 0));
        }
    }
    // The read sets the eventfd back to zero. Left undrained, it would make every later poll
    // return immediately.
    if (fds[0].revents & POLLIN) {
        uint64_t value = 0;
        [[maybe_unused]] const ssize_t drained = ::read(FSystem->WakeFd, &value, sizeof value);
        ready.Woken = true;
    }
    const short seen = fds[1].revents;
    ready.Readable = seen & POLLIN;
    ready.Writable = seen & POLLOUT;
    ready.Broken = seen & (POLLHUP | POLLERR | POLLNVAL);
    return ready;
}

// The eventfd keeps its count, so a Wake that comes before Wait is not lost, and several Wakes
// before one Wait are reported as a single Woken.
void NetSocket::Wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(FSystem->WakeFd, &one, sizeof one);
}

// Makes one successful send at most. Moved may cover fewer bytes than length, and the caller has
// to send the rest.
NetIoResult NetSocket::Send(const uint8_t* data, std::size_t length)
{
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; otherwise SIGPIPE would by
        // default end the process.
        const ssize_t n = ::send(FSystem->Socket, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return {NetIoStatus::Moved, static_cast<std::size_t>(n), 0};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {NetIoStatus::WouldBlock, 0, 0};
        return {NetIoStatus::Failed, 0, errno};
    }
}

// length must not be 0: recv would then return 0, which is reported here as the peer's end of
// stream.
NetIoResult NetSocket::Receive(uint8_t* buffer, std::size_t length)
{
    const ssize_t n = ::recv(FSystem->Socket, buffer, length, 0);
    if (n > 0)
        return {NetIoStatus::Moved, static_cast<std::size_t>(n), 0};
    if (n == 0)
        return {NetIoStatus::Ended, 0, 0};
    // An interrupted recv took nothing. It counts as WouldBlock, and the next Wait reports the
    // socket readable again if bytes are there.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
        return {NetIoStatus::WouldBlock, 0, 0};
    return {NetIoStatus::Failed, 0, errno};
}

// Unreachable hosts and networks are grouped with the timeout; an errno not listed becomes Other.
OpenFailureCause NetSocket::ConnectFailureCause(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return OpenFailureCause::ConnectionRefused;
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
        return OpenFailureCause::TimedOut;
    default:
        return OpenFailureCause::Other;
    }
}

int NetSocket::TimedOutError()
{
    return ETIMEDOUT;
}

int NetSocket::CancelledError()
{
    return ECANCELED;
}

QString NetSocket::ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Linux takes at most 15 characters plus the terminator; a longer name is refused and the thread
// keeps its old one.
void NetSocket::NameThisThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
}
