#include "transfer/PeerFileName.h"

#include <QStringDecoder>
#include <array>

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
            return QStringLiteral("has a character Windows does not allow in file names");
    if (name.endsWith(u'.') || name.endsWith(u' '))
        return QStringLiteral("ends with a dot or a space");
    if (IsWindowsDeviceName(name))
        return QStringLiteral("is a device name");
    return {};
}

}  // namespace

PeerFileName CheckPeerFileName(const QByteArray& raw, bool windowsRules)
{
    const qsizetype cut = std::max(raw.lastIndexOf('/'), raw.lastIndexOf('\\'));
    const QByteArray last = raw.sliced(cut + 1);
    if (last.isEmpty())
        return {{}, QStringLiteral("is empty")};
    if (last == "." || last == "..")
        return {{}, QStringLiteral("names a folder")};
    for (const char c : last)
        if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F)
            return {{}, QStringLiteral("has control characters")};
    if (last.size() > MaxPeerNameBytes)
        return {{}, QStringLiteral("is too long")};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = utf8.decode(last);
    if (utf8.hasError() || name.contains(QChar::ReplacementCharacter))
        return {{}, QStringLiteral("is not UTF-8")};
    if (windowsRules) {
        if (QString why = WindowsRefusal(name); !why.isEmpty())
            return {{}, why};
    }
    return {name, cut >= 0 ? QStringLiteral("named folders; only its last part is kept") : QString()};
}

QString EscapedPeerName(const QByteArray& raw)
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

QString GeneratedFileName(int index)
{
    return QStringLiteral("received-%1").arg(index);
}

}  // namespace transfer
