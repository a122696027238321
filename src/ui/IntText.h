// Integer texts as the window reads them from its controls, in the program's one integer
// grammar (ParseIntegerText, platform/IntegerText.h): optional leading spaces, an
// optional sign, then decimal digits, or hexadecimal digits behind "$" or "0x". Nothing
// may follow the digits, and the value must fit 32 bits. Pure; any thread.
#pragma once

#include <QString>

// True and `value` set when `text` is such an integer; false and `value` untouched
// otherwise.
bool TryTextToInt(const QString& text, int& value);
// The integer of `text`, or `fallback` when it is none.
int TextToIntDef(const QString& text, int fallback);
// The integer of `text`; raises EConvertError "'text' は整数ではありません" when it is none.
int TextToInt(const QString& text);
