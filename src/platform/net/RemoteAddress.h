// The address of a remote serial port as the settings file and the editor write it:
//   rfc2217://host:port   a server that speaks telnet with COM-PORT-OPTION
//   tcp://host:port       a server that carries only the bytes
// The scheme is matched case-insensitively; host is a name, an IPv4 address, or an IPv6
// address in brackets; port is 1 to 65535 in decimal. Spaces around the whole entry are
// ignored; nothing else may follow the port.
//
// Also the [RemotePorts] section of Wirlex.ini ("COM<n>=address"), read into entries
// and the malformed ones (a malformed address, or a key that names no port), which are
// reported and never fatal.
//
// Pure functions; any thread.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

enum class RemoteProtocol { Rfc2217, RawTcp };

struct RemoteAddress {
    RemoteProtocol Protocol = RemoteProtocol::Rfc2217;
    QString Host;  // without brackets
    uint16_t Port = 0;

    // The address written back in its normal form (lower-case scheme, brackets for IPv6).
    QString Text() const;
    bool operator==(const RemoteAddress&) const = default;
};

enum class RemoteAddressError {
    None,
    Empty,
    UnknownScheme,     // neither rfc2217:// nor tcp://
    MissingHost,
    BadHost,           // characters no host name has
    UnbracketedIpv6,   // an IPv6 address without its brackets
    BadIpv6,           // brackets around something that is not an IPv6 address
    MissingPort,
    BadPort,           // not a number from 1 to 65535
};

struct RemoteAddressParse {
    std::optional<RemoteAddress> Address;
    RemoteAddressError Error = RemoteAddressError::None;
};

RemoteAddressParse ParseRemoteAddress(const QString& text);

// What is wrong, for the editor and the log: Japanese, or English when `english`.
QString RemoteAddressErrorText(RemoteAddressError error, bool english = false);

// The [RemotePorts] section.
struct RemotePortEntry {
    int PortNo = 0;                // 0 when the key names no port (BadKey)
    QString Text;                  // the value as written
    RemoteAddressParse Parse;      // Address set, or the Error
    QString BadKey;                // the key as written when it names no port ("COM0",
                                   // "COMX", "COM1000"); empty for a port's key

    // The address to open COM<PortNo> on; nullopt for a malformed entry, whose key or
    // address is wrong, and which is never opened.
    std::optional<RemoteAddress> UsableAddress() const
    {
        return BadKey.isEmpty() ? Parse.Address : std::nullopt;
    }
};

constexpr int MaxRemotePortNo = 256;

// The port a key of the section names: COM<n> with n from 1 to MaxRemotePortNo in
// decimal without leading zeros, letters in any case (the profile rules match keys so);
// 0 for any other key.
int RemotePortNoOfKey(QByteArrayView key);

// The keys of the section in `settingsContent` (the settings file's bytes, read with the
// profile rules): the entries of ports in port order, after the entries whose key names
// no port (in file order), well-formed and malformed ones alike. An empty value is no
// entry; a key written again (in any case) is read only where it comes first.
QList<RemotePortEntry> ReadRemotePorts(QByteArrayView settingsContent);
