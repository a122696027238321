// The display codec in both directions: every byte string survives Decode and Encode,
// a burst split anywhere shows what it shows whole, and any text settles after one
// Encode.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "platform/CodePage932.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString shown = CodePage932::Decode(bytes);
    if (CodePage932::Encode(shown) != bytes)
        abort();

    const qsizetype cut = size ? qsizetype(data[0]) % (bytes.size() + 1) : 0;
    QString split = CodePage932::Decode(bytes.left(cut));
    const int pending = CodePage932::PendingTailLength(split);
    const QByteArray tail = CodePage932::Encode(split.right(pending));
    split.chop(pending);
    split += CodePage932::Decode(tail + bytes.mid(cut));
    if (split != shown)
        abort();

    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data), qsizetype(size / 2));
    const QByteArray encoded = CodePage932::Encode(text);
    if (CodePage932::Encode(CodePage932::Decode(encoded)) != encoded)
        abort();

    const QByteArray plain = CodePage932::FromUnicode(CodePage932::ToUnicode(bytes));
    if (CodePage932::FromUnicode(CodePage932::ToUnicode(plain)) != plain)
        abort();
    if (!text.isEmpty() && CodePage932::CharByte(CodePage932::ByteChar(uint8_t(data[0]))) != data[0])
        abort();
    (void)CodePage932::CharByte(text);
    return 0;
}
