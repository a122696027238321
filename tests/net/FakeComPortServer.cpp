#include "FakeComPortServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/net/TelnetCodec.h"
#include "support/WaitUntil.h"

namespace {

void SendAll(int fd, const std::vector<uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

FakeComPortServer::FakeComPortServer(bool answersControl) : FAnswersControl(answersControl)
{
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(FListener, 4) == 0
        && ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Serve(); });
}

FakeComPortServer::~FakeComPortServer()
{
    FStop = true;
    FThread.join();
    ::close(FListener);
}

void FakeComPortServer::Send(std::vector<uint8_t> bytes)
{
    std::lock_guard lock(FMutex);
    FOutgoing.insert(FOutgoing.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> FakeComPortServer::Received()
{
    std::lock_guard lock(FMutex);
    return FReceived;
}

bool FakeComPortServer::WaitReceived(const std::vector<uint8_t>& sequence, std::chrono::milliseconds timeout)
{
    return WaitUntil(
        [&] {
            const std::vector<uint8_t> got = Received();
            return std::search(got.begin(), got.end(), sequence.begin(), sequence.end()) != got.end();
        },
        timeout);
}

void FakeComPortServer::DropClient()
{
    FDrop = true;
}

void FakeComPortServer::Serve()
{
    using namespace Telnet;
    int client = -1;
    std::vector<uint8_t> pending;
    while (!FStop) {
        if (client < 0) {
            pollfd p{FListener, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            FDrop = false;
            pending.clear();
            SendAll(client, {Iac, Do, OptionComPort, Iac, Will, OptionBinary, Iac, Do, OptionBinary});
        }
        if (FDrop) {
            linger hard{1, 0};  // a reset, as a dropped network shows it
            setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            ::close(client);
            client = -1;
            continue;
        }
        std::vector<uint8_t> outgoing;
        {
            std::lock_guard lock(FMutex);
            outgoing.swap(FOutgoing);
        }
        SendAll(client, outgoing);
        pollfd p{client, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0)
            continue;
        uint8_t buffer[4096];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ::close(client);
            client = -1;
            continue;
        }
        {
            std::lock_guard lock(FMutex);
            FReceived.insert(FReceived.end(), buffer, buffer + n);
        }
        pending.insert(pending.end(), buffer, buffer + n);
        Answer(client, pending);
    }
    if (client >= 0)
        ::close(client);
}

// Answers each complete IAC SB COM-PORT-OPTION command in `pending` with its value.
void FakeComPortServer::Answer(int client, std::vector<uint8_t>& pending)
{
    using namespace Telnet;
    std::size_t used = 0;
    for (std::size_t i = 0; i + 2 < pending.size(); ++i) {
        if (pending[i] == Iac && pending[i + 1] == Iac) {
            ++i;
            continue;
        }
        if (!(pending[i] == Iac && pending[i + 1] == Sb && pending[i + 2] == OptionComPort))
            continue;
        std::size_t end = i + 3;
        while (end + 1 < pending.size() && !(pending[end] == Iac && pending[end + 1] == Se))
            end += pending[end] == Iac ? 2 : 1;
        if (end + 1 >= pending.size())
            break;  // not complete yet
        const std::vector<uint8_t> body(pending.begin() + long(i) + 3, pending.begin() + long(end));
        if (!body.empty() && (body[0] != ComPort::SetControl || FAnswersControl)) {
            std::vector<uint8_t> answer{Iac, Sb, OptionComPort, uint8_t(body[0] + ComPort::ServerOffset)};
            answer.insert(answer.end(), body.begin() + 1, body.end());  // still escaped as it came
            answer.insert(answer.end(), {Iac, Se});
            SendAll(client, answer);
        }
        used = end + 2;
        i = end + 1;
    }
    pending.erase(pending.begin(), pending.begin() + long(used));
    if (pending.size() > 64 * 1024)
        pending.clear();  // data; nothing to answer in it
}
