/*
 * Checks two translations by tables and examples. The first takes address text, alone or as
 * entries of an INI section, to a parsed address or a named error. The second follows a serial
 * line-state record down to the wire: ComPortSettingsFromDcb() makes settings of it,
 * ComPortRequestsFor() turns the step from one set of settings to another into requests, and
 * EncodeComPortRequest() makes the bytes of one request.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/net/ComPortLine.h"
#include "platform/net/RemoteAddress.h"
#include "platform/net/TelnetCodec.h"

namespace {

TEST(RemoteAddressTest, Parses)
{
    // In rows that expect an error, Protocol, Host and Port are fillers: the loop leaves such a
    // row before comparing them.
    struct Case {
        const char* Text;
        RemoteAddressError Error;
        RemoteProtocol Protocol;
        const char* Host;
        uint16_t Port;
    };
    using E = RemoteAddressError;
    using P = RemoteProtocol;
    // Neighbouring rows mark where one error gives way to another. Nothing after the host, or a
    // bare colon, is a missing port; anything there that is not a number from 1 to 65535 is a bad
    // one, so `2000/` and the `x` after a bracket count against the port. 65535 and 65536 sit on
    // either side of the limit, and 99999999999 would not fit 32 bits. `::1:2000` has its own
    // error because, without brackets, the last group could be the port or part of the address.
    const std::vector<Case> cases = {
        {"rfc2217://lab-rack-3.example:2001", E::None, P::Rfc2217, "lab-rack-3.example", 2001},
        {"tcp://127.0.0.1:4000", E::None, P::RawTcp, "127.0.0.1", 4000},
        {"  RFC2217://host:1  ", E::None, P::Rfc2217, "host", 1},
        {"Tcp://host:65535", E::None, P::RawTcp, "host", 65535},
        {"rfc2217://[::1]:2000", E::None, P::Rfc2217, "::1", 2000},
        {"tcp://[fe80::1:2:3:4]:7", E::None, P::RawTcp, "fe80::1:2:3:4", 7},
        {"tcp://[::ffff:192.0.2.1]:7", E::None, P::RawTcp, "::ffff:192.0.2.1", 7},
        {"", E::Empty, P::Rfc2217, "", 0},
        {"   ", E::Empty, P::Rfc2217, "", 0},
        {"telnet://host:23", E::UnknownScheme, P::Rfc2217, "", 0},
        {"host:23", E::UnknownScheme, P::Rfc2217, "", 0},
        {"rfc2217:/host:23", E::UnknownScheme, P::Rfc2217, "", 0},
        {"rfc2217://", E::MissingHost, P::Rfc2217, "", 0},
        {"rfc2217://:2000", E::MissingHost, P::Rfc2217, "", 0},
        {"rfc2217://[]:2000", E::MissingHost, P::Rfc2217, "", 0},
        {"rfc2217://host", E::MissingPort, P::Rfc2217, "", 0},
        {"rfc2217://host:", E::MissingPort, P::Rfc2217, "", 0},
        {"rfc2217://[::1]", E::MissingPort, P::Rfc2217, "", 0},
        {"rfc2217://host:0", E::BadPort, P::Rfc2217, "", 0},
        {"rfc2217://host:65536", E::BadPort, P::Rfc2217, "", 0},
        {"rfc2217://host:99999999999", E::BadPort, P::Rfc2217, "", 0},
        {"rfc2217://host:-1", E::BadPort, P::Rfc2217, "", 0},
        {"rfc2217://host:20a", E::BadPort, P::Rfc2217, "", 0},
        {"rfc2217://host:2000/", E::BadPort, P::Rfc2217, "", 0},
        {"rfc2217://[::1]x:2000", E::BadPort, P::Rfc2217, "", 0},
        {"rfc2217://ho st:2000", E::BadHost, P::Rfc2217, "", 0},
        {"rfc2217://user@host:2000", E::BadHost, P::Rfc2217, "", 0},
        {"rfc2217://::1:2000", E::UnbracketedIpv6, P::Rfc2217, "", 0},
        {"rfc2217://fe80::1:2000", E::UnbracketedIpv6, P::Rfc2217, "", 0},
        {"rfc2217://[not-ipv6]:2000", E::BadIpv6, P::Rfc2217, "", 0},
        {"rfc2217://[1:2:3:4:5:6:7:8:9]:2000", E::BadIpv6, P::Rfc2217, "", 0},
        {"rfc2217://[1::2::3]:2000", E::BadIpv6, P::Rfc2217, "", 0},
        {"rfc2217://[::1:2000", E::BadIpv6, P::Rfc2217, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const RemoteAddressParse parse = ParseRemoteAddress(QString::fromUtf8(c.Text));
        EXPECT_EQ(parse.Error, c.Error);
        // An address is there exactly when there is no error, so either can be tested for success.
        EXPECT_EQ(parse.Address.has_value(), c.Error == E::None);
        // Fails just for an error without a text to show; what the text is for None is left open.
        EXPECT_FALSE(RemoteAddressErrorText(parse.Error).isEmpty() && c.Error != E::None);
        if (!parse.Address)
            continue;
        EXPECT_EQ(parse.Address->Protocol, c.Protocol);
        EXPECT_EQ(parse.Address->Host.toStdString(), c.Host);
        EXPECT_EQ(parse.Address->Port, c.Port);
        // The normal form reads back as the same address.
        EXPECT_EQ(ParseRemoteAddress(parse.Address->Text()).Address, parse.Address);
    }
}

TEST(RemoteAddressTest, NormalForm)
{
    // The scheme becomes lower case and the blanks around go. The brackets come back, although
    // Host holds the address without them.
    EXPECT_EQ(ParseRemoteAddress(QStringLiteral(" RFC2217://[::1]:2000 ")).Address->Text(),
              QStringLiteral("rfc2217://[::1]:2000"));
    // The host keeps its capitals, unlike the scheme.
    EXPECT_EQ(ParseRemoteAddress(QStringLiteral("TCP://Host:7")).Address->Text(), QStringLiteral("tcp://Host:7"));
}

TEST(RemoteAddressTest, ReadsTheSectionKeepingMalformedEntries)
{
    // Eight lines stand in the section and six entries come out: COM6 has no value and the second
    // COM3 repeats `com3`, so both drop out. COM3 under [Serial] and COM7 under [Form] lie outside
    // it and must not show up. The blanks around the equals sign of `com3` do not count.
    const QByteArray ini = "[Serial]\r\nCOM3=ignored\r\n"
                           "[RemotePorts]\r\n"
                           "COM12=rfc2217://[::1]:2001\r\n"
                           "com3 = tcp://rack:4000\r\n"
                           "COM5=rfc2217://no-port\r\n"
                           "COM6=\r\n"
                           "COM0=tcp://host:1\r\n"
                           "COMX=tcp://host:2\r\n"
                           "COM3=tcp://second:1\r\n"
                           "Other=rfc2217://\r\n"
                           "[Form]\r\nCOM7=tcp://host:1\r\n";
    const QList<RemotePortEntry> entries = ReadRemotePorts(ini);
    // An assertion that ends the test, since the lines below index up to 5.
    ASSERT_EQ(entries.size(), 6);
    // Keys that name no port first, as written, never to be opened.
    EXPECT_EQ(entries[0].BadKey, QStringLiteral("COM0"));
    EXPECT_EQ(entries[0].PortNo, 0);
    EXPECT_EQ(entries[0].Text, QStringLiteral("tcp://host:1"));
    EXPECT_TRUE(entries[0].Parse.Address) << "the address itself is fine";
    // Parse judges the value alone; UsableAddress() also needs a key that names a port.
    EXPECT_FALSE(entries[0].UsableAddress());
    EXPECT_EQ(entries[1].BadKey, QStringLiteral("COMX"));
    EXPECT_EQ(entries[2].BadKey, QStringLiteral("Other"));
    // A bad key does not hide a bad value: the entry carries both.
    EXPECT_EQ(entries[2].Parse.Error, RemoteAddressError::MissingHost);
    // Then the ports in order; a key written again is read where it comes first.
    EXPECT_EQ(entries[3].PortNo, 3);
    EXPECT_TRUE(entries[3].BadKey.isEmpty());
    EXPECT_EQ(entries[3].UsableAddress()->Text(), QStringLiteral("tcp://rack:4000"));
    EXPECT_EQ(entries[4].PortNo, 5);
    // A port whose address cannot be read keeps its place, with the text as written and the
    // reason.
    EXPECT_EQ(entries[4].Text, QStringLiteral("rfc2217://no-port"));
    EXPECT_EQ(entries[4].Parse.Error, RemoteAddressError::MissingPort);
    EXPECT_FALSE(entries[4].UsableAddress());
    // First in the file but last here: ports are ordered by number, 3, 5, 12, where an order by
    // key text would put COM12 before COM3.
    EXPECT_EQ(entries[5].PortNo, 12);
    EXPECT_EQ(entries[5].Parse.Address->Host, QStringLiteral("::1"));
}

// The keys the reader takes for ports are the ones the program writes (COM<n>), in any
// case as the profile rules match them; every other key is kept as malformed.
TEST(RemoteAddressTest, KeysNameThePortsOneTo256OrAreMalformed)
{
    // Several malformed keys would pass a lenient number reader: COM01, COM+1 and `COM 5` all hold
    // a readable number but are not how the program writes it. COM256 and COM257 mark the upper
    // limit, and COM99999999999 must be refused rather than wrap round to some port.
    const struct {
        const char* Key;
        int PortNo;  // 0: names no port
    } cases[] = {
        {"COM1", 1},  {"COM256", 256}, {"com5", 5},    {"Com17", 17}, {"COM0", 0},  {"COMX", 0},
        {"COM1000", 0}, {"COM257", 0}, {"COM01", 0},   {"COM", 0},    {"COM-1", 0}, {"COM+1", 0},
        {"COM 5", 0}, {"COM5X", 0},    {"Port5", 0},   {"COM99999999999", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        EXPECT_EQ(RemotePortNoOfKey(c.Key), c.PortNo);
        // The same key goes through the whole reader too, so the two functions cannot come to
        // disagree about what a port is.
        const QList<RemotePortEntry> entries =
            ReadRemotePorts(QByteArray("[RemotePorts]\r\n") + c.Key + "=tcp://host:1\r\n");
        // A malformed key also gives an entry; it is not dropped.
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].PortNo, c.PortNo);
        EXPECT_EQ(entries[0].BadKey, c.PortNo ? QString() : QString::fromLatin1(c.Key));
        EXPECT_EQ(entries[0].UsableAddress().has_value(), c.PortNo != 0);
    }
}

TEST(RemoteAddressTest, FileWithoutTheSectionHasNoEntries)
{
    // A key in another section is not taken for a port, and an empty file is read like one without
    // the section.
    EXPECT_TRUE(ReadRemotePorts("[Serial]\r\nPort=3\r\n").isEmpty());
    EXPECT_TRUE(ReadRemotePorts("").isEmpty());
}

// ---- The line-state record as COM-PORT-OPTION commands ----

CommDcb Dcb(uint32_t rate, uint8_t size, uint8_t parity, uint8_t stop, uint32_t flags)
{
    CommDcb dcb;
    dcb.BaudRate = rate;
    dcb.ByteSize = size;
    dcb.Parity = parity;
    dcb.StopBits = stop;
    dcb.Flags = flags;
    return dcb;
}

TEST(ComPortLineTest, SettingsFromRecord)
{
    // The flag words of the component's flow-control values.
    constexpr uint32_t RtsCts = 0x2017, DtrDsr = 0x102B, XonXoff = 0x1313, HalfHigh = 0x0013, None = 0x1013;
    struct Case {
        const char* Name;
        CommDcb Record;
        bool Expressible;
        ComPortSettings Settings;
    };
    // The two sides number things differently. Parity none, odd, even goes from 0, 1, 2 to 1, 2,
    // 3, but stop bits one, one and a half, two go from 0, 1, 2 to 1, 3, 2. The last three
    // settings are DTR, RTS and whether flow control drives RTS. Bits 12 and 13 of the flags hold
    // the RTS mode: 0x0013 has 0 and drops the line, 0x1013 has 1 and raises it, 0x2017 has 2 and
    // hands it to flow control, and 0x3013 has 3, toggling, which is refused.
    const std::vector<Case> cases = {
        {"RTS/CTS", Dcb(9600, 8, NOPARITY, ONESTOPBIT, RtsCts), true, {9600, 8, 1, 1, ComPort::FlowHardware, true, true, true}},
        {"DTR/DSR", Dcb(115200, 7, EVENPARITY, TWOSTOPBITS, DtrDsr), true, {115200, 7, 3, 2, ComPort::FlowDsr, true, true, false}},
        {"XON/XOFF", Dcb(300, 5, ODDPARITY, ONE5STOPBITS, XonXoff), true, {300, 5, 2, 3, ComPort::FlowXonXoff, true, true, false}},
        {"half duplex: RTS dropped", Dcb(9600, 8, NOPARITY, ONESTOPBIT, HalfHigh), true, {9600, 8, 1, 1, ComPort::FlowNone, true, false, false}},
        {"none", Dcb(9600, 6, 3, ONESTOPBIT, None), true, {9600, 6, ComPort::ParityMark, 1, ComPort::FlowNone, true, true, false}},
        {"DTR disabled", Dcb(9600, 8, NOPARITY, ONESTOPBIT, 0x1003), true, {9600, 8, 1, 1, ComPort::FlowNone, false, true, false}},
        {"rate 0", Dcb(0, 8, NOPARITY, ONESTOPBIT, None), false, {}},
        {"4 data bits", Dcb(9600, 4, NOPARITY, ONESTOPBIT, None), false, {}},
        {"9 data bits", Dcb(9600, 9, NOPARITY, ONESTOPBIT, None), false, {}},
        {"parity 5", Dcb(9600, 8, 5, ONESTOPBIT, None), false, {}},
        {"stop bits 3", Dcb(9600, 8, NOPARITY, 3, None), false, {}},
        {"RTS toggle", Dcb(9600, 8, NOPARITY, ONESTOPBIT, 0x3013), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::optional<ComPortSettings> s = ComPortSettingsFromDcb(c.Record);
        // Ends the test at the first row that differs. Refused rows have nothing further to
        // compare.
        ASSERT_EQ(s.has_value(), c.Expressible);
        if (s) {
            EXPECT_EQ(*s, c.Settings);
        }
    }
}

TEST(ComPortLineTest, OnlyWhatChangedIsSent)
{
    const ComPortSettings base{9600, 8, 1, 1, ComPort::FlowNone, true, true, false};
    using R = ComPortRequest;
    // With no earlier settings everything is sent, seven requests. The vectors are compared in
    // order, so the sequence is fixed too: rate, data bits, parity, stop bits, flow control, DTR,
    // RTS.
    EXPECT_EQ(ComPortRequestsFor(std::nullopt, base),
              (std::vector<R>{{ComPort::SetBaudRate, 9600}, {ComPort::SetDataSize, 8}, {ComPort::SetParity, 1},
                              {ComPort::SetStopSize, 1}, {ComPort::SetControl, ComPort::FlowNone},
                              {ComPort::SetControl, ComPort::DtrOn}, {ComPort::SetControl, ComPort::RtsOn}}));
    EXPECT_TRUE(ComPortRequestsFor(base, base).empty());
    ComPortSettings faster = base;
    faster.BaudRate = 115200;
    // One changed field gives one request; the others are not repeated.
    EXPECT_EQ(ComPortRequestsFor(base, faster), (std::vector<R>{{ComPort::SetBaudRate, 115200}}));
    ComPortSettings hardware = base;
    hardware.Flow = ComPort::FlowHardware;
    hardware.RtsByFlow = true;
    EXPECT_EQ(ComPortRequestsFor(base, hardware), (std::vector<R>{{ComPort::SetControl, ComPort::FlowHardware}}))
        << "under hardware flow control the server drives RTS";
    // RTS is on in both settings, yet it must be sent again: flow control drove the line in
    // between, so its state is not known. Comparing the two RTS values alone would miss this. The
    // flow control is switched off first.
    EXPECT_EQ(ComPortRequestsFor(hardware, base),
              (std::vector<R>{{ComPort::SetControl, ComPort::FlowNone}, {ComPort::SetControl, ComPort::RtsOn}}));
    // Between the frame's opening and closing pairs stand the command code, 4 for the stop size,
    // and its value 2 in one byte.
    EXPECT_EQ(EncodeComPortRequest({ComPort::SetStopSize, 2}),
              (std::vector<uint8_t>{Telnet::Iac, Telnet::Sb, Telnet::OptionComPort, 4, 2, Telnet::Iac, Telnet::Se}));
}

}  // namespace
