/*
 * A single thread runs the whole conversation: each round accepts a client if there is none, sends
 * what is queued, waits briefly for input, records it and answers the commands in it. The test's
 * side reaches that thread through buffers under FMutex and two atomic flags, so its calls take
 * effect when the loop next looks at them, not at once.
 */
#include "FakeComPortServer.h"

#include <algorithm>

#include "platform/net/TelnetCodec.h"
#include "support/WaitUntil.h"

FakeComPortServer::FakeComPortServer(bool answersControl)
    : FAnswersControl(answersControl), FListener(LoopbackSocket::Listen(4))
{
    // Read before the thread starts, so Port() needs no lock.
    FPort = FListener.Port();
    FThread = std::thread([this] { Serve(); });
}

FakeComPortServer::~FakeComPortServer()
{
    // The loop looks at this once a round, so the join lasts until the current round ends.
    FStop = true;
    FThread.join();
}

void FakeComPortServer::Send(std::vector<uint8_t> bytes)
{
    std::lock_guard lock(FMutex);
    // Bytes queued while no client is connected wait for the next one served, which gets them
    // after the greeting.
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
            // Each poll searches everything recorded since the start, so a sequence split over two
            // reads is found, and so is one that came before this call.
            const std::vector<uint8_t> got = Received();
            return std::search(got.begin(), got.end(), sequence.begin(), sequence.end()) != got.end();
        },
        timeout);
}

void FakeComPortServer::DropClient()
{
    // Meant for the client now connected: accepting the next one clears the flag.
    FDrop = true;
}

void FakeComPortServer::TurnAwayWith(std::string words)
{
    std::lock_guard lock(FMutex);
    FTurnAway = std::move(words);
}

void FakeComPortServer::Serve()
{
    using namespace Telnet;
    LoopbackSocket client;
    std::vector<uint8_t> pending;
    while (!FStop) {
        if (!client.Valid()) {
            client = FListener.Accept(std::chrono::milliseconds(20));
            if (!client.Valid())
                continue;
            FDrop = false;
            // Half a command left by the last client must not join up with this one's bytes.
            pending.clear();
            std::optional<std::string> turnAway;
            {
                std::lock_guard lock(FMutex);
                turnAway = FTurnAway;
            }
            if (turnAway) {
                client.SendAll(std::vector<uint8_t>(turnAway->begin(), turnAway->end()));
                client.Close();
                continue;
            }
            client.SendAll({Iac, Do, OptionComPort, Iac, Will, OptionBinary, Iac, Do, OptionBinary});
        }
        if (FDrop) {
            client.Reset();
            continue;
        }
        std::vector<uint8_t> outgoing;
        {
            std::lock_guard lock(FMutex);
            // Taken out under the lock but sent after it, so Send() and Received() never wait for
            // the socket.
            outgoing.swap(FOutgoing);
        }
        client.SendAll(outgoing);
        if (!client.WaitReadable(std::chrono::milliseconds(10)))
            continue;
        uint8_t buffer[4096];
        const long n = client.Receive(buffer, sizeof buffer);
        if (n <= 0) {
            client.Close();
            continue;
        }
        {
            std::lock_guard lock(FMutex);
            // Recorded before it is answered: a client that has its answer can count on the
            // command being in Received().
            FReceived.insert(FReceived.end(), buffer, buffer + n);
        }
        pending.insert(pending.end(), buffer, buffer + n);
        Answer(client, pending);
    }
}

// Answers each complete IAC SB COM-PORT-OPTION command in `pending` with its value.
void FakeComPortServer::Answer(LoopbackSocket& client, std::vector<uint8_t>& pending)
{
    using namespace Telnet;
    // The end of the last complete command; what follows it stays for the next call.
    std::size_t used = 0;
    for (std::size_t i = 0; i + 2 < pending.size(); ++i) {
        // A doubled IAC is one data byte. Skipping both keeps IAC IAC SB from being read as the
        // start of a command at its second IAC.
        if (pending[i] == Iac && pending[i + 1] == Iac) {
            ++i;
            continue;
        }
        if (!(pending[i] == Iac && pending[i + 1] == Sb && pending[i + 2] == OptionComPort))
            continue;
        std::size_t end = i + 3;
        // Two at a time from an IAC, so an escaped one in the value followed by a byte equal to SE
        // does not end the command early.
        while (end + 1 < pending.size() && !(pending[end] == Iac && pending[end + 1] == Se))
            end += pending[end] == Iac ? 2 : 1;
        if (end + 1 >= pending.size())
            break;  // not complete yet
        const std::vector<uint8_t> body(pending.begin() + long(i) + 3, pending.begin() + long(end));
        // A SET-CONTROL left unanswered is still used up below, like an answered command.
        if (!body.empty() && (body[0] != ComPort::SetControl || FAnswersControl)) {
            // Built byte by byte: GCC 12's bounds check misreads a range insert into a
            // four-byte vector here (a false -Warray-bounds in the Windows build).
            std::vector<uint8_t> answer{Iac, Sb, OptionComPort, uint8_t(body[0] + ComPort::ServerOffset)};
            for (std::size_t k = 1; k < body.size(); ++k)
                answer.push_back(body[k]);  // still escaped as it came
            answer.push_back(Iac);
            answer.push_back(Se);
            client.SendAll(answer);
        }
        used = end + 2;
        // On the SE; the loop's own step then goes to the byte after it.
        i = end + 1;
    }
    pending.erase(pending.begin(), pending.begin() + long(used));
    if (pending.size() > 64 * 1024)
        pending.clear();  // data; nothing to answer in it
}
