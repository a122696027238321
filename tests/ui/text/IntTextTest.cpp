/*
 * Checks text to integer conversion in its three forms: one reporting success, one with a fallback
 * value and one that throws.
 */
#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "ui/text/IntText.h"

TEST(IntText, ReadsDecimalAndDollarOrZeroXHexWithinThirtyTwoBits)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // Leading blanks are accepted, trailing ones are not. Hex may fill all 32 bits, so $FFFFFFFF
    // gives -1, while decimal 2147483648 is refused.
    const Case cases[] = {
        {"9600", true, 9600}, {"-1", true, -1}, {"+5", true, 5}, {"  12", true, 12}, {"$1F", true, 31},
        {"0x10", true, 16}, {"$FFFFFFFF", true, -1}, {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0}, {"", false, 0}, {"-", false, 0},
        {"12 ", false, 0}, {"1a", false, 0}, {"0x", false, 0}, {"$", false, 0}, {"ボーレート", false, 0},
        {"$100000000", false, 0},
    };
    for (const Case& c : cases) {
        // The 77 shows that a failed conversion leaves the output untouched.
        int value = 77;
        EXPECT_EQ(TryTextToInt(QString::fromUtf8(c.text), value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 77) << c.text;
        EXPECT_EQ(TextToIntDef(QString::fromUtf8(c.text), -1), c.ok ? c.value : -1) << c.text;
    }
}

TEST(IntText, RaisingConversionNamesTheText)
{
    try {
        TextToInt(QStringLiteral("x1"));
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("'x1' は整数ではありません"));
    }
}
