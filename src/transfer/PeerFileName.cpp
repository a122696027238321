#include "transfer/PeerFileName.h"

#include <QStringDecoder>
#include <array>
#include <optional>

#include "platform/CodePage932.h"

namespace transfer {

namespace {

bool IsWindowsDeviceName(const QString& name)
{
    // The device names are reserved with any extension ("nul.txt" is the device too).
    const QString stem = name.section(u'.', 0, 0).trimmed().toUpper();
    static const std::array<const char*, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    for (const char* device : plain)
        if (stem == QLatin1String(device))
            return true;
    if (stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))
        && stem[3] >= u'1' && stem[3] <= u'9')
        return true;
    return false;
}

QString WindowsRefusal(const QString& name)
{
    for (const QChar c : name)
        if (QStringLiteral("<>:\"|?*").contains(c))
            return QStringLiteral("Windows のファイル名に使えない文字を含みます");
    if (name.endsWith(u'.') || name.endsWith(u' '))
        return QStringLiteral("末尾がピリオドか空白です");
    if (IsWindowsDeviceName(name))
        return QStringLiteral("デバイスの名前です");
    return {};
}

std::optional<QString> DecodedUtf8(const QByteArray& raw)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(raw);
    if (utf8.hasError() || text.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    return text;
}

// Code page 932 decodes every byte string, marking what is no character by U+FFFD.
std::optional<QString> DecodedCodePage932(const QByteArray& raw)
{
    QString text = CodePage932::ToUnicode(raw);
    if (text.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    return text;
}

// The name as text: UTF-8 when the bytes are UTF-8, else code page 932 when they are
// that. UTF-8 goes first because a code page 932 name is seldom also valid UTF-8,
// while most UTF-8 names beyond ASCII are also byte strings code page 932 accepts.
// Decoding the whole name before it is split matters: a double-byte character's
// second byte may be 0x5C, the backslash, which is no separator there.
std::optional<QString> DecodedName(const QByteArray& raw)
{
    if (std::optional<QString> text = DecodedUtf8(raw))
        return text;
    return DecodedCodePage932(raw);
}

bool IsControl(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }

// A character shown as \xNN (or \u{NNNN}) rather than as itself: it would move or hide
// the text around it, or read as the escape's own backslash.
bool ShownEscaped(QChar c)
{
    return IsControl(c) || c == u'\\' || (c.unicode() >= 0x80 && c.unicode() < 0xA0)
           || c.category() == QChar::Other_Format;
}

QString EscapedBytes(const QByteArray& raw)
{
    QString shown;
    for (const char c : raw) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\')
            shown.append(QChar(byte));
        else
            shown.append(QStringLiteral("\\x%1").arg(byte, 2, 16, QChar(u'0')));
    }
    return shown;
}

}  // namespace

PeerFileName CheckPeerFileName(const QByteArray& raw, bool windowsRules)
{
    const std::optional<QString> text = DecodedName(raw);
    if (!text)
        return {{}, QStringLiteral("UTF-8 でもシフト JIS でもありません")};
    const qsizetype cut = std::max(text->lastIndexOf(u'/'), text->lastIndexOf(u'\\'));
    const QString name = text->sliced(cut + 1);
    if (name.isEmpty())
        return {{}, QStringLiteral("名前が空です")};
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return {{}, QStringLiteral("フォルダーを指す名前です")};
    for (const QChar c : name)
        if (IsControl(c))
            return {{}, QStringLiteral("制御文字を含みます")};
    if (name.toUtf8().size() > MaxPeerNameBytes)
        return {{}, QStringLiteral("長すぎます")};
    if (windowsRules) {
        if (QString why = WindowsRefusal(name); !why.isEmpty())
            return {{}, why};
    }
    return {name, cut >= 0 ? QStringLiteral("フォルダーを含みます") : QString()};
}

QString EscapedPeerName(const QByteArray& raw)
{
    const std::optional<QString> text = DecodedName(raw);
    if (!text)
        return EscapedBytes(raw);
    QString shown;
    for (const QChar c : *text) {
        if (ShownEscaped(c))
            shown.append(c.unicode() < 0x100 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'))
                                             : QStringLiteral("\\u{%1}").arg(c.unicode(), 4, 16, QChar(u'0')));
        else
            shown.append(c);
    }
    return shown;
}

QString GeneratedFileName(int index)
{
    return QStringLiteral("received-%1").arg(index);
}

}  // namespace transfer
