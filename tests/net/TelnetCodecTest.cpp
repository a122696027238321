/*
 * Feeds hand-built telnet byte streams to TelnetDecoder and compares the data, replies and notices
 * it yields with tables, then checks the sending functions against exact wire bytes. Table inputs
 * go through DecodeStarted, so Start() has run before the first Feed(). A decoder carries state
 * from one Feed() to the next, so each case gets a fresh one, while the streaming tests reuse one
 * on purpose. Feed() appends to the TelnetOutput it is given, which lets several calls share one
 * output. The encoder test closes the circle by decoding its own wire bytes again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/TelnetCodec.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace Telnet;

// Two options the decoder does not support. The tests use them as foreign offers and requests,
// which must be refused.
constexpr uint8_t Echo = 1;
constexpr uint8_t TerminalType = 24;

// Joins finished pieces, because the vector ServerNotice returns cannot be spliced into a braced
// byte list.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Builds a notice the way a server sends it: the command code is raised by ServerOffset, and each
// 0xFF of the value is doubled so that it cannot be read as the start of a command. The value 00
// 00 FF FF therefore travels as 00 00 FF FF FF FF before the closing IAC SE.
Bytes ServerNotice(uint8_t command, Bytes value)
{
    Bytes out{Iac, Sb, OptionComPort, uint8_t(command + ComPort::ServerOffset)};
    for (uint8_t b : value) {
        out.push_back(b);
        if (b == Iac)
            out.push_back(Iac);
    }
    out.insert(out.end(), {Iac, Se});
    return out;
}

// The offset is the number of data bytes decoded before the notice: a line state arriving after
// "ab" has offset 2. The command is given only for Acknowledged, where it tells which request was
// answered; otherwise it stays 0.
TelnetNotice Notice(TelnetNoticeKind kind, uint32_t value, std::size_t offset, uint8_t command = 0)
{
    TelnetNotice n;
    n.Kind = kind;
    n.Value = value;
    n.DataOffset = offset;
    n.Command = command;
    return n;
}

// Replies lists only what the input itself provokes, since DecodeStarted does not pass on the
// requests that Start() returns.
struct DecodeCase {
    const char* Name;
    Bytes Input;
    Bytes Data;
    Bytes Replies;
    std::vector<TelnetNotice> Notices;
};

// The decoder as a client uses it: Start() has asked for our options.
TelnetOutput DecodeStarted(const Bytes& input, TelnetDecoder& decoder)
{
    // Start() has to come first: it records our options as asked for, so a DO or WILL that answers
    // one of them needs no reply. The bytes it returns are dropped here and have a test of their
    // own.
    decoder.Start();
    TelnetOutput out;
    decoder.Feed(input.data(), input.size(), out);
    return out;
}

TEST(TelnetDecoderTest, DecodesServerBytes)
{
    // The body is 10 bytes longer than the limit, so it is over the limit whether or not the
    // option and command bytes are counted too. Its filler is not 0xFF, so no doubling changes the
    // length.
    const Bytes overlong = [] {
        Bytes b{Iac, Sb, OptionComPort, 106};
        b.insert(b.end(), TelnetDecoder::MaxSubnegotiation + 10, 0x0C);
        b.insert(b.end(), {Iac, Se});
        return b;
    }();
    // In the greeting, WILL Echo is refused with DONT Echo, but the DONT Echo after it gets no
    // answer because that option is already off. The rate answer reads 00 01 C2 00 as 0x0001C200,
    // that is 65536 + 49664 = 115200. In the last case IAC DO ends the unfinished block: its 0x08
    // gives no notice, the DO is refused as usual, and 'z' is data again.
    const std::vector<DecodeCase> cases = {
        {"plain data", Text("hello\r\n"), Text("hello\r\n"), {}, {}},
        {"doubled 0xFF is one data byte", {'a', Iac, Iac, 'b', Iac, Iac, Iac, Iac}, {'a', 0xFF, 'b', 0xFF, 0xFF}, {}, {}},
        {"every byte value but 0xFF passes", [] { Bytes b; for (int i = 0; i < 255; ++i) b.push_back(uint8_t(i)); return b; }(),
         [] { Bytes b; for (int i = 0; i < 255; ++i) b.push_back(uint8_t(i)); return b; }(), {}, {}},
        {"a greeting answering what we asked needs no answer, an unknown offer is refused",
         {Iac, Will, OptionSuppressGoAhead, Iac, Do, OptionSuppressGoAhead, Iac, Will, Echo, Iac, Dont, Echo,
          Iac, Do, OptionBinary, Iac, Will, OptionBinary, Iac, Do, OptionComPort},
         {}, {Iac, Dont, Echo}, {}},
        {"a request for an option we do not have is refused", {Iac, Do, TerminalType}, {}, {Iac, Wont, TerminalType}, {}},
        {"a repeated agreement is not answered again", {Iac, Do, OptionBinary, Iac, Do, OptionBinary}, {}, {}, {}},
        {"line state", ServerNotice(ComPort::NotifyLineState, {0x0C}), {}, {},
         {Notice(TelnetNoticeKind::LineState, 0x0C, 0)}},
        {"modem state", ServerNotice(ComPort::NotifyModemState, {0xB0}), {}, {},
         {Notice(TelnetNoticeKind::ModemState, 0xB0, 0)}},
        {"suspend and resume", Cat({ServerNotice(ComPort::FlowControlSuspend, {}), ServerNotice(ComPort::FlowControlResume, {})}),
         {}, {}, {Notice(TelnetNoticeKind::FlowSuspend, 0, 0), Notice(TelnetNoticeKind::FlowResume, 0, 0)}},
        {"rate answer, four bytes big-endian", ServerNotice(ComPort::SetBaudRate, {0x00, 0x01, 0xC2, 0x00}), {}, {},
         {Notice(TelnetNoticeKind::Acknowledged, 115200, 0, ComPort::SetBaudRate)}},
        {"0xFF doubled inside a value", ServerNotice(ComPort::SetBaudRate, {0x00, 0x00, 0xFF, 0xFF}), {}, {},
         {Notice(TelnetNoticeKind::Acknowledged, 0xFFFF, 0, ComPort::SetBaudRate)}},
        {"control answer", ServerNotice(ComPort::SetControl, {ComPort::BreakOn}), {}, {},
         {Notice(TelnetNoticeKind::Acknowledged, ComPort::BreakOn, 0, ComPort::SetControl)}},
        {"notices keep their place in the data",
         Cat({Text("ab"), ServerNotice(ComPort::NotifyLineState, {0x10}), Text("c")}), Text("abc"), {},
         {Notice(TelnetNoticeKind::LineState, 0x10, 2)}},
        {"line state without a value is ignored", ServerNotice(ComPort::NotifyLineState, {}), {}, {}, {}},
        {"other options' subnegotiations and client commands are ignored",
         Cat({{Iac, Sb, TerminalType, 1, Iac, Se}, {Iac, Sb, OptionComPort, ComPort::SetBaudRate, 0, 0, 0x25, 0x80, Iac, Se}}),
         {}, {}, {}},
        {"an overlong subnegotiation is dropped, what follows is data", Cat({overlong, Text("ok")}), Text("ok"), {}, {}},
        {"NOP, GA and a stray SE carry nothing", {'x', Iac, Nop, Iac, 249, Iac, Se, 'y'}, Text("xy"), {}, {}},
        {"a subnegotiation cut short by a command ends there; the command counts",
         {Iac, Sb, OptionComPort, 106, 0x08, Iac, Do, TerminalType, 'z'}, Text("z"), {Iac, Wont, TerminalType}, {}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TelnetDecoder decoder;
        const TelnetOutput out = DecodeStarted(c.Input, decoder);
        EXPECT_EQ(out.Data, c.Data);
        EXPECT_EQ(out.Replies, c.Replies);
        EXPECT_EQ(out.Notices, c.Notices);
        // Each input in the table ends on a complete sequence, so the decoder must be back at
        // rest. An input that stops halfway belongs in a test that feeds the remainder.
        EXPECT_TRUE(decoder.Idle());
    }
}

// A server's stream cut at any byte decodes as if it came whole.
TEST(TelnetDecoderTest, SplitAnywhereDecodesTheSame)
{
    // Cuts can fall inside a negotiation, between CR and the byte after it, between the two halves
    // of a doubled 0xFF in data or in a value, and inside a subnegotiation's header or end.
    const Bytes stream = Cat({{Iac, Do, OptionComPort, Iac, Will, Echo}, Text("a\r"), {Iac, Iac},
                              ServerNotice(ComPort::SetBaudRate, {0, 0, 0xFF, 0xFF}), Text("b"),
                              ServerNotice(ComPort::NotifyLineState, {0x04}), {Iac, Dont, OptionComPort}});
    TelnetDecoder wholeDecoder;
    const TelnetOutput whole = DecodeStarted(stream, wholeDecoder);
    // The cut runs from 0 to the full size inclusive, so Feed() also gets an empty first part and
    // an empty second part.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        TelnetDecoder decoder;
        decoder.Start();
        TelnetOutput first;
        TelnetOutput second;
        decoder.Feed(stream.data(), cut, first);
        decoder.Feed(stream.data() + cut, stream.size() - cut, second);
        Bytes data = first.Data;
        data.insert(data.end(), second.Data.begin(), second.Data.end());
        Bytes replies = first.Replies;
        replies.insert(replies.end(), second.Replies.begin(), second.Replies.end());
        EXPECT_EQ(data, whole.Data);
        EXPECT_EQ(replies, whole.Replies);
        // Only the number of notices is compared, not their contents or offsets.
        EXPECT_EQ(first.Notices.size() + second.Notices.size(), whole.Notices.size());
    }
}

TEST(TelnetDecoderTest, NegotiationOutcome)
{
    // Agreed and Refused are not opposites: before the server has spoken about the option both are
    // false, so a caller can tell "no answer yet" from "no".
    struct Case {
        const char* Name;
        Bytes Input;
        bool Agreed;
        bool Refused;
        bool SendsBinary;
    };
    // Either DO or WILL for COM-PORT-OPTION counts as agreement. For binary, DO is the server's
    // permission for our sending direction, and a later DONT takes it back.
    const std::vector<Case> cases = {
        {"nothing said", {}, false, false, false},
        {"DO COM-PORT-OPTION", {Iac, Do, OptionComPort}, true, false, false},
        {"WILL COM-PORT-OPTION of its own", {Iac, Will, OptionComPort}, true, false, false},
        {"DONT COM-PORT-OPTION", {Iac, Dont, OptionComPort}, false, true, false},
        {"binary agreed", {Iac, Do, OptionBinary}, false, false, true},
        {"binary agreed, then withdrawn", {Iac, Do, OptionBinary, Iac, Dont, OptionBinary}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TelnetDecoder decoder;
        DecodeStarted(c.Input, decoder);
        EXPECT_EQ(decoder.ComPortAgreed(), c.Agreed);
        EXPECT_EQ(decoder.ComPortRefused(), c.Refused);
        EXPECT_EQ(decoder.SendsBinary(), c.SendsBinary);
    }
}

TEST(TelnetDecoderTest, WithdrawnOptionIsAnsweredOnce)
{
    TelnetDecoder decoder;
    // DO answers the request made by Start() and gets no reply. The first DONT changes the state
    // and is acknowledged with WONT; the second finds the option already off and stays unanswered,
    // which keeps two ends from acknowledging each other forever.
    const Bytes input{Iac, Do, OptionBinary, Iac, Dont, OptionBinary, Iac, Dont, OptionBinary};
    const TelnetOutput out = DecodeStarted(input, decoder);
    EXPECT_EQ(out.Replies, (Bytes{Iac, Wont, OptionBinary}));
}

TEST(TelnetDecoderTest, WithoutBinaryCrNulIsCr)
{
    TelnetDecoder decoder;  // nothing asked, nothing agreed: a plain telnet stream
    TelnetOutput out;
    const Bytes input{'a', '\r', 0, 'b', '\r', '\n', 0};
    // The first call ends right after the CR, so the decoder must remember it until the NUL
    // arrives in the next call. That NUL is dropped; the last one follows LF and stays data.
    decoder.Feed(input.data(), 2, out);
    decoder.Feed(input.data() + 2, input.size() - 2, out);
    EXPECT_EQ(out.Data, (Bytes{'a', '\r', 'b', '\r', '\n', 0}));
}

TEST(TelnetDecoderTest, EndlessSubnegotiationKeepsNothing)
{
    TelnetDecoder decoder;
    decoder.Start();
    TelnetOutput out;
    const Bytes start{Iac, Sb, OptionComPort, 106};
    decoder.Feed(start.data(), start.size(), out);
    const Bytes filler(64 * 1024, 0x08);
    for (int i = 0; i < 64; ++i)  // 4 MiB of a body that never ends
        decoder.Feed(filler.data(), filler.size(), out);
    EXPECT_TRUE(out.Data.empty());
    EXPECT_TRUE(out.Notices.empty());
    const Bytes end = Cat({{Iac, Se}, Text("after")});
    decoder.Feed(end.data(), end.size(), out);
    EXPECT_EQ(out.Data, Text("after"));
    // The whole body counts as one drop, although 64 calls delivered it.
    EXPECT_EQ(decoder.DroppedSubnegotiations(), 1u);
}

TEST(TelnetDecoderTest, StartAsksForOurOptions)
{
    TelnetDecoder decoder;
    // Binary and suppress-go-ahead are requested for both directions, with WILL and DO, while
    // COM-PORT-OPTION is only offered with WILL. The comparison fixes the order as well.
    EXPECT_EQ(decoder.Start(), (Bytes{Iac, Will, OptionBinary, Iac, Do, OptionBinary, Iac, Will, OptionSuppressGoAhead,
                                      Iac, Do, OptionSuppressGoAhead, Iac, Will, OptionComPort}));
}

TEST(TelnetEncoderTest, Data)
{
    struct Case {
        const char* Name;
        Bytes Input;
        bool Binary;
        Bytes Wire;
    };
    // Without binary, each CR is followed by a NUL, even before LF: CR LF CR FF becomes CR 00 LF
    // CR 00 FF FF.
    const std::vector<Case> cases = {
        {"binary: only 0xFF doubled", {0x00, 0xFF, '\r', 0xFE, 0xFF}, true, {0x00, 0xFF, 0xFF, '\r', 0xFE, 0xFF, 0xFF}},
        {"not binary: CR NUL too", {'\r', '\n', '\r', 0xFF}, false, {'\r', 0, '\n', '\r', 0, 0xFF, 0xFF}},
        {"nothing", {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes wire;
        AppendTelnetData(c.Input.data(), c.Input.size(), c.Binary, wire);
        EXPECT_EQ(wire, c.Wire);
        // What we send, a server decodes back.
        TelnetDecoder server;
        // WILL BINARY announces the sender's own direction. Without it the receiving decoder
        // treats the stream as plain telnet, where a NUL after CR is dropped. Its reply goes into
        // a separate output, so it cannot mix with the result.
        if (c.Binary) {
            const Bytes agree{Iac, Will, OptionBinary};
            TelnetOutput ignored;
            server.Feed(agree.data(), agree.size(), ignored);
        }
        TelnetOutput back;
        server.Feed(wire.data(), wire.size(), back);
        EXPECT_EQ(back.Data, c.Input);
    }
}

TEST(TelnetEncoderTest, ComPortCommands)
{
    // A client's command carries its plain code, without the ServerOffset that ServerNotice adds.
    // The largest rate is four 0xFF bytes, and each is doubled, so eight stand on the wire.
    EXPECT_EQ(ComPortBaudRate(115200), (Bytes{Iac, Sb, OptionComPort, 1, 0x00, 0x01, 0xC2, 0x00, Iac, Se}));
    EXPECT_EQ(ComPortBaudRate(0xFFFFFFFFu),
              (Bytes{Iac, Sb, OptionComPort, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, Iac, Se}));
    EXPECT_EQ(ComPortCommand(ComPort::SetControl, ComPort::BreakOn), (Bytes{Iac, Sb, OptionComPort, 5, 5, Iac, Se}));
    EXPECT_EQ(ComPortCommand(ComPort::PurgeData, ComPort::PurgeBoth), (Bytes{Iac, Sb, OptionComPort, 12, 3, Iac, Se}));
}

}  // namespace
