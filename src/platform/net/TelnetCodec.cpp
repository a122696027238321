/*
 * Decodes a telnet byte stream one byte at a time and encodes what goes back. Feed runs a state
 * machine whose position lives in members, so a sequence cut between two calls resumes where it
 * stopped. Bytes after IAC go through Command, option requests through Negotiate, and finished
 * subnegotiations through EndSubnegotiation to ComPortNotice; results are appended to the caller's
 * TelnetOutput. Start belongs before the first Feed, since it records which requests are ours. The
 * encoding functions at the end hold no state, so the caller tells them whether binary is agreed.
 */
#include "platform/net/TelnetCodec.h"

namespace {

// Options we agree to perform when the server asks (its DO) ...
bool WeAgreeToPerform(uint8_t option)
{
    return option == Telnet::OptionBinary || option == Telnet::OptionSuppressGoAhead || option == Telnet::OptionComPort;
}

// ... and options we let the server perform (its WILL).
bool WeLetServerPerform(uint8_t option)
{
    return option == Telnet::OptionBinary || option == Telnet::OptionSuppressGoAhead || option == Telnet::OptionComPort;
}

// Reads up to four bytes and accepts fewer: 00 00 25 80 gives 9600, a single 08 gives 8, and no
// bytes give 0.
uint32_t BigEndianValue(const std::vector<uint8_t>& bytes, std::size_t from)
{
    uint32_t value = 0;
    for (std::size_t i = from; i < bytes.size() && i < from + 4; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

std::vector<uint8_t> TelnetDecoder::Start()
{
    using namespace Telnet;
    // These marks must match the requests returned below. An option asked for but not marked would
    // have the server's answer treated as a fresh request and answered again.
    FUs[OptionBinary] = FHim[OptionBinary] = WantYes;
    FUs[OptionSuppressGoAhead] = FHim[OptionSuppressGoAhead] = WantYes;
    // Only our side is marked. If the server sends WILL for this option itself, that counts as its
    // own request and is answered with DO.
    FUs[OptionComPort] = WantYes;
    return {Iac, Will, OptionBinary, Iac, Do, OptionBinary,           //
            Iac, Will, OptionSuppressGoAhead, Iac, Do, OptionSuppressGoAhead,  //
            Iac, Will, OptionComPort};
}

bool TelnetDecoder::ComPortAgreed() const
{
    return FUs[Telnet::OptionComPort] == Yes || FHim[Telnet::OptionComPort] == Yes;
}

void TelnetDecoder::Feed(const uint8_t* bytes, std::size_t length, TelnetOutput& out)
{
    // The output may already hold data from earlier feeds, so notice offsets are counted from
    // here.
    FDataBase = out.Data.size();
    for (std::size_t i = 0; i < length; ++i) {
        const uint8_t b = bytes[i];
        switch (FState) {
        case State::Data:
            if (b == Telnet::Iac) {
                FState = State::Iac;
                break;
            }
            // Without binary a server sends CR as CR NUL; the NUL is not data.
            if (FAfterCr && b == 0 && !ReceivesBinary()) {
                FAfterCr = false;
                break;
            }
            // Remembered across calls, because the NUL may arrive as the first byte of the next
            // Feed.
            FAfterCr = b == '\r';
            out.Data.push_back(b);
            break;
        case State::Iac:
            FAfterCr = false;
            Command(b, out);
            break;
        case State::Verb:
            Negotiate(FVerb, b, out);
            FState = State::Data;
            break;
        case State::SbOption:
            FSbOption = b;
            FSbBody.clear();
            FSbOverflow = false;
            // An IAC in place of the option byte is taken as a possible end, so IAC SB IAC SE
            // closes at once and its SE is not stored as body.
            FState = b == Telnet::Iac ? State::SbIac : State::SbBody;
            break;
        case State::SbBody:
            if (b == Telnet::Iac) {
                FState = State::SbIac;
            } else if (FSbBody.size() < MaxSubnegotiation) {
                FSbBody.push_back(b);
            } else {
                // Storing stops but parsing goes on, so the end marker is still found and the rest
                // of the body does not leak into the data.
                FSbOverflow = true;
            }
            break;
        case State::SbIac:
            if (b == Telnet::Iac) {  // a doubled 0xFF inside the body
                if (FSbBody.size() < MaxSubnegotiation)
                    FSbBody.push_back(b);
                else
                    FSbOverflow = true;
                FState = State::SbBody;
            } else if (b == Telnet::Se) {
                EndSubnegotiation(out);
                FState = State::Data;
            } else {
                // IAC and anything else ends a malformed subnegotiation; the command
                // after IAC still counts.
                ++FDropped;
                FState = State::Data;
                Command(b, out);
            }
            break;
        }
    }
}

// Every branch sets the next state itself, which both callers, the plain IAC state and the one
// inside a subnegotiation, rely on.
void TelnetDecoder::Command(uint8_t command, TelnetOutput& out)
{
    switch (command) {
    case Telnet::Iac:
        out.Data.push_back(Telnet::Iac);
        FState = State::Data;
        return;
    case Telnet::Will:
    case Telnet::Wont:
    case Telnet::Do:
    case Telnet::Dont:
        // The verb is kept in a member because its option byte may only come with the next Feed.
        FVerb = command;
        FState = State::Verb;
        return;
    case Telnet::Sb:
        FState = State::SbOption;
        return;
    default:  // NOP, GA, data mark, a stray SE and the rest carry nothing for us
        FState = State::Data;
        return;
    }
}

void TelnetDecoder::Reply(uint8_t verb, uint8_t option, TelnetOutput& out)
{
    out.Replies.insert(out.Replies.end(), {Telnet::Iac, verb, option});
}

// The "Q method" of RFC 1143 without its queue: a request we made is answered by the
// server's reply and never answered back, so negotiation cannot loop.
void TelnetDecoder::Negotiate(uint8_t verb, uint8_t option, TelnetOutput& out)
{
    using namespace Telnet;
    // WILL and WONT concern the server's side and are answered with DO or DONT; DO and DONT
    // concern ours and are answered with WILL or WONT.
    const bool remote = verb == Will || verb == Wont;
    const bool enable = verb == Will || verb == Do;
    OptionState& state = remote ? FHim[option] : FUs[option];
    const bool allowed = remote ? WeLetServerPerform(option) : WeAgreeToPerform(option);
    const uint8_t yes = remote ? Do : Will;
    const uint8_t no = remote ? Dont : Wont;
    if (enable) {
        if (state == Yes)
            return;
        // This is the answer to our own request. After Start sends WILL 0, the server's DO 0 moves
        // the option to Yes and nothing is sent.
        if (state == WantYes) {
            state = Yes;
            return;
        }
        if (allowed) {
            state = Yes;
            Reply(yes, option, out);
        } else {
            // The state stays as it was, so a refused option is never marked as on and a repeated
            // request is refused again.
            Reply(no, option, out);
        }
        return;
    }
    // Must run before the state is overwritten below. A DONT after agreement is a withdrawal and
    // does not set the flag.
    if (option == OptionComPort && !remote && state != Yes)
        FComPortRefused = true;
    // Only an option that was on gets a confirmation; a refusal of our request, or a repeated one,
    // gets no reply.
    if (state == Yes)
        Reply(no, option, out);
    state = No;
}

void TelnetDecoder::EndSubnegotiation(TelnetOutput& out)
{
    // A body that was cut short is discarded whole, since its value could be incomplete.
    // Subnegotiations for other options are ignored without being counted as dropped.
    if (FSbOverflow) {
        ++FDropped;
        return;
    }
    if (FSbOption == Telnet::OptionComPort)
        ComPortNotice(out);
}

void TelnetDecoder::ComPortNotice(TelnetOutput& out)
{
    if (FSbBody.empty() || FSbBody[0] < ComPort::ServerOffset)
        return;  // a client command from the server (or a bare signature request)
    // The check above keeps this from wrapping below zero. Code 106 from the server becomes 6,
    // NotifyLineState.
    const uint8_t command = static_cast<uint8_t>(FSbBody[0] - ComPort::ServerOffset);
    const bool hasValue = FSbBody.size() > 1;
    TelnetNotice notice;
    // Places the notice among the data: if "AB" came before it in this Feed and "C" after it, the
    // offset is 2.
    notice.DataOffset = DataSoFar(out);
    switch (command) {
    case ComPort::NotifyLineState:
        if (!hasValue)
            return;
        notice.Kind = TelnetNoticeKind::LineState;
        notice.Value = FSbBody[1];
        break;
    case ComPort::NotifyModemState:
        if (!hasValue)
            return;
        notice.Kind = TelnetNoticeKind::ModemState;
        notice.Value = FSbBody[1];
        break;
    case ComPort::FlowControlSuspend:
        notice.Kind = TelnetNoticeKind::FlowSuspend;
        break;
    case ComPort::FlowControlResume:
        notice.Kind = TelnetNoticeKind::FlowResume;
        break;
    case ComPort::SetBaudRate:
    case ComPort::SetDataSize:
    case ComPort::SetParity:
    case ComPort::SetStopSize:
    case ComPort::SetControl:
    case ComPort::SetLineStateMask:
    case ComPort::SetModemStateMask:
    case ComPort::PurgeData:
        notice.Kind = TelnetNoticeKind::Acknowledged;
        notice.Command = command;
        // The value starts after the command byte: body 101, 00 00 25 80 acknowledges SetBaudRate
        // with 9600. An answer without a value is still reported, with Value 0.
        notice.Value = BigEndianValue(FSbBody, 1);
        break;
    default:
        return;  // the server's signature and codes we do not know
    }
    out.Notices.push_back(notice);
}

// With binary off, 0D FF goes out as 0D 00 FF FF; with it on, as 0D FF FF.
void AppendTelnetData(const uint8_t* data, std::size_t length, bool binary, std::vector<uint8_t>& out)
{
    for (std::size_t i = 0; i < length; ++i) {
        out.push_back(data[i]);
        if (data[i] == Telnet::Iac)
            out.push_back(Telnet::Iac);
        else if (data[i] == '\r' && !binary)
            out.push_back(0);
    }
}

std::vector<uint8_t> ComPortCommand(uint8_t command, const uint8_t* value, std::size_t length)
{
    std::vector<uint8_t> out{Telnet::Iac, Telnet::Sb, Telnet::OptionComPort, command};
    // Passed as binary whatever was negotiated, so a value byte of 13 gains no NUL; 0xFF is still
    // doubled. The command byte bypasses this escaping and must not be 0xFF itself.
    AppendTelnetData(value, length, true, out);
    out.push_back(Telnet::Iac);
    out.push_back(Telnet::Se);
    return out;
}

std::vector<uint8_t> ComPortCommand(uint8_t command, uint8_t value)
{
    return ComPortCommand(command, &value, 1);
}

std::vector<uint8_t> ComPortBaudRate(uint32_t rate)
{
    // Shifting gives the same order on any host: 115200 is 0x0001C200 and becomes 00 01 C2 00.
    const uint8_t value[4] = {uint8_t(rate >> 24), uint8_t(rate >> 16), uint8_t(rate >> 8), uint8_t(rate)};
    return ComPortCommand(ComPort::SetBaudRate, value, sizeof value);
}
