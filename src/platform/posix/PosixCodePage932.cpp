// Code page 932 through Qt's ICU codec "windows-31j", which decodes with Microsoft's
// table.
#include "platform/CodePage932System.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace CodePage932System {

char16_t DecodePair(uint8_t lead, uint8_t trail)
{
    // A fresh codec per look-up: the codec's error flag survives resetState().
    const char pair[2] = {char(lead), char(trail)};
    QStringDecoder decoder("windows-31j");
    const QString text = decoder(QByteArrayView(pair, 2));
    if (decoder.hasError() || text.size() != 1)
        return 0;
    return text[0].unicode();
}

uint16_t EncodeToPair(char16_t c)
{
    QStringEncoder encoder("windows-31j");
    const QByteArray bytes = encoder(QStringView(&c, 1));
    if (encoder.hasError() || bytes.size() != 2)
        return 0;
    return uint16_t(uint8_t(bytes[0]) << 8 | uint8_t(bytes[1]));
}

}  // namespace CodePage932System
