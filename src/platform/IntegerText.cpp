/*
 * Parses in one left-to-right pass, with a single index stepping over spaces, sign, base prefix
 * and then digits. DigitValue judges each remaining character in the chosen base, and the first
 * one it refuses ends the parse with nullopt.
 */
#include "platform/IntegerText.h"

namespace {

// The digit's value in `base` (10 or 16), or -1 when it is no digit there.
int DigitValue(char16_t c, int base)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (base == 16 && c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (base == 16 && c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

}  // namespace

std::optional<int32_t> ParseIntegerText(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Catches texts with no digits at all, such as "", "-" or "0x".
    if (i == text.size())
        return std::nullopt;

    // Only a decimal minus allows one more: "-2147483648" passes, "2147483648" fails.
    const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i].unicode(), base);
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * uint64_t(base) + uint64_t(digit);
        // Checking after every digit keeps the 64-bit product from wrapping, however long the text
        // is.
        if (magnitude > limit)
            return std::nullopt;
    }
    // Hexadecimal texts fill all 32 bits; the sign then negates in two's complement.
    const uint32_t bits = uint32_t(magnitude);
    return int32_t(negative ? 0u - bits : bits);
}
