// The bytes of XMODEM and YMODEM framing: the two checks, block layout, numbering,
// padding and the YMODEM file header.
#include <gtest/gtest.h>

#include "transfer/TransferFraming.h"

using namespace transfer;

namespace {

// Checks framing byte for byte: fixed inputs go through the checksum, block, padding and YMODEM
// header functions, and the results are compared with values written out by hand. Most tests walk
// a table of cases, and SCOPED_TRACE names the row in a failure. The header is tested in both
// directions, first built and parsed back, then parsed from text laid out as other programs send
// it. The tests share no state, so they can run in any order.
struct CheckCase {
    const char* Label;
    QByteArray Data;
    uint16_t Crc;
    uint8_t Sum;
};

TEST(Framing, ChecksOfKnownData)
{
    // The sum keeps only the low 8 bits: "123456789" adds up to 477, or 0x1DD, which leaves 0xDD,
    // and 1024 bytes of 0xFF add up to 261120, an exact multiple of 256, which leaves 0. The empty
    // and all-zero rows pin a CRC that starts from zero.
    const CheckCase cases[] = {
        {"check string", "123456789", 0x31C3, 0xDD},
        {"empty", "", 0x0000, 0x00},
        {"one letter", "A", 0x58E5, 0x41},
        {"zeros", QByteArray(128, '\0'), 0x0000, 0x00},
        {"all ones", QByteArray(1024, '\xff'), 0xC084, 0x00},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(Crc16(c.Data), c.Crc);
        EXPECT_EQ(Checksum8(c.Data), c.Sum);
    }
}

TEST(Framing, BlockLayout)
{
    struct Case {
        int Number;
        int Size;
        bool Crc;
        char Header;
        int Length;
    };
    // Length is 3 bytes of header, the payload, then 2 bytes of CRC or 1 of checksum: 3 + 128 + 2
    // = 133 and 3 + 1024 + 1 = 1028. Numbers 0 and 255 are the ends of the one-byte range.
    const Case cases[] = {
        {1, 128, true, SOH, 133}, {1, 128, false, SOH, 132},   {1, 1024, true, STX, 1029},
        {0, 128, true, SOH, 133}, {255, 128, false, SOH, 132}, {128, 1024, false, STX, 1028},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.Number << " of " << c.Size << (c.Crc ? " crc" : " sum"));
        QByteArray payload(c.Size, 'x');
        // One differing byte at the front makes a payload that is shifted by a byte show up in the
        // comparison.
        payload[0] = 'a';
        const QByteArray block = FrameBlock(static_cast<uint8_t>(c.Number), payload, c.Crc);
        // Fatal, because the checks below index up to the last byte of the expected length.
        ASSERT_EQ(block.size(), c.Length);
        EXPECT_EQ(block[0], c.Header);
        // Where char is signed, number 255 would read back as -1 without the cast.
        EXPECT_EQ(static_cast<uint8_t>(block[1]), c.Number);
        EXPECT_EQ(static_cast<uint8_t>(block[2]), 255 - c.Number);  // the complement
        EXPECT_EQ(block.mid(3, c.Size), payload);
        if (c.Crc) {
            const uint16_t crc = Crc16(payload);
            EXPECT_EQ(static_cast<uint8_t>(block[3 + c.Size]), crc >> 8);  // high byte first
            EXPECT_EQ(static_cast<uint8_t>(block[4 + c.Size]), crc & 0xFF);
        } else {
            EXPECT_EQ(static_cast<uint8_t>(block[3 + c.Size]), Checksum8(payload));
        }
    }
}

TEST(Framing, PaddingFillsTheBlockWithSub)
{
    EXPECT_EQ(PadBlock("abc", 8), QByteArray("abc\x1a\x1a\x1a\x1a\x1a"));
    // Empty input still yields a whole block of padding, while input that already fills the block
    // gets none.
    EXPECT_EQ(PadBlock("", 4), QByteArray(4, '\x1a'));
    EXPECT_EQ(PadBlock("abcd", 4), QByteArray("abcd"));
    // The length is given because a QByteArray made from a bare literal ends at the first NUL.
    EXPECT_EQ(PadBlock("ab", 4, '\0'), QByteArray("ab\0\0", 4));
}

TEST(Framing, YmodemHeaderFields)
{
    struct Case {
        const char* Label;
        YmodemHeader Header;
        QByteArray Text;  // before the zero fill
        int Size;
    };
    // A field of -1 is absent and leaves no text. Literals are split after \0 because "\01234"
    // would be read as the octal escape \012 followed by "34". The time 8 is written as "10", and
    // the 200-letter name needs 202 bytes with its NUL and size, so it moves up to 1024.
    const Case cases[] = {
        {"name and size", {"foo.bin", 1234, -1, -1}, QByteArray("foo.bin\0" "1234", 12), 128},
        {"empty file", {"e", 0, -1, -1}, QByteArray("e\0" "0", 3), 128},
        {"time and mode in octal", {"a", 5, 8, 0644}, QByteArray("a\0" "5 10 644", 10), 128},
        {"no size", {"a", -1, -1, -1}, QByteArray("a\0", 2), 128},
        {"batch end", {"", -1, -1, -1}, QByteArray(), 128},
        {"long name takes a long block", {QByteArray(200, 'n'), 7, -1, -1}, QByteArray(200, 'n') + QByteArray("\0" "7", 2), 1024},
        {"a name no block holds", {QByteArray(1100, 'n'), 7, -1, -1}, QByteArray(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        const QByteArray block = BuildYmodemHeader(c.Header);
        ASSERT_EQ(block.size(), c.Size);
        // An empty result means the header fits no block, so there is nothing to parse back.
        if (c.Size == 0)
            continue;
        EXPECT_EQ(block.first(c.Text.size()), c.Text);
        // The NULs after the text must equal the bytes left there, so a single stray byte fails
        // the case.
        EXPECT_EQ(block.sliced(c.Text.size()).count('\0'), c.Size - c.Text.size()) << "zero filled";
        const YmodemHeader back = ParseYmodemHeader(block);
        EXPECT_EQ(back.Name, c.Header.Name);
        EXPECT_EQ(back.Size, c.Header.Size);
        EXPECT_EQ(back.ModifiedSeconds, c.Header.ModifiedSeconds);
        EXPECT_EQ(back.Mode, c.Header.Mode);
    }
}

TEST(Framing, YmodemHeadersFromOtherSenders)
{
    struct Case {
        const char* Label;
        QByteArray Payload;
        QByteArray Name;
        qint64 Size;
    };
    // Only the name and size are checked here, whatever fields follow. A size that is not wholly a
    // number counts as absent, so "12a4" gives -1 and not 12, and so does one too large for 64
    // bits. A payload without a NUL is all name, so parsing has to stop at its end.
    const Case cases[] = {
        {"size, time, mode, serial and more", QByteArray("x.txt\0" "1234 14557012345 100644 0 1 1234\0", 39), "x.txt", 1234},
        {"no fields", QByteArray("x\0\0\0", 4), "x", -1},
        {"size not a number", QByteArray("x\0" "12a4", 6), "x", -1},
        {"size out of range", QByteArray("x\0" "99999999999999999999999", 25), "x", -1},
        {"no NUL at all", QByteArray(128, 'z'), QByteArray(128, 'z'), -1},
        {"leading spaces", QByteArray("x\0" "  42", 6), "x", 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        const YmodemHeader header = ParseYmodemHeader(c.Payload);
        EXPECT_EQ(header.Name, c.Name);
        EXPECT_EQ(header.Size, c.Size);
    }
}

}  // namespace
