/*
 * Checks the conversions between 32-bit integers and binary digit text in both directions, using
 * case tables and no shared state. Writing is covered with a chosen width and into a raw buffer,
 * reading with malformed and overlong text.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Errors.h"
#include "ui/text/BinaryDigits.h"

TEST(BinaryDigits, IntToBinGivesTheLowestDigitsMostSignificantFirst)
{
    struct Case {
        int32_t value;
        int digits;
        const char* text;
    };
    // 256 needs nine digits, so its lowest eight are all zero. Negative values show their two's
    // complement bits.
    const Case cases[] = {
        {10, 8, "00001010"}, {255, 8, "11111111"}, {256, 8, "00000000"}, {-1, 4, "1111"},
        {5, 32, "00000000000000000000000000000101"}, {3, 2, "11"}, {INT32_MIN, 32, "10000000000000000000000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntToBin(c.value, c.digits), QString::fromLatin1(c.text)) << c.value << " " << c.digits;
}

TEST(BinaryDigits, IntToBinRejectsDigitCountsOutsideTwoToThirtyTwo)
{
    for (int digits : {1, 0, -3, 33}) {
        try {
            IntToBin(5, digits);
            ADD_FAILURE() << digits << " digits accepted";
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message(), QStringLiteral("第二パラメータが範囲外です。"));
        }
    }
}

TEST(BinaryDigits, IntToBinBufWritesAllThirtyTwoBitsAndAZero)
{
    // Digits fill indexes 0 to 31 and the terminator 32; the 'x' at 33 must survive.
    char buffer[34];
    std::memset(buffer, 'x', sizeof buffer);
    IntToBinBuf(-2, buffer);
    EXPECT_STREQ(buffer, "11111111111111111111111111111110");
    EXPECT_EQ(buffer[33], 'x');
}

TEST(BinaryDigits, BinToIntCountsEveryOtherCharacterAsZero)
{
    struct Case {
        const char* text;
        int32_t value;
    };
    // "1a1" reads as 101, which is 5.
    const Case cases[] = {
        {"1010", 10}, {"00001111", 15}, {"1a1", 5}, {"", 0},
        {"11111111111111111111111111111111", -1},
        {"1000000000000000000000000000000011", 3},  // the earliest digits fall out
    };
    for (const Case& c : cases)
        EXPECT_EQ(BinToInt(QString::fromLatin1(c.text)), c.value) << c.text;
}
