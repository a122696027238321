// The marker decoder on a table of byte streams, each also fed in every split.
#include <gtest/gtest.h>

#include <QByteArray>

#include "platform/ParmrkDecoder.h"

namespace {

// Checks that a stream decodes to the same bytes and the same event counts however it is cut. Each
// row's hex strings become byte vectors; one decoder takes the whole input, then a fresh one takes
// it in three consecutive pieces for every pair of cut points. What the decoder carries from one
// call to the next is the point, so no decoder is shared between splits. Two more tests cover
// dropping a half-read marker and appending to a filled output.
struct DecodeCase {
    const char* Name;
    const char* Input;     // hex
    const char* Expected;  // hex
    uint32_t Breaks;
    uint32_t BadBytes;
    bool EndsIdle;
};

std::vector<uint8_t> Bytes(const char* hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return {raw.begin(), raw.end()};
}

// The rows fix the marker rules: FF FF is one data byte FF, FF 00 00 is a break without data, FF
// 00 x is a bad byte x that is still delivered, and FF before another value passes as it is. In
// badFF the last FF is the bad byte itself, not the start of a new marker.
const DecodeCase Cases[] = {
    {"empty", "", "", 0, 0, true},
    {"plain", "41420d0a00", "41420d0a00", 0, 0, true},
    {"doubledFF", "ffff", "ff", 0, 0, true},
    {"manyFF", "ffffffff41", "ffff41", 0, 0, true},
    {"break", "41ff000042", "4142", 1, 0, true},
    {"twoBreaks", "ff0000ff0000", "", 2, 0, true},
    {"badByte", "41ff005a42", "415a42", 0, 1, true},
    {"badFF", "ff00ff", "ff", 0, 1, true},
    {"badThenDoubled", "ff0041ffff", "41ff", 0, 1, true},
    {"markThenOther", "ff41", "ff41", 0, 0, true},
    {"markThenOtherMark", "ff41ffff", "ff41ff", 0, 0, true},
    {"trailingMark", "41ff", "41", 0, 0, false},
    {"trailingMarkZero", "41ff00", "41", 0, 0, false},
    {"zeros", "000000", "000000", 0, 0, true},
};

class ParmrkTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ParmrkTable, DecodesWholeAndInEverySplit)
{
    const DecodeCase& c = GetParam();
    const std::vector<uint8_t> input = Bytes(c.Input);
    const std::vector<uint8_t> expected = Bytes(c.Expected);

    ParmrkDecoder whole;
    std::vector<uint8_t> output;
    const ParmrkEvents events = whole.Decode(input.data(), input.size(), output);
    EXPECT_EQ(output, expected);
    EXPECT_EQ(events.Breaks, c.Breaks);
    EXPECT_EQ(events.BadBytes, c.BadBytes);
    EXPECT_EQ(whole.Idle(), c.EndsIdle);

    for (std::size_t first = 0; first <= input.size(); ++first) {
        for (std::size_t second = first; second <= input.size(); ++second) {
            ParmrkDecoder split;
            std::vector<uint8_t> out;
            ParmrkEvents total;
            // Equal neighbours give an empty piece, so calls of length zero are covered too. For
            // 41ff00 with cuts at 1 and 2 the pieces are 41, ff and 00.
            const std::size_t cuts[] = {0, first, second, input.size()};
            for (int i = 0; i < 3; ++i) {
                const ParmrkEvents part = split.Decode(input.data() + cuts[i], cuts[i + 1] - cuts[i], out);
                total.Breaks += part.Breaks;
                total.BadBytes += part.BadBytes;
            }
            EXPECT_EQ(out, expected) << "split at " << first << ", " << second;
            EXPECT_EQ(total, events) << "split at " << first << ", " << second;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, ParmrkTable, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ParmrkDecoder, ResetForgetsAPartMarker)
{
    ParmrkDecoder decoder;
    std::vector<uint8_t> out;
    const uint8_t mark[] = {0xFF, 0x00};
    decoder.Decode(mark, 2, out);
    EXPECT_FALSE(decoder.Idle());
    decoder.Reset();
    const uint8_t data[] = {0x00, 0x41};
    // Had FF 00 survived the reset, this 00 would complete a break and be missing from the output.
    EXPECT_EQ(decoder.Decode(data, 2, out), ParmrkEvents{});
    EXPECT_EQ(out, (std::vector<uint8_t>{0x00, 0x41}));
}

TEST(ParmrkDecoder, AppendsToWhatTheOutputHolds)
{
    ParmrkDecoder decoder;
    std::vector<uint8_t> out{1, 2};
    const uint8_t data[] = {0xFF, 0xFF, 3};
    decoder.Decode(data, 3, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 0xFF, 3}));
}

}  // namespace
