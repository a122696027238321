// A real ser2net (version 4) serving one pseudo-terminal on a free loopback port, for
// the remote-port tests. The configuration is generated into a temporary folder; the
// server runs in the foreground (-n -d) without UUCP locks (-u), its output kept in a
// log file that Log() returns for failure messages.
//
// Start() returns once the server listens (seen in /proc/net/tcp, so no probing
// connection disturbs it), false (and a test failure) when it does not within the
// time-out. Stop() ends it with SIGTERM, which closes its connections. One thread.
//
// The server is started with a plain fork and exec, which ThreadSanitizer follows;
// with a process started by QProcess it lost track of the locks the threads of the code
// under test take, and reported races that the locks rule out.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>

class Ser2netServer {
public:
    enum class Kind { Rfc2217, RawTcp };

    Ser2netServer(Kind kind, QString devicePath);
    ~Ser2netServer();
    Ser2netServer(const Ser2netServer&) = delete;
    Ser2netServer& operator=(const Ser2netServer&) = delete;

    bool Start(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void Stop();
    bool Running() const { return FPid > 0; }

    uint16_t Port() const { return FPort; }
    // rfc2217://127.0.0.1:<port> or tcp://127.0.0.1:<port>.
    QString Address() const;
    QString Log() const;

    // True when ser2net is installed (tests skip otherwise, saying so).
    static bool Available();
    // A loopback port nobody listens on now.
    static uint16_t FreePort();
    // True when something listens on 127.0.0.1:`port`.
    static bool Listening(uint16_t port);

private:
    Kind FKind;
    QString FDevicePath;
    QTemporaryDir FFolder;
    int FPid = -1;
    uint16_t FPort = 0;
};
