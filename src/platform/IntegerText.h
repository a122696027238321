// The one integer text grammar of the program, shared by the settings file, the code
// and number fields and the configuration dialog, so they can never disagree on what a
// number is:
//   - optional leading spaces (only U+0020; tabs and trailing blanks are not allowed);
//   - an optional "+" or "-";
//   - decimal digits, or "$", "0x" or "0X" followed by hexadecimal digits (either case);
//   - nothing after the digits.
// Decimal values must fit 32 signed bits. Hexadecimal values may use all 32 bits and
// are taken as two's complement ("$FFFFFFFF" is -1, "-$10" is -16), because colours and
// masks are written that way. Overflow is a failure, never a wrap-around.
//
// Pure; any thread; does not allocate.
#pragma once

#include <QStringView>
#include <cstdint>
#include <optional>

// The value of `text`, or nullopt when it is no integer of the grammar above.
std::optional<int32_t> ParseIntegerText(QStringView text);
