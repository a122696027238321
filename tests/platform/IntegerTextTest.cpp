#include <gtest/gtest.h>

#include <QString>
#include <optional>
#include <string_view>

#include "platform/IntegerText.h"

namespace {

using namespace std::string_view_literals;

constexpr std::nullopt_t No = std::nullopt;

TEST(IntegerText, AcceptsExactlyTheOneGrammar)
{
    const struct {
        std::u16string_view text;
        std::optional<int32_t> expected;
    } cases[] = {
        // Decimal: optional leading spaces and one sign, nothing after the digits.
        {u"0", 0}, {u"-0", 0}, {u"+7", 7}, {u"   42", 42}, {u"0012", 12}, {u" -3", -3},
        {u"", No}, {u" ", No}, {u"+", No}, {u"- 5", No}, {u"+-1", No}, {u"12 ", No}, {u"\t12", No},
        {u"1.5", No}, {u"1e3", No}, {u"1_000", No}, {u"1\0" u"2"sv, No},
        // Only ASCII digits count.
        {u"\uFF11\uFF12", No}, {u"\u0661\u0662", No}, {u"\uFF10x10", No},
        // Hexadecimal behind "$", "0x" or "0X", digits of either case, sign before the prefix.
        {u"$ff", 255}, {u"$FF", 255}, {u"0x1f", 31}, {u"0X1F", 31}, {u" $10", 16}, {u"-$10", -16},
        {u"-0x10", -16}, {u"$", No}, {u"0x", No}, {u"0x ", No}, {u"$-1", No}, {u"0x-1", No},
        {u"0x0x1", No}, {u"$$1", No}, {u"0X$1", No}, {u"x10", No}, {u"0b1", No}, {u"ff", No},
        {u"$fg", No},
        // Decimal fits 32 signed bits; overflow fails instead of wrapping, however long.
        {u"2147483647", INT32_MAX}, {u"-2147483648", INT32_MIN}, {u"00000000002147483647", INT32_MAX},
        {u"2147483648", No}, {u"-2147483649", No}, {u"4294967296", No}, {u"18446744073709551617", No},
        {u"99999999999999999999999999999999", No},
        // Hexadecimal uses all 32 bits as two's complement, then the sign negates.
        {u"$7FFFFFFF", INT32_MAX}, {u"$80000000", INT32_MIN}, {u"$FFFFFFFF", -1}, {u"0xFFFFFFFF", -1},
        {u"-$80000000", INT32_MIN}, {u"-$FFFFFFFF", 1}, {u"$000000000FF", 255}, {u"$100000000", No},
        {u"0x10000000000000001", No},
    };
    for (const auto& c : cases) {
        const QStringView text(c.text.data(), qsizetype(c.text.size()));
        EXPECT_EQ(ParseIntegerText(text), c.expected) << text.toString().toStdString();
    }
}

}  // namespace
