// One byte value in the four notations of the code fields and the send list:
// CHR (the one character of the byte), BIN (eight binary digits), DEC (decimal without
// leading zeros) and HEX (two upper-case hexadecimal digits). Pure functions; any thread.
#pragma once

#include <QString>

namespace ByteNotation {

// The CHR code field: the byte's one character, empty for 0.
QString ChrField(int code);
// A CHR cell of the send list: the byte's one character, 0 included (its control picture).
QString ChrCell(int code);
// The byte value of the first character of a CHR text; 0 for an empty text.
int ChrValue(const QString& text);

QString Bin(int code);  // IntToBin(code, 8)
QString Dec(int code);
QString Hex(int code);

// True and `code` set when `text` is a decimal number from 0 to 255 (digits only).
bool TryDecValue(const QString& text, int& code);
// The decimal digits of `text`, or `fallback` when it holds anything else or is empty.
int DecValueDef(const QString& text, int fallback);
// The value of the hexadecimal digits of `text` (either case). Raises EConvertError
// "'text' は整数ではありません" for an empty text or one with anything but hexadecimal
// digits.
int HexValue(const QString& text);

}  // namespace ByteNotation
