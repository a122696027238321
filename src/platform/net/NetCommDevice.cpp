// The network device (see NetCommDriver.h for its promises), the same on every system:
// telnet and COM-PORT-OPTION, the queues, the requests and their answers, the handshake
// and the I/O thread. The socket itself is the system's (NetSocket.h).
#include <QString>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/PlatformLog.h"
#include "platform/QueuedInput.h"
#include "platform/net/ComPortLine.h"
#include "platform/net/NetCommDriver.h"
#include "platform/net/NetSocket.h"
#include "platform/net/TelnetCodec.h"

using queued_input::ByteQueue;
using queued_input::Clock;
using queued_input::Deadline;
using queued_input::TotalDeadline;

namespace {

constexpr std::size_t MinimumQueueLimit = 64 * 1024;
constexpr std::size_t MaximumQueueLimit = 256 * 1024;
constexpr std::size_t ReadChunk = 16 * 1024;
constexpr std::size_t WritePiece = 16 * 1024;
// What a closing server said is kept for the failure text, this much of it.
constexpr std::size_t ServerWordsLimit = 200;
constexpr uint8_t LineStateMask = ComPort::LineOverrun | ComPort::LineParity | ComPort::LineFraming | ComPort::LineBreak;

int MillisecondsUntil(Clock::time_point deadline)
{
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    return static_cast<int>(std::min<int64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 3600 * 1000));
}

// The printable words of what a server sent before it closed.
QString ServerWords(const std::vector<uint8_t>& data)
{
    std::string text;
    for (uint8_t b : data) {
        if (text.size() >= ServerWordsLimit)
            break;
        if (b >= 0x20 && b < 0x7F)
            text.push_back(static_cast<char>(b));
        else if ((b == '\r' || b == '\n') && !text.empty() && text.back() != ' ')
            text.push_back(' ');
    }
    return QString::fromLatin1(text).trimmed();
}

// Why a server closed on us right after accepting, told by its own words. Servers name
// an open failure when the device behind the port is missing or refused them, and say
// "in use" when another client has the port (ser2net: "Device open failure: ...", "Port
// already in use"); the open failure goes first, as its reason may be a busy device.
// Other words are shown as they are.
OpenFailureCause ClosingCause(const QString& words)
{
    if (words.isEmpty())
        return OpenFailureCause::ClosedWithoutReason;
    auto says = [&words](const char* phrase) { return words.contains(QLatin1String(phrase), Qt::CaseInsensitive); };
    if (says("open fail") || says("cannot open") || says("can't open") || says("could not open")
        || says("unable to open"))
        return OpenFailureCause::ServerDeviceFailed;
    if (says("in use") || says("busy"))
        return OpenFailureCause::HeldByAnotherClient;
    return OpenFailureCause::TurnedAway;
}

// A writer's view of the piece it queued.
struct WriteTicket {
    bool Finished = false;
    std::size_t DataSent = 0;
};

// Bytes waiting for the socket, in order. A data segment carries encoded data; whoever
// cuts it short (a purge, a time-out) cuts after a whole escape sequence.
struct OutSegment {
    std::vector<uint8_t> Bytes;
    std::size_t Sent = 0;
    bool Data = false;
    std::size_t DataCount = 0;
    WriteTicket* Ticket = nullptr;
};

// The first cut at or after `sent` that does not split an escape sequence, and the data
// bytes before it.
std::size_t SafeCut(const std::vector<uint8_t>& bytes, std::size_t sent, bool telnet, bool binary, std::size_t& data)
{
    data = 0;
    if (!telnet) {
        data = sent;
        return sent;
    }
    std::size_t i = 0;
    while (i < sent) {
        const bool pair = (bytes[i] == Telnet::Iac) || (!binary && bytes[i] == '\r');
        i += pair ? 2 : 1;
        ++data;
    }
    return std::min(i, bytes.size());
}

struct ConnectOutcome {
    std::unique_ptr<NetSocket> Socket;
    OpenFailureCause Cause = OpenFailureCause::None;
    int Error = 0;
};

// Waits on the socket until `deadline`, in slices so that a cancelled open ends within
// CancelCheckInterval: nothing ready when the deadline passed or the open was cancelled.
NetReadiness WaitOpening(NetSocket& socket, const NetInterest& interest, Clock::time_point deadline,
                         const std::function<bool()>& cancelled)
{
    for (;;) {
        if (cancelled && cancelled())
            return {};
        const int left = MillisecondsUntil(deadline);
        const int slice = cancelled ? std::min<int>(left, int(CancelCheckInterval.count())) : left;
        const NetReadiness ready = socket.Wait(interest, slice);
        if (ready.Any() || slice == left)
            return ready;
    }
}

// Non-blocking connect to one numeric address, waiting no longer than `deadline`.
ConnectOutcome ConnectOne(const std::string& numeric, uint16_t port, Clock::time_point deadline,
                          const std::function<bool()>& cancelled)
{
    NetSocket::Started started = NetSocket::Connect(numeric, port);
    if (started.NotNumeric)
        return {nullptr, OpenFailureCause::HostNotFound, 0};
    if (!started.Socket)
        return {nullptr, NetSocket::ConnectFailureCause(started.Error), started.Error};
    int error = 0;
    if (started.Connected) {
        error = started.Socket->FinishConnect();
    } else {
        const NetReadiness ready = WaitOpening(*started.Socket, {true, false, true}, deadline, cancelled);
        const bool answered = ready.Writable || ready.Broken || ready.Failed;
        error = answered ? started.Socket->FinishConnect() : NetSocket::TimedOutError();
    }
    if (error == 0)
        return {std::move(started.Socket), OpenFailureCause::None, 0};
    return {nullptr, NetSocket::ConnectFailureCause(error), error};
}

bool SendAllNow(NetSocket& socket, const std::vector<uint8_t>& bytes, Clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const NetIoResult sent = socket.Send(bytes.data() + done, bytes.size() - done);
        if (sent.Status == NetIoStatus::Moved && sent.Count > 0) {
            done += sent.Count;
            continue;
        }
        if (sent.Status == NetIoStatus::WouldBlock) {
            const NetReadiness ready = socket.Wait({true, false, true}, MillisecondsUntil(deadline));
            if (!(ready.Writable || ready.Broken))
                return false;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

struct NetCore;
using NetPendingRead = queued_input::PendingReadOn<NetCore>;

struct NetCore {
    // Null once closed. Set before the I/O thread starts and reset after it ended, under
    // Mutex; the I/O thread alone waits and receives on it.
    std::unique_ptr<NetSocket> Socket;
    bool TelnetMode = true;
    std::string Name;
    std::chrono::milliseconds AnswerLimit{500};

    std::mutex Mutex;
    std::condition_variable Changed;

    // Everything below is guarded by Mutex.
    bool Closed = false;
    bool Gone = false;
    TelnetDecoder Decoder;
    std::deque<OutSegment> Out;
    bool SuspendedByServer = false;
    bool PurgeTxSinceData = false;
    uint64_t TxAbortGeneration = 0;
    CommDcb Dcb;
    std::optional<ComPortSettings> SentSettings;
    std::set<uint32_t> Unanswered;  // request keys the server does not answer
    std::deque<std::pair<uint64_t, TelnetNotice>> Answers;  // recent answers with their serial
    uint64_t AnswerSerial = 0;
    uint8_t Modem = 0;
    CommTimeouts Timeouts;
    std::size_t QueueLimit = MinimumQueueLimit;
    ByteQueue Input{ReadChunk};
    std::vector<NetPendingRead*> Reads;
    uint32_t Mask = 0;
    uint32_t PendingEvents = 0;
    uint64_t MaskGeneration = 0;
    bool CancelRequested = false;
    uint32_t Errors = 0;

    void IoLoop();
    void ReadSocket();
    void Deliver(const uint8_t* data, std::size_t length, uint32_t errors, bool sawBreak);
    void HandleNotices(const std::vector<TelnetNotice>& notices, uint32_t& errors, bool& sawBreak);
    void FlushSome();
    bool Sendable() const;
    void Enqueue(std::vector<uint8_t> bytes);
    void DetachTicket(WriteTicket& ticket);
    void DropUnsentData();
    void MarkGone();
    void Wake();
    std::size_t TakeQueued(uint8_t* out, std::size_t length);
    bool SendRequestsAndWait(std::unique_lock<std::mutex>& lock, const std::vector<ComPortRequest>& requests);
    bool SendRequestsAndWait(std::unique_lock<std::mutex>& lock, const std::vector<ComPortRequest>& requests,
                             Clock::time_point deadline, const std::function<bool()>& cancelled);
};

namespace {

// SET-CONTROL answers are learned per line it sets (flow, break, DTR, RTS, inbound
// flow), not per value: a server that leaves DTR ON unanswered leaves DTR OFF too, and
// the open learns them once, off the window's thread.
uint32_t ControlLine(uint32_t value)
{
    if (value >= 4 && value <= 6)
        return 1;  // break
    if (value >= 7 && value <= 9)
        return 2;  // DTR
    if (value >= 10 && value <= 12)
        return 3;  // RTS
    if ((value >= 13 && value <= 16) || value == 18)
        return 4;  // inbound flow
    return 0;      // outbound flow: 0 to 3, DCD 17, DSR 19
}

uint32_t RequestKey(const ComPortRequest& request)
{
    return request.Command == ComPort::SetControl ? (uint32_t(request.Command) << 8) | ControlLine(request.Value)
                                                  : uint32_t(request.Command) << 8;
}

}  // namespace

// ---- The I/O thread ----------------------------------------------------------------

void NetCore::IoLoop()
{
    for (;;) {
        // Gone: only the wake-up matters (Close). A full queue: only hang-ups, which
        // are reported whatever is asked.
        NetInterest interest;
        {
            std::lock_guard lock(Mutex);
            if (Closed)
                return;
            interest.Socket = !Gone;
            if (interest.Socket) {
                interest.Read = Input.Size() < QueueLimit;
                interest.Write = Sendable();
            }
        }
        const NetReadiness seen = Socket->Wait(interest, -1);
        if (seen.Failed) {
            std::lock_guard lock(Mutex);
            MarkGone();
            continue;
        }
        if (seen.Readable) {
            ReadSocket();  // also finds the end of the stream or the error
        } else if (seen.Broken) {
            std::lock_guard lock(Mutex);
            MarkGone();
        }
        if (seen.Writable) {
            std::lock_guard lock(Mutex);
            FlushSome();
        }
    }
}

// Reads and decodes under the lock (the socket never blocks), so a purge cannot fall
// between taking bytes from the socket and queueing them.
void NetCore::ReadSocket()
{
    std::lock_guard lock(Mutex);
    if (Closed || Gone)
        return;
    if (Input.Size() >= QueueLimit)
        return;
    const std::size_t room = std::min(ReadChunk, QueueLimit - Input.Size());
    uint8_t raw[ReadChunk];
    const NetIoResult got = Socket->Receive(raw, room);
    if (got.Status == NetIoStatus::Ended) {
        qCInfo(lcPlatform, "%s: the server closed the connection", Name.c_str());
        MarkGone();
        return;
    }
    if (got.Status == NetIoStatus::Failed) {
        qCInfo(lcPlatform, "%s: connection lost: %s", Name.c_str(), qUtf8Printable(NetSocket::ErrorText(got.Error)));
        MarkGone();
        return;
    }
    if (got.Status == NetIoStatus::WouldBlock)
        return;
    if (!TelnetMode) {
        Deliver(raw, got.Count, 0, false);
        return;
    }
    TelnetOutput decoded;
    Decoder.Feed(raw, got.Count, decoded);
    if (!decoded.Replies.empty())
        Enqueue(std::move(decoded.Replies));
    uint32_t errors = 0;
    bool sawBreak = false;
    HandleNotices(decoded.Notices, errors, sawBreak);
    Deliver(decoded.Data.data(), decoded.Data.size(), errors, sawBreak);
}

void NetCore::HandleNotices(const std::vector<TelnetNotice>& notices, uint32_t& errors, bool& sawBreak)
{
    for (const TelnetNotice& notice : notices) {
        switch (notice.Kind) {
        case TelnetNoticeKind::LineState:
            if (notice.Value & ComPort::LineOverrun)
                errors |= CE_OVERRUN;
            if (notice.Value & ComPort::LineParity)
                errors |= CE_RXPARITY;
            if (notice.Value & ComPort::LineFraming)
                errors |= CE_FRAME;
            if (notice.Value & ComPort::LineBreak)
                sawBreak = true;
            break;
        case TelnetNoticeKind::ModemState:
            Modem = static_cast<uint8_t>(notice.Value);
            break;
        case TelnetNoticeKind::FlowSuspend:
            SuspendedByServer = true;
            break;
        case TelnetNoticeKind::FlowResume:
            SuspendedByServer = false;
            break;
        case TelnetNoticeKind::Acknowledged:
            Answers.emplace_back(++AnswerSerial, notice);
            if (Answers.size() > 64)  // answers nobody waits for must not pile up
                Answers.pop_front();
            Changed.notify_all();
            break;
        }
    }
}

void NetCore::Deliver(const uint8_t* data, std::size_t length, uint32_t errors, bool sawBreak)
{
    const auto now = Clock::now();
    std::size_t left = length;
    for (auto it = Reads.begin(); it != Reads.end() && left > 0;) {
        const std::size_t taken = (*it)->Accept(data, left, now);
        data += taken;
        left -= taken;
        if ((*it)->Over())
            it = Reads.erase(it);
        else
            ++it;
    }
    if (left > 0)
        Input.Append(data, left);
    if (length > 0)
        PendingEvents |= EV_RXCHAR;
    if (sawBreak) {
        errors |= CE_BREAK;
        PendingEvents |= EV_BREAK;
    }
    if (errors & (CE_OVERRUN | CE_RXPARITY | CE_FRAME))
        PendingEvents |= EV_ERR;
    Errors |= errors;
    if (length > 0 || errors != 0)
        Changed.notify_all();
}

bool NetCore::Sendable() const
{
    // While the server has suspended us, data (and whatever is queued behind it) waits.
    return !Out.empty() && !(SuspendedByServer && Out.front().Data);
}

void NetCore::FlushSome()
{
    bool progress = false;
    while (!Closed && !Gone && Sendable()) {
        OutSegment& front = Out.front();
        if (front.Sent < front.Bytes.size()) {
            const NetIoResult n = Socket->Send(front.Bytes.data() + front.Sent, front.Bytes.size() - front.Sent);
            if (n.Status != NetIoStatus::Moved) {
                if (n.Status == NetIoStatus::Failed) {
                    qCInfo(lcPlatform, "%s: connection lost: %s", Name.c_str(),
                           qUtf8Printable(NetSocket::ErrorText(n.Error)));
                    MarkGone();
                }
                break;
            }
            front.Sent += n.Count;
            if (front.Sent < front.Bytes.size())
                break;
        }
        if (front.Ticket) {
            front.Ticket->Finished = true;
            front.Ticket->DataSent = front.DataCount;
        }
        Out.pop_front();
        progress = true;
    }
    if (progress)
        Changed.notify_all();
}

void NetCore::Enqueue(std::vector<uint8_t> bytes)
{
    OutSegment segment;
    segment.Bytes = std::move(bytes);
    Out.push_back(std::move(segment));
    FlushSome();
    if (!Out.empty())
        Wake();  // the I/O thread waits for room in the socket
}

// A writer that stops waiting takes back what the socket has not taken yet.
void NetCore::DetachTicket(WriteTicket& ticket)
{
    if (ticket.Finished)
        return;
    for (auto it = Out.begin(); it != Out.end(); ++it) {
        if (it->Ticket != &ticket)
            continue;
        std::size_t data = 0;
        const std::size_t cut = SafeCut(it->Bytes, it->Sent, TelnetMode, Decoder.SendsBinary(), data);
        ticket.DataSent = data;
        it->Ticket = nullptr;
        it->Bytes.resize(cut);
        it->DataCount = data;
        if (cut == 0)
            Out.erase(it);
        break;
    }
    ticket.Finished = true;
}

void NetCore::DropUnsentData()
{
    for (auto it = Out.begin(); it != Out.end();) {
        if (!it->Data) {
            ++it;
            continue;
        }
        std::size_t data = 0;
        const std::size_t cut = SafeCut(it->Bytes, it->Sent, TelnetMode, Decoder.SendsBinary(), data);
        it->Bytes.resize(cut);
        it->DataCount = data;
        if (cut == 0 && it != Out.begin()) {
            if (it->Ticket) {
                it->Ticket->Finished = true;
                it->Ticket->DataSent = 0;
            }
            it = Out.erase(it);
        } else {
            ++it;
        }
    }
    FlushSome();  // an emptied front segment completes its writer
}

void NetCore::MarkGone()
{
    Gone = true;
    Changed.notify_all();
}

void NetCore::Wake()
{
    if (Socket)
        Socket->Wake();
}

std::size_t NetCore::TakeQueued(uint8_t* out, std::size_t length)
{
    const bool wasFull = Input.Size() >= QueueLimit;
    const std::size_t count = Input.Take(out, length);
    if (wasFull && Input.Size() < QueueLimit)
        Wake();
    return count;
}

// Sends the requests and waits for their answers, up to AnswerLimit; the lock is
// released while waiting. False when a
// value came back other than asked, or the connection went away.
bool NetCore::SendRequestsAndWait(std::unique_lock<std::mutex>& lock, const std::vector<ComPortRequest>& requests)
{
    return SendRequestsAndWait(lock, requests, Clock::now() + AnswerLimit, {});
}

// The same up to `deadline`, and until `cancelled` (asked under the lock at least every
// CancelCheckInterval) says true; a cancelled wait learns nothing of the server.
bool NetCore::SendRequestsAndWait(std::unique_lock<std::mutex>& lock, const std::vector<ComPortRequest>& requests,
                                  Clock::time_point deadline, const std::function<bool()>& cancelled)
{
    const uint64_t start = AnswerSerial;
    WriteTicket sent;
    OutSegment segment;
    segment.Ticket = &sent;
    for (const ComPortRequest& request : requests) {
        const std::vector<uint8_t> one = EncodeComPortRequest(request);
        segment.Bytes.insert(segment.Bytes.end(), one.begin(), one.end());
    }
    Out.push_back(std::move(segment));
    FlushSome();
    if (!sent.Finished)
        Wake();

    std::vector<bool> done(requests.size(), false);
    bool refused = false;
    auto settle = [&] {
        bool all = true;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (done[i])
                continue;
            if (Unanswered.count(RequestKey(requests[i]))) {
                done[i] = true;
                continue;
            }
            for (const auto& [serial, notice] : Answers) {
                if (serial <= start || notice.Command != requests[i].Command)
                    continue;
                if (requests[i].Command == ComPort::SetControl && !ComPortAnswerMatches(requests[i], notice.Value))
                    continue;
                done[i] = true;
                if (!ComPortAnswerMatches(requests[i], notice.Value)) {
                    refused = true;
                    qCWarning(lcPlatform, "%s: the server refused command %d value %u (it has %u)", Name.c_str(),
                              requests[i].Command, requests[i].Value, notice.Value);
                }
                break;
            }
            all = all && done[i];
        }
        return all;
    };
    const auto ended = [&] { return Closed || Gone || settle(); };
    bool wasCancelled = false;
    while (!ended() && Clock::now() < deadline) {
        if (cancelled && cancelled()) {
            wasCancelled = true;
            break;
        }
        Changed.wait_until(lock, cancelled ? std::min(deadline, Clock::now() + CancelCheckInterval) : deadline, ended);
    }
    if (!sent.Finished) {
        // Still behind our data (a suspended or slow server): it goes when it can, and
        // its silence so far says nothing about the server.
        for (OutSegment& waiting : Out) {
            if (waiting.Ticket == &sent)
                waiting.Ticket = nullptr;
        }
        return !(Closed || Gone);
    }
    if (Closed || Gone || wasCancelled)
        return false;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (!done[i] && Unanswered.insert(RequestKey(requests[i])).second)
            qCWarning(lcPlatform, "%s: the server did not answer command %d value %u within %lld ms; going on",
                      Name.c_str(), requests[i].Command, requests[i].Value,
                      static_cast<long long>(AnswerLimit.count()));
    }
    return !refused;
}

// ---- The device ----------------------------------------------------------------------

namespace {

class TcpCommDevice final : public NetCommDevice {
public:
    explicit TcpCommDevice(std::shared_ptr<NetCore> core) : FCore(std::move(core)) {}
    ~TcpCommDevice() override { Close(); }

    bool StartThread()
    {
        try {
            FThread = std::thread([raw = FCore.get()] {
                NetSocket::NameThisThread("wirlex-net");
                raw->IoLoop();
            });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    // Raises DTR and RTS, as the server's own open of its port did and as the first
    // line-state record will ask again, to learn here, on the opening thread, whether
    // the server answers them: ser2net on a pseudo-terminal never does, and the wait for
    // that would otherwise fall on whoever sets the first record (the window's thread).
    void LearnControlAnswers(Clock::time_point deadline, const std::function<bool()>& cancelled)
    {
        NetCore& core = *FCore;
        std::unique_lock lock(core.Mutex);
        const std::vector<ComPortRequest> raise{{ComPort::SetControl, ComPort::DtrOn},
                                                {ComPort::SetControl, ComPort::RtsOn}};
        core.SendRequestsAndWait(lock, raise, std::min(deadline, Clock::now() + core.AnswerLimit), cancelled);
    }

    void Close() override
    {
        std::lock_guard closing(FCloseLock);
        NetCore& core = *FCore;
        {
            std::lock_guard lock(core.Mutex);
            if (!core.Socket)
                return;
            core.Closed = true;
            for (NetPendingRead* read : core.Reads)
                read->SetFailed();
            core.Reads.clear();
            core.Changed.notify_all();
        }
        core.Wake();
        if (FThread.joinable())
            FThread.join();
        std::lock_guard lock(core.Mutex);
        core.Socket.reset();
    }

    bool SetupComm(uint32_t inQueue, uint32_t) override
    {
        std::lock_guard lock(FCore->Mutex);
        if (FCore->Closed || FCore->Gone)
            return false;
        FCore->QueueLimit = std::clamp<std::size_t>(inQueue, MinimumQueueLimit, MaximumQueueLimit);
        FCore->Wake();
        return true;
    }

    bool Purge(uint32_t flags) override
    {
        NetCore& core = *FCore;
        std::lock_guard lock(core.Mutex);
        if (core.Closed)
            return false;
        if (flags & PURGE_TXABORT) {
            ++core.TxAbortGeneration;
            core.Changed.notify_all();
        }
        uint8_t serverPurge = 0;
        if (flags & PURGE_TXCLEAR) {
            core.DropUnsentData();
            // A clearing loop purges every millisecond; the server needs to hear it once.
            if (!core.PurgeTxSinceData)
                serverPurge |= ComPort::PurgeTransmit;
            core.PurgeTxSinceData = true;
        }
        if (flags & PURGE_RXABORT) {
            for (NetPendingRead* read : core.Reads)
                read->Abort();
            core.Reads.clear();
        }
        if (flags & PURGE_RXCLEAR) {
            const bool wasFull = core.Input.Size() >= core.QueueLimit;
            core.Input.Clear();
            if (wasFull)
                core.Wake();
            serverPurge |= ComPort::PurgeReceive;
        }
        if (core.TelnetMode && serverPurge && !core.Gone)
            core.Enqueue(ComPortCommand(ComPort::PurgeData, serverPurge));
        return !core.Gone;
    }

    bool GetState(CommDcb& dcb) override
    {
        std::lock_guard lock(FCore->Mutex);
        if (FCore->Closed)
            return false;
        dcb = FCore->Dcb;
        return true;
    }

    bool SetState(const CommDcb& dcb) override
    {
        NetCore& core = *FCore;
        std::unique_lock lock(core.Mutex);
        if (core.Closed || core.Gone)
            return false;
        if (!core.TelnetMode) {
            core.Dcb = dcb;  // the server keeps its own settings
            return true;
        }
        const std::optional<ComPortSettings> wanted = ComPortSettingsFromDcb(dcb);
        if (!wanted)
            return false;
        const std::vector<ComPortRequest> requests = ComPortRequestsFor(core.SentSettings, *wanted);
        if (!requests.empty()) {
            if (!core.SendRequestsAndWait(lock, requests)) {
                core.SentSettings.reset();  // the server keeps what it had: say everything next time
                return false;
            }
        }
        core.SentSettings = wanted;
        core.Dcb = dcb;
        return true;
    }

    bool GetTimeouts(CommTimeouts& timeouts) override
    {
        std::lock_guard lock(FCore->Mutex);
        if (FCore->Closed)
            return false;
        timeouts = FCore->Timeouts;
        return true;
    }

    bool SetTimeouts(const CommTimeouts& timeouts) override
    {
        std::lock_guard lock(FCore->Mutex);
        if (FCore->Closed)
            return false;
        FCore->Timeouts = timeouts;
        return true;
    }

    bool SetMask(uint32_t mask) override { return queued_input::SetEventMask(*FCore, mask); }
    bool WaitEvent(uint32_t& mask) override { return queued_input::WaitForEvent(*FCore, mask); }
    void CancelWait() override { queued_input::CancelEventWait(*FCore); }
    bool ClearError(uint32_t& errors, uint32_t& inQueue) override
    {
        return queued_input::TakeErrors(*FCore, errors, inQueue);
    }

    bool Escape(CommEscape function) override
    {
        NetCore& core = *FCore;
        std::lock_guard lock(core.Mutex);
        if (core.Closed || core.Gone)
            return false;
        if (!core.TelnetMode)
            return true;
        uint8_t value = 0;
        switch (function) {
        case CommEscape::SetRts: value = ComPort::RtsOn; break;
        case CommEscape::ClrRts: value = ComPort::RtsOff; break;
        case CommEscape::SetDtr: value = ComPort::DtrOn; break;
        case CommEscape::ClrDtr: value = ComPort::DtrOff; break;
        }
        if (core.SentSettings) {
            if (function == CommEscape::SetRts || function == CommEscape::ClrRts)
                core.SentSettings->Rts = function == CommEscape::SetRts;
            else
                core.SentSettings->Dtr = function == CommEscape::SetDtr;
        }
        core.Enqueue(ComPortCommand(ComPort::SetControl, value));
        return true;
    }

    IoResult Write(const uint8_t* data, std::size_t length) override
    {
        NetCore& core = *FCore;
        std::unique_lock lock(core.Mutex);
        if (core.Closed || core.Gone)
            return {IoStatus::Failed, 0};
        const uint64_t generation = core.TxAbortGeneration;
        const Deadline deadline = TotalDeadline(core.Timeouts.WriteTotalTimeoutMultiplier,
                                                core.Timeouts.WriteTotalTimeoutConstant, length, Clock::now());
        std::size_t done = 0;
        while (done < length) {
            const std::size_t piece = std::min(WritePiece, length - done);
            WriteTicket ticket;
            OutSegment segment;
            segment.Data = true;
            segment.DataCount = piece;
            segment.Ticket = &ticket;
            if (core.TelnetMode)
                AppendTelnetData(data + done, piece, core.Decoder.SendsBinary(), segment.Bytes);
            else
                segment.Bytes.assign(data + done, data + done + piece);
            core.PurgeTxSinceData = false;
            core.Out.push_back(std::move(segment));
            core.FlushSome();
            if (!ticket.Finished)
                core.Wake();
            auto stopped = [&] {
                return ticket.Finished || core.Closed || core.Gone || generation != core.TxAbortGeneration;
            };
            if (deadline)
                core.Changed.wait_until(lock, *deadline, stopped);
            else
                core.Changed.wait(lock, stopped);
            const bool finished = ticket.Finished;
            core.DetachTicket(ticket);
            done += ticket.DataSent;
            if (finished && ticket.DataSent == piece)
                continue;
            if (core.Closed || core.Gone)
                return {IoStatus::Failed, done};
            if (generation != core.TxAbortGeneration)
                return {IoStatus::Aborted, done};
            return {IoStatus::Done, done};  // the write time-out passed
        }
        return {IoStatus::Done, done};
    }

    std::unique_ptr<CommPendingRead> StartRead(uint8_t* buffer, std::size_t length) override
    {
        NetCore& core = *FCore;
        auto read = std::make_unique<NetPendingRead>(FCore, buffer, length);
        std::lock_guard lock(core.Mutex);
        if (core.Closed || (core.Gone && core.Input.Empty()))
            return nullptr;
        if (!read->Begin(core.Timeouts)) {
            if (core.Gone && !read->HasBytes())
                return nullptr;
            core.Reads.push_back(read.get());
        }
        return read;
    }

    bool SetBreak(bool on) override
    {
        NetCore& core = *FCore;
        std::lock_guard lock(core.Mutex);
        if (core.Closed || core.Gone || !core.TelnetMode)
            return false;
        core.Enqueue(ComPortCommand(ComPort::SetControl, on ? ComPort::BreakOn : ComPort::BreakOff));
        return true;
    }

    uint8_t ModemState() override
    {
        std::lock_guard lock(FCore->Mutex);
        return FCore->Modem;
    }

    bool Suspended() override
    {
        std::lock_guard lock(FCore->Mutex);
        return FCore->SuspendedByServer;
    }

private:
    std::shared_ptr<NetCore> FCore;
    std::thread FThread;
    std::mutex FCloseLock;
};

struct Handshake {
    OpenFailureCause Cause = OpenFailureCause::None;
    bool ServerClosed = false;  // the server closed: Data holds what it said (ClosingCause)
    std::vector<uint8_t> Data;  // what the server sent as data meanwhile
    uint8_t Modem = 0;
    bool SuspendedByServer = false;
};

// The server closed while we were still sending: what it said before closing (why it
// refused us) may still wait to be read, and is kept, up to the end of its stream.
Handshake ClosedWithServerWords(NetSocket& socket, bool telnet, TelnetDecoder& decoder, Handshake result,
                                Clock::time_point deadline)
{
    result.ServerClosed = true;
    const auto until = std::min(deadline, Clock::now() + std::chrono::milliseconds(500));
    for (;;) {
        const NetReadiness ready = WaitOpening(socket, {true, true, false}, until, {});
        if (!ready.Readable && !ready.Broken)
            return result;
        uint8_t raw[4096];
        const NetIoResult got = socket.Receive(raw, sizeof raw);
        if (got.Status == NetIoStatus::WouldBlock)
            continue;
        if (got.Status != NetIoStatus::Moved || got.Count == 0)
            return result;
        TelnetOutput out;
        if (telnet)
            decoder.Feed(raw, got.Count, out);
        else
            out.Data.assign(raw, raw + got.Count);
        result.Data.insert(result.Data.end(), out.Data.begin(), out.Data.end());
    }
}

// Reads what the server says after connecting, until it agreed to COM-PORT-OPTION and
// said something in that option after our first commands (telnet), or until the
// deadline (raw), or until it closed. A server that refuses the port to a second client
// still greets, then says why and closes.
Handshake RunHandshake(NetSocket& socket, bool telnet, TelnetDecoder& decoder, Clock::time_point deadline, const std::string& name,
                       const std::function<bool()>& cancelled)
{
    Handshake result;
    bool masksSent = false;
    bool maskAnswered = false;
    if (telnet && !SendAllNow(socket, decoder.Start(), deadline))
        return ClosedWithServerWords(socket, telnet, decoder, std::move(result), deadline);
    for (;;) {
        if (telnet && decoder.ComPortAgreed() && !masksSent) {
            std::vector<uint8_t> masks = ComPortCommand(ComPort::SetLineStateMask, LineStateMask);
            const std::vector<uint8_t> modem = ComPortCommand(ComPort::SetModemStateMask, 0xFF);
            masks.insert(masks.end(), modem.begin(), modem.end());
            masksSent = true;
            if (!SendAllNow(socket, masks, deadline))
                return ClosedWithServerWords(socket, telnet, decoder, std::move(result), deadline);
        }
        if (telnet && maskAnswered)
            return result;
        if (telnet && decoder.ComPortRefused()) {
            result.Cause = OpenFailureCause::NotRfc2217;
            return result;
        }
        const NetReadiness ready = WaitOpening(socket, {true, true, false}, deadline, cancelled);
        const bool answered = ready.Readable || ready.Broken;
        if (!answered && cancelled && cancelled()) {
            result.Cause = OpenFailureCause::Other;
            return result;
        }
        if (!answered) {
            if (!telnet)
                return result;  // a raw server that stays is a good one
            if (decoder.ComPortAgreed()) {
                qCWarning(lcPlatform, "%s: the server agreed to COM-PORT-OPTION but answered nothing; going on",
                          name.c_str());
                return result;
            }
            result.Cause = OpenFailureCause::NotRfc2217;
            return result;
        }
        uint8_t raw[4096];
        const NetIoResult got = socket.Receive(raw, sizeof raw);
        if (got.Status == NetIoStatus::WouldBlock)
            continue;
        if (got.Status != NetIoStatus::Moved || got.Count == 0) {
            result.ServerClosed = true;
            return result;
        }
        if (!telnet) {
            result.Data.insert(result.Data.end(), raw, raw + got.Count);
            continue;
        }
        TelnetOutput out;
        decoder.Feed(raw, got.Count, out);
        result.Data.insert(result.Data.end(), out.Data.begin(), out.Data.end());
        if (!out.Replies.empty() && !SendAllNow(socket, out.Replies, deadline))
            return ClosedWithServerWords(socket, telnet, decoder, std::move(result), deadline);
        for (const TelnetNotice& notice : out.Notices) {
            // Servers answer the masks differently (an acknowledgement, or the states
            // themselves); any word in the option shows the port is served.
            maskAnswered = maskAnswered || masksSent;
            if (notice.Kind == TelnetNoticeKind::ModemState)
                result.Modem = static_cast<uint8_t>(notice.Value);
            else if (notice.Kind == TelnetNoticeKind::FlowSuspend)
                result.SuspendedByServer = true;
            else if (notice.Kind == TelnetNoticeKind::FlowResume)
                result.SuspendedByServer = false;
        }
    }
}

CommDcb InitialDcb()
{
    CommDcb dcb;
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Flags = DcbBinary | (DTR_CONTROL_ENABLE << DcbDtrControlShift) | (RTS_CONTROL_ENABLE << DcbRtsControlShift);
    return dcb;
}

}  // namespace

std::shared_ptr<NetCommDevice> OpenNetCommDevice(const RemoteAddress& address, const NetOpenOptions& options,
                                                 OpenFailure& failure)
{
    failure = OpenFailure{};
    failure.Device = address.Text();
    const std::string name = address.Text().toStdString();
    const auto start = Clock::now();
    const auto deadline = start + options.OpenLimit;
    auto fail = [&](OpenFailureCause cause, int error, const QString& message) -> std::shared_ptr<NetCommDevice> {
        failure.Cause = cause;
        failure.Error = error;
        failure.SystemMessage = message;
        qCInfo(lcPlatform, "%s: cannot open: cause %d %s", name.c_str(), int(cause), qUtf8Printable(message));
        return nullptr;
    };

    const std::string host = address.Host.toStdString();
    NetLookup lookup;
    if (options.Resolve)
        lookup.Numeric = options.Resolve(host);
    else
        lookup = NetSocket::Resolve(host);
    if (lookup.Numeric.empty())
        return fail(OpenFailureCause::HostNotFound, lookup.Error, lookup.Error ? lookup.Message : QString());

    ConnectOutcome connected;
    for (const std::string& one : lookup.Numeric) {
        connected = ConnectOne(one, address.Port, deadline, options.Cancelled);
        if (connected.Socket || Clock::now() >= deadline)
            break;
    }
    if (options.Cancelled && options.Cancelled())
        return fail(OpenFailureCause::Other, NetSocket::CancelledError(), QStringLiteral("cancelled"));
    if (!connected.Socket) {
        const OpenFailureCause cause = connected.Cause == OpenFailureCause::None ? OpenFailureCause::Other : connected.Cause;
        return fail(cause, connected.Error, connected.Error ? NetSocket::ErrorText(connected.Error) : QString());
    }
    NetSocket& socket = *connected.Socket;

    const bool telnet = address.Protocol == RemoteProtocol::Rfc2217;
    auto core = std::make_shared<NetCore>();
    const auto handshakeEnd = std::min(deadline, Clock::now() + (telnet ? options.NegotiationLimit : options.RawSettle));
    Handshake handshake = RunHandshake(socket, telnet, core->Decoder, handshakeEnd, name, options.Cancelled);
    if (options.Cancelled && options.Cancelled())
        return fail(OpenFailureCause::Other, NetSocket::CancelledError(), QStringLiteral("cancelled"));
    if (handshake.ServerClosed) {
        const QString words = ServerWords(handshake.Data);
        return fail(ClosingCause(words), 0, words);
    }
    if (handshake.Cause != OpenFailureCause::None)
        return fail(handshake.Cause, 0, ServerWords(handshake.Data));

    core->Socket = std::move(connected.Socket);
    core->TelnetMode = telnet;
    core->Name = name;
    core->AnswerLimit = options.AnswerLimit;
    core->Dcb = InitialDcb();
    core->Modem = handshake.Modem;
    core->SuspendedByServer = handshake.SuspendedByServer;
    core->Input.Append(handshake.Data.data(), handshake.Data.size());
    if (!handshake.Data.empty())
        core->PendingEvents |= EV_RXCHAR;

    auto device = std::make_shared<TcpCommDevice>(core);
    if (!device->StartThread())
        return fail(OpenFailureCause::Other, 0, QStringLiteral("cannot start a thread"));
    if (telnet)
        device->LearnControlAnswers(deadline, options.Cancelled);
    if (options.Cancelled && options.Cancelled()) {
        device->Close();
        return fail(OpenFailureCause::Other, NetSocket::CancelledError(), QStringLiteral("cancelled"));
    }
    qCInfo(lcPlatform, "%s: connected", name.c_str());
    return device;
}
