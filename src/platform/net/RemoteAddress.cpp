/*
 * Turns the text of a remote port address into a scheme, host and port or one specific error, and
 * turns both back into text. ReadRemotePorts drives the rest: it walks the keys of the settings
 * section, gets a port number from each key and hands the value to ParseRemoteAddress. The parser
 * works from left to right and stops at the first fault, so the order of its checks decides which
 * message a user sees. A bad key or address stays in the list as an entry, and no state is kept
 * between calls.
 */
#include "platform/net/RemoteAddress.h"

#include <algorithm>

#include "platform/CodePage932.h"
#include "platform/ProfileFile.h"

namespace {

bool IsHostNameCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'
           || c == u'_';
}

bool IsIpv6HexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The shape of an IPv6 literal: groups of at most four hex digits between colons, at
// most one "::", optionally ending in dotted IPv4. The system's resolver has the last word.
bool LooksLikeIpv6(const QString& text)
{
    // The colon is required because a bare hex word such as "cafe" would otherwise pass as a
    // single group.
    if (text.size() < 2 || !text.contains(u':'))
        return false;
    if (text.count(QStringLiteral("::")) > 1 || text.contains(QStringLiteral(":::")))
        return false;
    const QStringList groups = text.split(u':');
    if (groups.size() > 8)
        return false;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QString& group = groups[i];
        if (i == groups.size() - 1 && group.contains(u'.')) {
            const QStringList parts = group.split(u'.');
            if (parts.size() != 4)
                return false;
            for (const QString& part : parts) {
                bool ok = false;
                // The order matters: toUInt() sets ok before !ok reads it. Text that is not a
                // number yields 0, which passes the 255 test and is caught only by !ok.
                if (part.isEmpty() || part.size() > 3 || part.toUInt(&ok) > 255 || !ok)
                    return false;
            }
            continue;
        }
        // Empty groups pass on purpose, since splitting at "::" produces them: "::1" becomes "",
        // "" and "1".
        if (group.size() > 4)
            return false;
        for (QChar c : group) {
            if (!IsIpv6HexDigit(c))
                return false;
        }
    }
    return true;
}

RemoteAddressParse AddressFailure(RemoteAddressError error) { return {std::nullopt, error}; }

}  // namespace

QString RemoteAddress::Text() const
{
    const QString scheme = Protocol == RemoteProtocol::Rfc2217 ? QStringLiteral("rfc2217") : QStringLiteral("tcp");
    // For a parsed address, a colon in Host can only come from the bracketed form, because the
    // other branch cuts the host at its first colon.
    const QString host = Host.contains(u':') ? QStringLiteral("[%1]").arg(Host) : Host;
    // Scheme and host are filled in together, which leaves %3 for the port. Parsed hosts cannot
    // contain '%', so they add no marker of their own.
    return QStringLiteral("%1://%2:%3").arg(scheme, host).arg(Port);
}

RemoteAddressParse ParseRemoteAddress(const QString& text)
{
    const QString entry = text.trimmed();
    if (entry.isEmpty())
        return AddressFailure(RemoteAddressError::Empty);
    RemoteAddress address;
    QString rest;
    if (entry.startsWith(QStringLiteral("rfc2217://"), Qt::CaseInsensitive)) {
        address.Protocol = RemoteProtocol::Rfc2217;
        rest = entry.mid(10);
    } else if (entry.startsWith(QStringLiteral("tcp://"), Qt::CaseInsensitive)) {
        address.Protocol = RemoteProtocol::RawTcp;
        rest = entry.mid(6);
    } else {
        return AddressFailure(RemoteAddressError::UnknownScheme);
    }

    QString portText;
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0)
            return AddressFailure(RemoteAddressError::BadIpv6);
        // For "[::1]:2000" the closing bracket is at index 4, so mid(1, 3) gives "::1". For "[]"
        // the host is empty, which is reported below as a missing host and not as a bad IPv6
        // address.
        address.Host = rest.mid(1, close - 1);
        if (!LooksLikeIpv6(address.Host))
            return AddressFailure(address.Host.isEmpty() ? RemoteAddressError::MissingHost : RemoteAddressError::BadIpv6);
        const QString after = rest.mid(close + 1);
        // Nothing after the bracket means the port is missing, while "[::1]2000" has text there
        // without a colon and counts as a bad port.
        if (!after.startsWith(u':'))
            return AddressFailure(after.isEmpty() ? RemoteAddressError::MissingPort : RemoteAddressError::BadPort);
        portText = after.mid(1);
    } else {
        const qsizetype colon = rest.indexOf(u':');
        // Without a colon the port is missing, but a fault in the host is reported first: "my
        // host" gives BadHost and "myhost" gives MissingPort.
        if (colon < 0) {
            if (rest.isEmpty())
                return AddressFailure(RemoteAddressError::MissingHost);
            for (QChar c : rest) {
                if (!IsHostNameCharacter(c))
                    return AddressFailure(RemoteAddressError::BadHost);
            }
            return AddressFailure(RemoteAddressError::MissingPort);
        }
        // Two or more colons cannot be host:port. The text is tried whole and again without its
        // last part, because a port may be too long for a group: "fe80::1:65535" fails whole, but
        // "fe80::1" passes, so the hint about brackets is given. "host:80:90" fails both and is a
        // bad host.
        if (rest.indexOf(u':', colon + 1) >= 0)
            return AddressFailure(LooksLikeIpv6(rest) || LooksLikeIpv6(rest.left(rest.lastIndexOf(u':')))
                               ? RemoteAddressError::UnbracketedIpv6
                               : RemoteAddressError::BadHost);
        address.Host = rest.left(colon);
        portText = rest.mid(colon + 1);
        if (address.Host.isEmpty())
            return AddressFailure(RemoteAddressError::MissingHost);
        for (QChar c : address.Host) {
            if (!IsHostNameCharacter(c))
                return AddressFailure(RemoteAddressError::BadHost);
        }
    }
    if (portText.isEmpty())
        return AddressFailure(RemoteAddressError::MissingPort);
    // Five characters hold at most 99999, so toInt() below cannot overflow.
    if (portText.size() > 5)
        return AddressFailure(RemoteAddressError::BadPort);
    // Checked by hand because toInt() would also take a sign or surrounding spaces, such as "+80".
    for (QChar c : portText) {
        if (c < u'0' || c > u'9')
            return AddressFailure(RemoteAddressError::BadPort);
    }
    const int port = portText.toInt();
    // Rejects 0 and 65536 to 99999, so the cast to uint16_t loses nothing.
    if (port < 1 || port > 65535)
        return AddressFailure(RemoteAddressError::BadPort);
    address.Port = static_cast<uint16_t>(port);
    return {address, RemoteAddressError::None};
}

QString RemoteAddressErrorText(RemoteAddressError error, bool english)
{
    // There is no default label; a value outside the enumerators falls through to the empty string
    // at the end.
    switch (error) {
    case RemoteAddressError::None:
        return {};
    case RemoteAddressError::Empty:
        return english ? QStringLiteral("The address is empty.") : QStringLiteral("アドレスが空です。");
    case RemoteAddressError::UnknownScheme:
        return english ? QStringLiteral("The address must begin with rfc2217:// or tcp://.")
                       : QStringLiteral("アドレスは rfc2217:// か tcp:// で始めてください。");
    case RemoteAddressError::MissingHost:
        return english ? QStringLiteral("The host is missing.") : QStringLiteral("ホスト名がありません。");
    case RemoteAddressError::BadHost:
        return english ? QStringLiteral("The host name contains characters a host name cannot have.")
                       : QStringLiteral("ホスト名に使えない文字があります。");
    case RemoteAddressError::UnbracketedIpv6:
        return english ? QStringLiteral("Put an IPv6 address in brackets: rfc2217://[::1]:2000.")
                       : QStringLiteral("IPv6 アドレスは角かっこで囲んでください (rfc2217://[::1]:2000)。");
    case RemoteAddressError::BadIpv6:
        return english ? QStringLiteral("The text in brackets is not an IPv6 address.")
                       : QStringLiteral("角かっこの中が IPv6 アドレスではありません。");
    case RemoteAddressError::MissingPort:
        return english ? QStringLiteral("The port number is missing: add :port after the host.")
                       : QStringLiteral("ポート番号がありません。ホストの後に :ポート番号 を付けてください。");
    case RemoteAddressError::BadPort:
        return english ? QStringLiteral("The port must be a number from 1 to 65535.")
                       : QStringLiteral("ポート番号は 1 から 65535 の数にしてください。");
    }
    return {};
}

int RemotePortNoOfKey(QByteArrayView key)
{
    // The size test must come first, as first(3) and key[3] need at least four bytes. At most
    // three digits remain, so n cannot exceed 999. A leading zero rules out both "COM0" and
    // "COM07"; "com12" gives 12 and "COM257" gives 0.
    if (key.size() < 4 || key.size() > 6 || key.first(3).toByteArray().toUpper() != "COM" || key[3] == '0')
        return 0;
    int n = 0;
    for (const char c : key.sliced(3)) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return n <= MaxRemotePortNo ? n : 0;
}

QList<RemotePortEntry> ReadRemotePorts(QByteArrayView settingsContent)
{
    const QByteArrayView section = "RemotePorts";
    QList<RemotePortEntry> entries;
    QList<QByteArray> seen;
    for (const QByteArray& key : ProfileText::KeysOf(settingsContent, section)) {
        const QByteArray folded = key.toUpper();
        if (seen.contains(folded))
            continue;  // the profile rules read the first of a key written twice
        // The key is recorded before its value is looked at, so an empty "COM3=" still hides a
        // later "com3=" line.
        seen.append(folded);
        const std::optional<QByteArray> value = ProfileText::FindValue(settingsContent, section, key);
        if (!value || value->isEmpty())
            continue;
        RemotePortEntry entry;
        entry.PortNo = RemotePortNoOfKey(key);
        // The address is parsed even under a bad key. BadKey is what makes UsableAddress()
        // withhold it.
        if (entry.PortNo == 0)
            entry.BadKey = CodePage932::ToUnicode(key);
        entry.Text = CodePage932::ToUnicode(*value);
        entry.Parse = ParseRemoteAddress(entry.Text);
        // By port number; keys that name no port (0) first, in the file's order.
        const auto after = std::upper_bound(entries.cbegin(), entries.cend(), entry.PortNo,
                                            [](int portNo, const RemotePortEntry& e) { return portNo < e.PortNo; });
        // The search lands past entries with an equal number, which keeps bad keys in file order
        // and the list sorted for the next search. COM5, COMX, COM2, COM0 end up as COMX, COM0,
        // COM2, COM5.
        entries.insert(after, entry);
    }
    return entries;
}
