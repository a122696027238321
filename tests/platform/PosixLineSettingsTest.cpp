// The line-state record turned into terminal settings, checked on the record itself: a
// pseudo-terminal reports every line as 8N1 without flow control, so character size,
// parity, stop bits and flow control can only be seen here.
#include <gtest/gtest.h>
#include <termios.h>

#include <cstring>

#include "platform/posix/PosixLineSettings.h"

namespace {

struct SizeCase {
    uint8_t ByteSize;
    uint32_t Flag;
};
const SizeCase kSizes[] = {{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}};

struct ParityCase {
    uint8_t Parity;
    uint32_t Flags;
};
const ParityCase kParities[] = {{NOPARITY, 0}, {ODDPARITY, PARENB | PARODD}, {EVENPARITY, PARENB}};

struct StopCase {
    uint8_t StopBits;
    uint32_t Flags;
};
const StopCase kStops[] = {{ONESTOPBIT, 0}, {TWOSTOPBITS, CSTOPB}};

// The flag words the serial component sends for each of its flow controls, with the
// start and stop characters it was given.
struct FlowCase {
    const char* Name;
    uint32_t DcbFlags;
    uint32_t ControlFlags;  // of CRTSCTS
    uint32_t InputFlags;    // of IXON | IXOFF
    char XonChar;
    char XoffChar;
};
const FlowCase kFlows[] = {
    {"RtsCts", 0x2017, CRTSCTS, 0, 0x11, 0x13},
    {"DtrDsr", 0x102B, 0, 0, 0x11, 0x13},
    {"XonXoff", 0x1313, 0, IXON | IXOFF, 0x11, 0x13},
    {"XonXoffOwnCharacters", 0x1313, 0, IXON | IXOFF, 0x05, 0x06},
    {"HalfHigh", 0x0013, 0, 0, 0x11, 0x13},
    {"HalfLowAndNone", 0x1013, 0, 0, 0x7F, 0x00},
};

// The bits the record decides: whatever a line held before must not survive.
constexpr uint32_t kRecordControlBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
constexpr uint32_t kRecordInputBits = IXON | IXOFF | IXANY;

LineTermios CleanLine()
{
    LineTermios line;
    MakeRawLine(line);
    return line;
}

// A line left by another program: every bit the record decides set, cooked input.
LineTermios DirtyLine()
{
    LineTermios line;
    line.ControlFlags = ~0u & ~CBAUD;
    line.InputFlags = ~0u;
    line.OutputFlags = OPOST;
    line.LocalFlags = ICANON | ECHO | ISIG;
    std::memset(line.ControlChars, 0x55, sizeof line.ControlChars);
    return line;
}

TEST(PosixLineSettings, EveryCharacterFormatAndFlowControlMapsToItsBits)
{
    for (const LineTermios& start : {CleanLine(), DirtyLine()}) {
        for (const SizeCase& size : kSizes) {
            for (const ParityCase& parity : kParities) {
                for (const StopCase& stop : kStops) {
                    for (const FlowCase& flow : kFlows) {
                        SCOPED_TRACE(::testing::Message()
                                     << (start.LocalFlags ? "dirty " : "clean ") << int(size.ByteSize) << "-"
                                     << int(parity.Parity) << "-" << int(stop.StopBits) << " " << flow.Name);
                        CommDcb dcb;
                        dcb.BaudRate = 9600;
                        dcb.ByteSize = size.ByteSize;
                        dcb.Parity = parity.Parity;
                        dcb.StopBits = stop.StopBits;
                        dcb.Flags = flow.DcbFlags;
                        dcb.XonChar = flow.XonChar;
                        dcb.XoffChar = flow.XoffChar;
                        LineTermios line = start;
                        ASSERT_TRUE(ApplyDcbToLine(dcb, line));

                        EXPECT_EQ(line.ControlFlags & kRecordControlBits,
                                  size.Flag | parity.Flags | stop.Flags | flow.ControlFlags);
                        EXPECT_EQ(line.ControlFlags & (CLOCAL | CREAD), uint32_t(CLOCAL | CREAD));
                        EXPECT_EQ(line.InputFlags & kRecordInputBits, flow.InputFlags);
                        EXPECT_EQ(line.ControlChars[VSTART], uint8_t(flow.XonChar));
                        EXPECT_EQ(line.ControlChars[VSTOP], uint8_t(flow.XoffChar));
                        // Breaks and bad bytes stay marked for the decoder, whatever the parity.
                        EXPECT_EQ(line.InputFlags & (PARMRK | INPCK | IGNBRK | BRKINT | IGNPAR | ISTRIP),
                                  uint32_t(PARMRK | INPCK));
                        EXPECT_EQ(line.LocalFlags & (ICANON | ECHO | ISIG), 0u);
                        EXPECT_EQ(line.ControlChars[VMIN], 1);
                        EXPECT_EQ(line.ControlChars[VTIME], 0);

                        // And the record read back from the line is the one that was set.
                        const CommDcb back = DcbFromLine(line);
                        EXPECT_EQ(back.ByteSize, size.ByteSize);
                        EXPECT_EQ(back.Parity, parity.Parity);
                        EXPECT_EQ(back.StopBits, stop.StopBits);
                        EXPECT_EQ(back.XonChar, flow.XonChar);
                        EXPECT_EQ(back.XoffChar, flow.XoffChar);
                    }
                }
            }
        }
    }
}

// What a terminal line cannot carry is refused without touching the line.
TEST(PosixLineSettings, InexpressibleRecordsLeaveTheLineAlone)
{
    struct Refused {
        const char* Name;
        void (*Spoil)(CommDcb&);
    } const cases[] = {
        {"size4", [](CommDcb& d) { d.ByteSize = 4; }},
        {"size9", [](CommDcb& d) { d.ByteSize = 9; }},
        {"mark", [](CommDcb& d) { d.Parity = 3; }},
        {"space", [](CommDcb& d) { d.Parity = 4; }},
        {"stop15", [](CommDcb& d) { d.StopBits = ONE5STOPBITS; }},
        {"xonIsXoff", [](CommDcb& d) { d.XonChar = d.XoffChar; }},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.Name);
        CommDcb dcb;
        dcb.BaudRate = 9600;
        dcb.Flags = 0x1313;
        c.Spoil(dcb);
        const LineTermios before = DirtyLine();
        LineTermios line = before;
        EXPECT_FALSE(ApplyDcbToLine(dcb, line));
        EXPECT_EQ(std::memcmp(&line, &before, sizeof line), 0);
    }
}

}  // namespace
