// The telnet layer of a remote serial port (RFC 854/855 with the COM-PORT-OPTION of
// RFC 2217), as pure code: no sockets, no threads, no clock.
//
// TelnetDecoder turns the bytes a server sends into data bytes, the server's line-state
// and modem-state notifications, flow-control suspend/resume, acknowledgements of our
// COM-PORT-OPTION commands, and the answers that option negotiation owes the server.
// Everything a server sends is outside input: sequences may be split across reads at
// any byte; a subnegotiation longer than MaxSubnegotiation is dropped whole; output per
// Feed is bounded by the input (data never grows, at most one 3-byte answer per
// 3-byte request), so a hostile server can only make us receive bytes and states.
//
// The encoder half builds what we send: data with 0xFF doubled (and CR NUL while the
// server has not agreed to binary), and COM-PORT-OPTION commands.
//
// Threads: a decoder is one connection's state; use it from one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Telnet {

constexpr uint8_t Se = 240;
constexpr uint8_t Nop = 241;
constexpr uint8_t Sb = 250;
constexpr uint8_t Will = 251;
constexpr uint8_t Wont = 252;
constexpr uint8_t Do = 253;
constexpr uint8_t Dont = 254;
constexpr uint8_t Iac = 255;

constexpr uint8_t OptionBinary = 0;
constexpr uint8_t OptionSuppressGoAhead = 3;
constexpr uint8_t OptionComPort = 44;

}  // namespace Telnet

// COM-PORT-OPTION command codes as the client sends them; a server's answer or
// notification carries the code plus ServerOffset.
namespace ComPort {

constexpr uint8_t Signature = 0;
constexpr uint8_t SetBaudRate = 1;
constexpr uint8_t SetDataSize = 2;
constexpr uint8_t SetParity = 3;
constexpr uint8_t SetStopSize = 4;
constexpr uint8_t SetControl = 5;
constexpr uint8_t NotifyLineState = 6;
constexpr uint8_t NotifyModemState = 7;
constexpr uint8_t FlowControlSuspend = 8;
constexpr uint8_t FlowControlResume = 9;
constexpr uint8_t SetLineStateMask = 10;
constexpr uint8_t SetModemStateMask = 11;
constexpr uint8_t PurgeData = 12;
constexpr uint8_t ServerOffset = 100;

// SET-PARITY values.
constexpr uint8_t ParityNone = 1;
constexpr uint8_t ParityOdd = 2;
constexpr uint8_t ParityEven = 3;
constexpr uint8_t ParityMark = 4;
constexpr uint8_t ParitySpace = 5;
// SET-STOPSIZE values.
constexpr uint8_t StopOne = 1;
constexpr uint8_t StopTwo = 2;
constexpr uint8_t StopOneAndHalf = 3;
// SET-CONTROL values.
constexpr uint8_t FlowNone = 1;
constexpr uint8_t FlowXonXoff = 2;
constexpr uint8_t FlowHardware = 3;
constexpr uint8_t BreakOn = 5;
constexpr uint8_t BreakOff = 6;
constexpr uint8_t DtrOn = 8;
constexpr uint8_t DtrOff = 9;
constexpr uint8_t RtsOn = 11;
constexpr uint8_t RtsOff = 12;
constexpr uint8_t FlowDsr = 19;
// PURGE-DATA values, seen from the server: its receive buffer holds what the device
// sent us, its transmit buffer what we sent the device.
constexpr uint8_t PurgeReceive = 1;
constexpr uint8_t PurgeTransmit = 2;
constexpr uint8_t PurgeBoth = 3;
// NOTIFY-LINESTATE bits.
constexpr uint8_t LineOverrun = 0x02;
constexpr uint8_t LineParity = 0x04;
constexpr uint8_t LineFraming = 0x08;
constexpr uint8_t LineBreak = 0x10;
// NOTIFY-MODEMSTATE bits (the line levels; the low nibble holds their changes).
constexpr uint8_t ModemCts = 0x10;
constexpr uint8_t ModemDsr = 0x20;
constexpr uint8_t ModemRing = 0x40;
constexpr uint8_t ModemCd = 0x80;

}  // namespace ComPort

enum class TelnetNoticeKind {
    LineState,     // Value: NOTIFY-LINESTATE bits
    ModemState,    // Value: NOTIFY-MODEMSTATE bits
    FlowSuspend,   // the server asks us to stop sending data
    FlowResume,    // ... and to go on
    Acknowledged,  // Command: the client command answered; Value: its value, big-endian
};

struct TelnetNotice {
    TelnetNoticeKind Kind = TelnetNoticeKind::LineState;
    uint8_t Command = 0;
    uint32_t Value = 0;
    std::size_t DataOffset = 0;  // how many data bytes of this Feed came before it

    bool operator==(const TelnetNotice&) const = default;
};

// What one Feed produced; each call appends, so one object may collect several feeds.
struct TelnetOutput {
    std::vector<uint8_t> Data;
    std::vector<uint8_t> Replies;  // to send to the server, in order
    std::vector<TelnetNotice> Notices;
};

class TelnetDecoder {
public:
    // Longest subnegotiation body kept (option byte excluded); longer ones are dropped.
    static constexpr std::size_t MaxSubnegotiation = 64;

    // What the client sends first: WILL and DO for BINARY and SUPPRESS-GO-AHEAD, and
    // WILL COM-PORT-OPTION. Marks those as asked for, so the server's answers are not
    // answered again.
    std::vector<uint8_t> Start();

    void Feed(const uint8_t* bytes, std::size_t length, TelnetOutput& out);

    // The server agreed to COM-PORT-OPTION (DO, or WILL of its own).
    bool ComPortAgreed() const;
    // The server refused it (DONT or WONT to what we asked).
    bool ComPortRefused() const { return FComPortRefused; }
    // We may send raw binary (the server said DO BINARY); otherwise CR is sent as CR NUL.
    bool SendsBinary() const { return FUs[Telnet::OptionBinary] == Yes; }
    bool ReceivesBinary() const { return FHim[Telnet::OptionBinary] == Yes; }
    std::size_t DroppedSubnegotiations() const { return FDropped; }
    // True between sequences (nothing half-read is kept).
    bool Idle() const { return FState == State::Data && !FAfterCr; }

private:
    enum OptionState : uint8_t { No, WantYes, Yes };
    enum class State { Data, Iac, Verb, SbOption, SbBody, SbIac };

    void Command(uint8_t command, TelnetOutput& out);
    void Negotiate(uint8_t verb, uint8_t option, TelnetOutput& out);
    void EndSubnegotiation(TelnetOutput& out);
    void ComPortNotice(TelnetOutput& out);
    void Reply(uint8_t verb, uint8_t option, TelnetOutput& out);
    std::size_t DataSoFar(const TelnetOutput& out) const { return out.Data.size() - FDataBase; }

    State FState = State::Data;
    uint8_t FVerb = 0;
    uint8_t FSbOption = 0;
    bool FSbOverflow = false;
    bool FAfterCr = false;
    bool FComPortRefused = false;
    std::size_t FDropped = 0;
    std::size_t FDataBase = 0;  // out.Data's size when the current Feed began
    std::vector<uint8_t> FSbBody;
    std::array<OptionState, 256> FUs{};   // options we perform (the server's DO)
    std::array<OptionState, 256> FHim{};  // options the server performs (its WILL)
};

// Appends `length` data bytes as they go on the wire: 0xFF doubled, and, when the
// server has not agreed to binary, CR followed by NUL.
void AppendTelnetData(const uint8_t* data, std::size_t length, bool binary, std::vector<uint8_t>& out);

// IAC SB COM-PORT-OPTION command value... IAC SE, 0xFF in the value doubled.
std::vector<uint8_t> ComPortCommand(uint8_t command, const uint8_t* value, std::size_t length);
std::vector<uint8_t> ComPortCommand(uint8_t command, uint8_t value);
// SET-BAUDRATE with the rate as four big-endian bytes.
std::vector<uint8_t> ComPortBaudRate(uint32_t rate);
