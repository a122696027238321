#include "ui/text/ControlPictures.h"

#include <QFontDatabase>
#include <QLineEdit>
#include <iterator>

#include "platform/CodePage932.h"

namespace ControlPictures {

namespace {

constexpr char16_t kFirstPicture = 0x2400;
constexpr char16_t kDeletePicture = 0x2421;

const char* const kNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
                                "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// Unifont draws the control pictures as their names in 3 x 5 pixel capitals, side by
// side, on its 16-pixel grid. At twice that grid the letters are 10 pixels tall and
// still sharp, and the name's ink sits in the middle of the line, so it fits a 22-pixel
// field even though the line itself is taller.
const QString kLegibleFamily = QStringLiteral("Unifont");
constexpr int kLegiblePixelSize = 32;

}  // namespace

bool IsPicture(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= kFirstPicture && u < kFirstPicture + std::size(kNames)) || u == kDeletePicture;
}

bool IsSinglePicture(const QString& text) { return text.size() == 1 && IsPicture(text[0]); }

QString Name(QChar picture)
{
    const char16_t u = picture.unicode();
    if (u == kDeletePicture)
        return QStringLiteral("DEL");
    return QString::fromLatin1(kNames[(u - kFirstPicture) & 31]);
}

bool IsBoxed(QChar c) { return IsPicture(c) || CodePage932::RawByteOf(c) >= 0; }

bool IsByteBox(QChar c) { return CodePage932::RawByteOf(c) >= 0; }

int BoxIndex(QChar c)
{
    const char16_t u = c.unicode();
    if (u == kDeletePicture)
        return 32;
    if (const int byte = CodePage932::RawByteOf(c); byte >= 0)
        return 33 + (byte - 0x80);
    return u - kFirstPicture;
}

QChar BoxedCharacter(int index)
{
    if (index < 32)
        return QChar(char16_t(kFirstPicture + index));
    if (index == 32)
        return QChar(kDeletePicture);
    return QChar(char16_t(CodePage932::kRawByteBase + 0x80 + (index - 33)));
}

QString BoxLabel(QChar c)
{
    if (const int byte = CodePage932::RawByteOf(c); byte >= 0)
        return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return Name(c);
}

QString Readable(QString text)
{
    constexpr char16_t kTabPicture = kFirstPicture + '\t';
    for (QChar& c : text) {
        if (c.unicode() == kTabPicture)
            c = QLatin1Char('\t');
        else if (CodePage932::RawByteOf(c) >= 0)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

QFont LegibleFont(const QFont& base)
{
    static const bool installed = QFontDatabase::hasFamily(kLegibleFamily);
    if (!installed)
        return base;
    QFont font(kLegibleFamily);
    font.setPixelSize(kLegiblePixelSize);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void ShowLegibly(QLineEdit* edit)
{
    const QFont textFont = edit->font();
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, textFont](const QString& text) {
        edit->setFont(IsSinglePicture(text) ? LegibleFont(textFont) : textFont);
    });
}

}  // namespace ControlPictures
