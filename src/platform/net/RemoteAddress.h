// The address of a remote serial port as the settings file and the editor write it:
//   rfc2217://host:port   a server that speaks telnet with COM-PORT-OPTION
//   tcp://host:port       a server that carries only the bytes
// The scheme is matched case-insensitively; host is a name, an IPv4 address, or an IPv6
// address in brackets; port is 1 to 65535 in decimal. Spaces around the whole entry are
// ignored; nothing else may follow the port.
//
// Also the [RemotePorts] section of Wirlex.ini ("COM<n>=address"), read into entries
// and the malformed ones, which are reported and never fatal.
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
    int PortNo = 0;
    QString Text;                  // the value as written
    RemoteAddressParse Parse;      // Address set, or the Error
};

constexpr int MaxRemotePortNo = 256;

// Keys COM1 to COM<MaxRemotePortNo> of the section in `settingsContent` (the settings
// file's bytes, read with the profile rules), in port order: well-formed ones and
// malformed ones alike (a malformed one has no Address). An empty value is no entry.
QList<RemotePortEntry> ReadRemotePorts(QByteArrayView settingsContent);
