// Binary digit strings of byte and integer values, as the window shows them in the
// code fields, the send list and the code pane. Pure functions; any thread.
#pragma once

#include <QString>
#include <cstdint>

// Writes the 32 bits of `value` (two's complement), most significant first, as the
// characters '0' and '1', then a zero byte: `buffer` must hold at least 33 bytes.
void IntToBinBuf(int32_t value, char* buffer);

// The lowest `digits` bits of `value`, most significant first. `digits` must be 2 to
// 32; otherwise raises EConvertError "第二パラメータが範囲外です。".
QString IntToBin(int32_t value, int digits);

// The value of the binary digits of `text`: every character other than '1' counts as
// a 0 digit; an empty text gives 0. Past 32 digits the earliest digits fall out of the
// 32-bit result. Never fails.
int32_t BinToInt(const QString& text);
