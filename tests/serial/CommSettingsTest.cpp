// Settings of the serial component: defaults, the order they reach the driver at Open,
// how each write while open is applied, and the message of each refusal.
#include "CommTestSupport.h"
#include "serial/CommMessages.h"
#include "serial/CommXImpl.h"

namespace {

// Checks TCommX settings against a scripted driver that records calls and can be told to refuse
// them. Values set on a closed port are only stored; Open sends them step by step and raises an
// ECommError at the first step that fails, while a setting changed on an open port goes to the
// driver at once. Two tables list the refusals, and one shared test body per table checks message,
// code and remaining state in both languages. The line state travels as one whole record, so a
// stored value that was refused is sent again with the next change to any part of it.
const QString kJapanese[] = {
    QStringLiteral("ポートは、すでにオープンされています"),
    QStringLiteral("ポートをオープンできませんでした"),
};

TEST(CommSettings, NewComponentHasTheDefaults)
{
    // The scripted driver takes the place of a real port, so the test needs no device.
    TCommX comm(nullptr, std::make_shared<ScriptedCommDriver>());
    EXPECT_EQ(comm.PortNo(), 1);
    EXPECT_EQ(comm.BitRate(), 9600);
    EXPECT_EQ(comm.CharSize(), 8);
    EXPECT_EQ(comm.ParityBit(), cpbNone);
    EXPECT_EQ(comm.StopBit(), csb1);
    EXPECT_EQ(comm.FlowCtrl(), cfcRtsCts);
    EXPECT_EQ(comm.TimeOutTrans(), 3000);
    EXPECT_EQ(comm.TimeOutReceive(), 3000);
    // 17 and 19 are the ASCII control characters DC1 and DC3, the usual XON and XOFF.
    EXPECT_EQ(comm.XonChar(), 17);
    EXPECT_EQ(comm.XoffChar(), 19);
    EXPECT_EQ(comm.BufLenTrans(), 2048);
    EXPECT_EQ(comm.BufLenReceive(), 2048);
    EXPECT_EQ(comm.Language(), clJapanese);
    EXPECT_EQ(comm.Handle(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(comm.IsOpen());
}

TEST(CommSettings, WritesWhileClosedOnlyStore)
{
    auto driver = std::make_shared<ScriptedCommDriver>();
    TCommX comm(nullptr, driver);
    comm.SetPortNo(7);
    // Out-of-range values are stored without a check: 5 bit/s, 99 data bits and negative lengths
    // read back below exactly as given. Any refusal comes from the driver once the port is open,
    // or from Open itself.
    comm.SetBitRate(5);
    comm.SetCharSize(99);
    comm.SetParityBit(cpbEven);
    comm.SetStopBit(csb2);
    comm.SetFlowCtrl(cfcHalfLow);
    comm.SetTimeOutTrans(-1);
    comm.SetTimeOutReceive(0);
    comm.SetXonChar('A');
    comm.SetXoffChar('B');
    comm.SetBufLenTrans(0);
    comm.SetBufLenReceive(-5);
    comm.SetLanguage(clEnglish);
    comm.SetRts(true);
    comm.SetDtr(true);
    comm.ClearTrans();
    comm.ClearReceive();
    EXPECT_EQ(comm.TransPending(), 0);
    EXPECT_EQ(comm.ReceiveCount(), 0);
    // The empty list covers the setters and also SetRts, SetDtr, both Clear calls and the two
    // counters, none of which may touch the driver while the port is closed.
    EXPECT_TRUE(driver->Calls().empty());

    EXPECT_EQ(comm.PortNo(), 7);
    EXPECT_EQ(comm.BitRate(), 5);
    EXPECT_EQ(comm.CharSize(), 99);
    EXPECT_EQ(comm.ParityBit(), cpbEven);
    EXPECT_EQ(comm.StopBit(), csb2);
    EXPECT_EQ(comm.FlowCtrl(), cfcHalfLow);
    EXPECT_EQ(comm.TimeOutTrans(), -1);
    EXPECT_EQ(comm.TimeOutReceive(), 0);
    EXPECT_EQ(comm.XonChar(), 'A');
    EXPECT_EQ(comm.XoffChar(), 'B');
    EXPECT_EQ(comm.BufLenTrans(), 0);
    EXPECT_EQ(comm.BufLenReceive(), -5);
    EXPECT_EQ(comm.Language(), clEnglish);
}

// The expected times fit ten bits per character in whole milliseconds, rounded down, plus one:
// 10000 / 300 = 33, so 34; 10000 / 115200 = 0, so 1. Below 10 bit/s, zero and negative rates
// included, there is no character time and the function returns false.
TEST(CommSettings, CharacterTimeFollowsTheBitRate)
{
    const struct {
        int BitRate;
        int CharTime;  // 0: none
    } cases[] = {{9600, 2}, {115200, 1}, {2400, 5}, {300, 34}, {10, 1001}, {9, 0}, {0, 0}, {-5, 0}};
    for (const auto& c : cases) {
        int charTime = 0;
        const bool has = CharTimeFor(c.BitRate, charTime);
        EXPECT_EQ(has, c.CharTime != 0) << c.BitRate;
        // The output value is checked only on success; for a rate without a character time just
        // the result counts.
        if (has) {
            EXPECT_EQ(charTime, c.CharTime) << c.BitRate;
        }
    }
}

// ---------------------------------------------------------------------------------
// Open applies everything, in a fixed order.

using CommOpen = ScriptedCommTest;

TEST_F(CommOpen, AppliesEverySettingInOrder)
{
    // Every value here differs from the component's default, so a setting that Open skipped could
    // not pass unnoticed.
    Comm->SetPortNo(4);
    Comm->SetBitRate(19200);
    Comm->SetCharSize(7);
    Comm->SetParityBit(cpbOdd);
    Comm->SetStopBit(csb2);
    Comm->SetFlowCtrl(cfcXonXoff);
    Comm->SetTimeOutTrans(800);
    Comm->SetTimeOutReceive(700);
    Comm->SetXonChar(0x21);
    Comm->SetXoffChar(0x22);
    Comm->SetBufLenTrans(1000);
    Comm->SetBufLenReceive(4000);
    Comm->Open();
    EXPECT_NE(Comm->Handle(), INVALID_HANDLE_VALUE);

    const auto calls = Driver->Calls({"Open", "SetupComm", "Purge", "GetState", "SetState", "GetTimeouts",
                                      "SetTimeouts", "SetMask"});
    std::vector<std::string> names;
    for (const auto& call : calls)
        names.push_back(call.Name);
    // The line state is read once and then written seven times: rate, data bits, parity, stop bits
    // and flow control before the time-outs, XON and XOFF after them. The event mask comes last.
    const std::vector<std::string> expected = {"Open", "SetupComm", "Purge", "Purge", "GetState", "SetState",
                                               "SetState", "SetState", "SetState", "SetState", "GetTimeouts",
                                               "SetTimeouts", "SetState", "SetState", "SetMask"};
    // Stops the test on a mismatch, because the checks below index into the list by position, up
    // to calls[14].
    ASSERT_EQ(names, expected);

    EXPECT_EQ(calls[0].A, 4u);
    EXPECT_EQ(calls[1].A, 4000u);  // input queue
    EXPECT_EQ(calls[1].B, 1000u);  // output queue
    EXPECT_EQ(calls[2].A, PURGE_TXABORT | PURGE_TXCLEAR);
    EXPECT_EQ(calls[3].A, PURGE_RXABORT | PURGE_RXCLEAR);

    // Each SetState carries one more setting than the one before.
    EXPECT_EQ(calls[5].Dcb.BaudRate, 19200u);
    // Still 8 although 7 is stored: the data bits follow in the next write. The checks below look
    // in the same way at a field just before and just after its own step.
    EXPECT_EQ(calls[5].Dcb.ByteSize, 8);
    EXPECT_EQ(calls[6].Dcb.ByteSize, 7);
    EXPECT_EQ(calls[6].Dcb.Parity, NOPARITY);
    EXPECT_EQ(calls[7].Dcb.Parity, ODDPARITY);
    EXPECT_EQ(calls[7].Dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(calls[8].Dcb.StopBits, TWOSTOPBITS);
    EXPECT_EQ(calls[8].Dcb.Flags, DcbBinary);
    EXPECT_EQ(calls[9].Dcb.Flags, 0x1313u);
    // Both flow limits are a quarter of the input queue: 4000 / 4 = 1000.
    EXPECT_EQ(calls[9].Dcb.XonLim, 1000);
    EXPECT_EQ(calls[9].Dcb.XoffLim, 1000);
    // The flow control step does not yet carry the stored 0x21; the XON character has its own
    // write after the time-outs.
    EXPECT_EQ(calls[9].Dcb.XonChar, 17);
    EXPECT_EQ(calls[12].Dcb.XonChar, 0x21);
    EXPECT_EQ(calls[12].Dcb.XoffChar, 19);
    EXPECT_EQ(calls[13].Dcb.XoffChar, 0x22);
    // Fields no setting touches keep what the driver reported.
    EXPECT_EQ(calls[13].Dcb.ErrorChar, '?');
    EXPECT_EQ(calls[13].Dcb.EofChar, 0x1A);
    EXPECT_EQ(calls[13].Dcb.EvtChar, 0x7E);
    EXPECT_EQ(calls[13].Dcb.wReserved1, 0x5A5A);

    const CommTimeouts& t = calls[11].Timeouts;
    EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
    // With the multipliers at 0, the total time-out is this constant whatever the number of bytes:
    // 700 ms for a read, 800 ms for a write.
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 700u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 800u);
    EXPECT_EQ(calls[14].A, 0xC1u);
}

// Every way Open can fail, in both languages; a failed Open leaves the port closed.
struct OpenFailure {
    const char* Name;
    // Runs after the component is built and before Open. It may set a value on the component, a
    // refusal in the driver, or both.
    std::function<void(ScriptedCommDriver&, TCommX&)> Arrange;
    // The expected code, which is the same in both languages.
    CommMessage Message;
    const char16_t* Japanese;
    const char* English;
};

// Rows follow the order of Open's steps. A line-state row stores an unusual value and refuses only
// records that contain it, so the earlier writes pass and just the step under test fails. The last
// row makes the driver refuse nothing: 9 bit/s has no character time, and Open fails when it comes
// to the sending thread.
const OpenFailure kOpenFailures[] = {
    {"MissingPort", [](ScriptedCommDriver& d, TCommX&) { d.SetMissing(1); }, CommMessage::CannotOpen,
     u"ポートをオープンできませんでした", "Can not open port."},
    {"BufferSizes", [](ScriptedCommDriver& d, TCommX&) { d.RefuseSetupComm(true); }, CommMessage::BufferSizes,
     u"通信用ポートのバッファを準備できませんでした", "Comport buffer can not be ready."},
    {"BitRate",
     [](ScriptedCommDriver& d, TCommX& c) {
         c.SetBitRate(12345);
         d.RefuseState([](const CommDcb& dcb) { return dcb.BaudRate == 12345; });
     },
     CommMessage::BitRate, u"通信速度の設定でエラーが発生しました", "Bitrate configuration error."},
    {"CharSize",
     [](ScriptedCommDriver& d, TCommX& c) {
         c.SetCharSize(9);
         d.RefuseState([](const CommDcb& dcb) { return dcb.ByteSize == 9; });
     },
     CommMessage::CharSize, u"通信ビット数の設定でエラーが発生しました", "Data bit configuration error."},
    {"ParityBit",
     [](ScriptedCommDriver& d, TCommX& c) {
         c.SetParityBit(cpbEven);
         d.RefuseState([](const CommDcb& dcb) { return dcb.Parity == EVENPARITY; });
     },
     CommMessage::ParityBit, u"通信パリティチェックの設定でエラーが発生しました", "Parity configuration error."},
    {"StopBit",
     [](ScriptedCommDriver& d, TCommX& c) {
         c.SetStopBit(csb1p5);
         d.RefuseState([](const CommDcb& dcb) { return dcb.StopBits == ONE5STOPBITS; });
     },
     CommMessage::StopBit, u"通信ストップビット数の設定でエラーが発生しました", "Stop bit configuration error."},
    {"FlowCtrl",
     [](ScriptedCommDriver& d, TCommX& c) {
         c.SetFlowCtrl(cfcDtrDsr);
         // This is the complete flag word for cfcDtrDsr, so the four line-state writes before the
         // flow control step do not match it.
         d.RefuseState([](const CommDcb& dcb) { return dcb.Flags == 0x102B; });
     },
     CommMessage::FlowCtrl, u"通信フロー制御の設定で失敗しました", "Flow control configuration error."},
    {"Timeouts", [](ScriptedCommDriver& d, TCommX&) { d.RefuseTimeouts(true); }, CommMessage::Timeouts,
     u"通信タイムアウト時間の設定で失敗しました", "Timeout configuration error."},
    {"XonChar",
     [](ScriptedCommDriver& d, TCommX& c) {
         c.SetXonChar(0x55);
         // Matches only from the XON step on, after the time-outs have been accepted; until then
         // the record holds another XON character.
         d.RefuseState([](const CommDcb& dcb) { return dcb.XonChar == 0x55; });
     },
     CommMessage::XonChar, u"Xon文字の設定でエラーが発生しました", "Xon charactor configuration error."},
    {"XoffChar",
     [](ScriptedCommDriver& d, TCommX& c) {
         c.SetXoffChar(0x56);
         d.RefuseState([](const CommDcb& dcb) { return dcb.XoffChar == 0x56; });
     },
     CommMessage::XoffChar, u"Xoff文字の設定でエラーが発生しました", "Xoff charactor configuration error."},
    {"TransThreadBitRateBelowTen", [](ScriptedCommDriver&, TCommX& c) { c.SetBitRate(9); },
     CommMessage::TransThread, u"送信用スレッドを生成できませんでした", "Can not generate transfering thread."},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in its
// output; without it, the struct would appear as raw bytes. It has to stay in the namespace of the
// type.
void PrintTo(const OpenFailure& failure, std::ostream* os) { *os << failure.Name; }

// The parameter pairs a table row with a language, so 11 rows and 2 languages give 22 tests.
class CommOpenFailure : public ::testing::TestWithParam<std::tuple<OpenFailure, TCommLanguage>> {};

TEST_P(CommOpenFailure, RaisesItsMessageAndLeavesThePortClosed)
{
    const auto& [failure, language] = GetParam();
    auto driver = std::make_shared<ScriptedCommDriver>();
    TCommX comm(nullptr, driver);
    // Set before Open, since the language decides the text of the error raised there.
    comm.SetLanguage(language);
    failure.Arrange(*driver, comm);

    const QString expected = language == clEnglish ? QString::fromUtf8(failure.English)
                                                   : QString::fromUtf16(failure.Japanese);
    const std::optional<ECommError> raised = RaisedFailure([&] { comm.Open(); });
    ASSERT_TRUE(raised.has_value()) << "no ECommError";
    EXPECT_EQ(raised->Message(), expected);
    // The code names the message whatever the language, so a caller need not read text.
    EXPECT_EQ(raised->Code(), failure.Message);
    // No row yields a more specific cause, not even the missing port.
    EXPECT_EQ(raised->OpenCause(), OpenFailureCause::None);
    // The lookup is compared with the text written out in the table, not just with the raised
    // message; an error shared by both of those would otherwise go unseen.
    EXPECT_EQ(CommMessageText(failure.Message, language), expected);
    EXPECT_EQ(comm.Handle(), INVALID_HANDLE_VALUE);
    // Open can fail before there is a device, as with a missing port. If one was created, the
    // failed Open must have closed it again.
    if (auto device = driver->LastDevice()) {
        EXPECT_TRUE(device->IsClosed());
    }
    // Nothing of the failed session reaches the closed component.
    EXPECT_FALSE(comm.Write("x", 1));
    EXPECT_EQ(comm.ReadByte(), -1);
}

INSTANTIATE_TEST_SUITE_P(Table, CommOpenFailure,
                         ::testing::Combine(::testing::ValuesIn(kOpenFailures),
                                            ::testing::Values(clJapanese, clEnglish)),
                         [](const auto& info) {
                             // GoogleTest requires unique test names without spaces, so the
                             // language suffix is needed to tell apart the two runs of a row, as
                             // in BitRate_English and BitRate_Japanese.
                             return std::string(std::get<0>(info.param).Name) +
                                    (std::get<1>(info.param) == clEnglish ? "_English" : "_Japanese");
                         });

TEST(CommMessages, ThreadMessagesInBothLanguages)
{
    // ReceiveThread and AlreadyOpen have no row in the failure table, so their texts are checked
    // directly here.
    EXPECT_EQ(CommMessageText(CommMessage::ReceiveThread, clJapanese),
              QStringLiteral("受信用スレッドを生成できませんでした"));
    EXPECT_EQ(CommMessageText(CommMessage::ReceiveThread, clEnglish), QStringLiteral("Can not generate receiving thread."));
    EXPECT_EQ(CommMessageText(CommMessage::AlreadyOpen, clJapanese), kJapanese[0]);
    EXPECT_EQ(CommMessageText(CommMessage::AlreadyOpen, clEnglish), QStringLiteral("Port is already open."));
}

// ---------------------------------------------------------------------------------
// Writes while open.

using CommOpenSettings = ScriptedCommTest;

// Gives the record of the most recent SetState, or a default one if there was none, so that a
// missing write shows up as a failed comparison instead of an access to an empty list.
CommDcb LastSentDcb(const ScriptedCommDriver& driver)
{
    const auto calls = driver.Calls({"SetState"});
    return calls.empty() ? CommDcb{} : calls.back().Dcb;
}

TEST_F(CommOpenSettings, FlowControlReplacesTheWholeFlagWord)
{
    OpenPort();
    const struct {
        TCommFlowCtrls Flow;
        uint32_t Flags;
    } cases[] = {{cfcXonXoff, 0x1313}, {cfcRtsCts, 0x2017}, {cfcDtrDsr, 0x102B},
                 {cfcHalfHigh, 0x0013}, {cfcHalfLow, 0x1013}, {cfcNone, 0x1013}};
    // The cases run one after another on the same open port, so a bit left over from the previous
    // mode would show: cfcXonXoff sets 0x0300, and the 0x2017 of cfcRtsCts has none of it.
    for (const auto& c : cases) {
        Comm->SetFlowCtrl(c.Flow);
        const CommDcb dcb = LastSentDcb(*Driver);
        EXPECT_EQ(dcb.Flags, c.Flags) << int(c.Flow);
        // A quarter of the default input queue: 2048 / 4 = 512.
        EXPECT_EQ(dcb.XonLim, 512);
        EXPECT_EQ(dcb.XoffLim, 512);
    }

    // The input queue size brings new flow limits with unchanged flags.
    Driver->ClearCalls();
    Comm->SetBufLenReceive(4096);
    const auto calls = Driver->Calls({"SetupComm", "SetState"});
    // One change of the input length takes two driver calls: the queue sizes first, then the line
    // state with the limits derived from them.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Name, "SetupComm");
    EXPECT_EQ(calls[0].A, 4096u);
    // SetupComm takes both sizes together, so the unchanged output length is sent along.
    EXPECT_EQ(calls[0].B, 2048u);
    EXPECT_EQ(calls[1].Dcb.XonLim, 1024);
    EXPECT_EQ(calls[1].Dcb.XoffLim, 1024);
    // The flags are still those of the last case in the loop, cfcNone.
    EXPECT_EQ(calls[1].Dcb.Flags, 0x1013u);

    // XonLim takes the low 16 bits of the quarter.
    Comm->SetBufLenReceive(0x50000);
    // 0x50000 / 4 = 0x14000, which does not fit the 16-bit field; 0x4000 is what remains.
    EXPECT_EQ(LastSentDcb(*Driver).XonLim, uint16_t(0x14000));
}

TEST_F(CommOpenSettings, ReceiveTimeOutKeepsTheOtherTimeouts)
{
    OpenPort();
    Driver->ClearCalls();
    Comm->SetTimeOutReceive(500);
    const auto calls = Driver->Calls({"GetTimeouts", "SetTimeouts"});
    ASSERT_EQ(calls.size(), 2u);
    // The driver's current time-outs are read before the new ones are written.
    EXPECT_EQ(calls[0].Name, "GetTimeouts");
    const CommTimeouts& t = calls[1].Timeouts;
    EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 500u);
    // The write time-out stays at the component's default of 3000 ms; only the read constant
    // changes.
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 3000u);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u);
}

// A refusal while open raises that setting's message in the chosen language, and the
// value stays stored.
struct RefusedWrite {
    const char* Name;
    // Installed once the port is open, so that Open itself succeeds.
    std::function<void(ScriptedCommDriver&)> Refuse;
    // Performs the one setter call that must raise the error.
    std::function<void(TCommX&)> Write;
    // Tells whether the component still returns the refused value.
    std::function<bool(TCommX&)> Stored;
    CommMessage Message;
};

// A named function because both the table below and the test of the resent value need the same
// refusal.
bool RefuseRate(const CommDcb& d) { return d.BaudRate == 31250; }

// Line-state rows refuse only records that hold the new value. Both time-outs share one message,
// as do both buffer lengths. The last row lets the queue sizes through and refuses the write that
// follows: 1024 / 4 = 256 is the new flow limit, so the error is that of flow control and not of
// the buffers.
const RefusedWrite kRefusedWrites[] = {
    {"BitRate", [](ScriptedCommDriver& d) { d.RefuseState(RefuseRate); }, [](TCommX& c) { c.SetBitRate(31250); },
     [](TCommX& c) { return c.BitRate() == 31250; }, CommMessage::BitRate},
    {"CharSize", [](ScriptedCommDriver& d) { d.RefuseState([](const CommDcb& x) { return x.ByteSize == 4; }); },
     [](TCommX& c) { c.SetCharSize(4); }, [](TCommX& c) { return c.CharSize() == 4; }, CommMessage::CharSize},
    {"ParityBit", [](ScriptedCommDriver& d) { d.RefuseState([](const CommDcb& x) { return x.Parity == ODDPARITY; }); },
     [](TCommX& c) { c.SetParityBit(cpbOdd); }, [](TCommX& c) { return c.ParityBit() == cpbOdd; },
     CommMessage::ParityBit},
    {"StopBit", [](ScriptedCommDriver& d) { d.RefuseState([](const CommDcb& x) { return x.StopBits == TWOSTOPBITS; }); },
     [](TCommX& c) { c.SetStopBit(csb2); }, [](TCommX& c) { return c.StopBit() == csb2; }, CommMessage::StopBit},
    {"FlowCtrl", [](ScriptedCommDriver& d) { d.RefuseState([](const CommDcb& x) { return x.Flags == 0x0013; }); },
     [](TCommX& c) { c.SetFlowCtrl(cfcHalfHigh); }, [](TCommX& c) { return c.FlowCtrl() == cfcHalfHigh; },
     CommMessage::FlowCtrl},
    {"XonChar", [](ScriptedCommDriver& d) { d.RefuseState([](const CommDcb& x) { return x.XonChar == 'x'; }); },
     [](TCommX& c) { c.SetXonChar('x'); }, [](TCommX& c) { return c.XonChar() == 'x'; }, CommMessage::XonChar},
    {"XoffChar", [](ScriptedCommDriver& d) { d.RefuseState([](const CommDcb& x) { return x.XoffChar == 'y'; }); },
     [](TCommX& c) { c.SetXoffChar('y'); }, [](TCommX& c) { return c.XoffChar() == 'y'; }, CommMessage::XoffChar},
    {"TimeOutTrans", [](ScriptedCommDriver& d) { d.RefuseTimeouts(true); }, [](TCommX& c) { c.SetTimeOutTrans(10); },
     [](TCommX& c) { return c.TimeOutTrans() == 10; }, CommMessage::Timeouts},
    {"TimeOutReceive", [](ScriptedCommDriver& d) { d.RefuseTimeouts(true); },
     [](TCommX& c) { c.SetTimeOutReceive(20); }, [](TCommX& c) { return c.TimeOutReceive() == 20; },
     CommMessage::Timeouts},
    {"BufLenTrans", [](ScriptedCommDriver& d) { d.RefuseSetupComm(true); }, [](TCommX& c) { c.SetBufLenTrans(1); },
     [](TCommX& c) { return c.BufLenTrans() == 1; }, CommMessage::BufferSizes},
    {"BufLenReceive", [](ScriptedCommDriver& d) { d.RefuseSetupComm(true); },
     [](TCommX& c) { c.SetBufLenReceive(2); }, [](TCommX& c) { return c.BufLenReceive() == 2; },
     CommMessage::BufferSizes},
    {"BufLenReceiveFlowLimits",
     [](ScriptedCommDriver& d) { d.RefuseState([](const CommDcb& x) { return x.XonLim == 256; }); },
     [](TCommX& c) { c.SetBufLenReceive(1024); }, [](TCommX& c) { return c.BufLenReceive() == 1024; },
     CommMessage::FlowCtrl},
};

// Prints the row by name in GoogleTest output, like the overload for OpenFailure.
void PrintTo(const RefusedWrite& row, std::ostream* os) { *os << row.Name; }

class CommRefusedWrite : public ::testing::TestWithParam<RefusedWrite> {};

TEST_P(CommRefusedWrite, RaisesThePropertysMessageInEitherLanguage)
{
    const RefusedWrite& row = GetParam();
    auto driver = std::make_shared<ScriptedCommDriver>();
    TCommX comm(nullptr, driver);
    // Opens with the default settings while nothing is refused yet; the refusal is added only
    // afterwards.
    comm.Open();
    row.Refuse(*driver);
    // The second round writes the value that the first one left stored. It must raise again, so a
    // setter may not skip the driver because the value is unchanged.
    for (TCommLanguage language : {clJapanese, clEnglish}) {
        comm.SetLanguage(language);
        const std::optional<ECommError> raised = RaisedFailure([&] { row.Write(comm); });
        ASSERT_TRUE(raised.has_value()) << "no ECommError";
        EXPECT_EQ(raised->Message(), CommMessageText(row.Message, language));
        EXPECT_EQ(raised->Code(), row.Message);
        EXPECT_TRUE(row.Stored(comm));
        // Unlike a failed Open, a refused change does not close the port.
        EXPECT_TRUE(comm.IsOpen());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CommRefusedWrite, ::testing::ValuesIn(kRefusedWrites),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CommOpenSettings, RefusedValueIsSentAgainByTheNextLineStateWrite)
{
    OpenPort();
    Comm->SetLanguage(clEnglish);
    // Looks at the bit rate alone, so whatever else the record changes, it is refused as long as
    // 31250 is in it.
    Driver->RefuseState(RefuseRate);
    EXPECT_EQ(RaisedMessage([&] { Comm->SetBitRate(31250); }), "Bitrate configuration error.");

    // A valid parity fails: the whole record, refused rate included, goes again.
    EXPECT_EQ(RaisedMessage([&] { Comm->SetParityBit(cpbOdd); }), "Parity configuration error.");
    EXPECT_EQ(LastSentDcb(*Driver).BaudRate, 31250u);
    // The new parity was in the refused record too, and the message names the setting being
    // changed, not the one that caused the refusal.
    EXPECT_EQ(LastSentDcb(*Driver).Parity, ODDPARITY);

    // Replacing the refused value clears it.
    Comm->SetBitRate(38400);
    // Passes although the refusal is still installed, because the record now holds 38400.
    Comm->SetParityBit(cpbEven);
    EXPECT_EQ(LastSentDcb(*Driver).BaudRate, 38400u);

    // A stored refused value makes the next Open fail at that step.
    EXPECT_EQ(RaisedMessage([&] { Comm->SetBitRate(31250); }), "Bitrate configuration error.");
    // Closing does not reset the settings, so 31250 is still stored for the Open below.
    Comm->Close();
    EXPECT_EQ(RaisedMessage([&] { Comm->Open(); }), "Bitrate configuration error.");
    EXPECT_FALSE(Comm->IsOpen());
}

TEST_F(CommOpenSettings, BitRateBelowTenWhileOpenKeepsThePortUsable)
{
    auto device = OpenPort();
    Comm->SetBitRate(5);  // the scripted driver accepts it
    EXPECT_EQ(LastSentDcb(*Driver).BaudRate, 5u);
    // At 5 bit/s there is no character time, and Open would fail with this value. On a port that
    // is already open, sending has to go on working.
    EXPECT_TRUE(Comm->SendString("ok"));
    EXPECT_TRUE(WaitNothingPending());
    EXPECT_EQ(device->Written(), QByteArray("ok"));
}

}  // namespace
