// wirlex_vdevice: a serial device to try Wirlex with when no hardware is attached.
//
// It creates a pseudo-terminal and links its slave side into the ports folder as
// COM<n>, so the program lists it like any other port. On the master side it plays a
// device: it echoes what it receives and answers a lone carriage return (one that no
// line feed follows within a few milliseconds) with one reply byte, as the controller
// board does when the program waits for its reply before sending a list.
//
// With --replay it plays a capture that Wirlex wrote back into the program, with the
// timing of the capture's index: the replay starts when the program opens the port
// (watched with inotify on the pty), pauses while it is closed and goes on when it is
// opened again.
//
// One thread, one poll loop: signals arrive through a signalfd, so nothing spins and
// every way out (Ctrl+C, SIGTERM, SIGHUP, an error) leaves through main's return, which
// removes the link. The link is removed only while it still points at our pty.
//
// Beside the link it leaves a marker (SerialPorts::VirtualMarkerPath) naming the pty,
// so the port list can tell this device from a real one. The marker is in place, whole,
// before the link appears and stays until the link is gone, so whoever sees the link
// sees the marker too. With --vanish-every the device
// plays an adapter that is pulled out and plugged back in: it closes its pty, removes
// link and marker, stays away for a while and comes back as a new pty under the same
// link.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <random>
#include <signal.h>
#include <string>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

#include "platform/SerialPorts.h"
#include "transfer/BlockReceiver.h"
#include "transfer/LocalFiles.h"
#include "ui/capture/CaptureIndex.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the board sends back for a lone carriage return: ACK.
constexpr char ReplyByte = 0x06;
// How long a carriage return waits for its line feed before it counts as lone. Far
// below the program's receive time-out (3000 ms by default), far above the gap
// between two bytes the program writes one after the other.
constexpr auto LoneCrWait = std::chrono::milliseconds(10);
// Received bytes waiting to be echoed beyond this stop further reads, so a sender
// that never reads its echo meets back-pressure instead of growing our memory.
constexpr size_t OutboxLimit = 1 << 20;
constexpr size_t ReadChunk = 64 * 1024;
constexpr size_t FloodChunk = 16 * 1024;

struct Options {
    int Port = 99;
    bool Echo = true;
    bool Flood = false;
    bool Quiet = false;
    std::string ReplayFile;
    double Speed = 1.0;
    int VanishEveryMs = 0;  // 0: never vanish
    std::string ReceiveDir;  // not empty: receive files by XMODEM or YMODEM into it
    bool ReceiveYmodem = false;
};

// How long the device stays away when it vanishes: long enough to see, short enough
// to watch a reconnection without waiting.
int AwayMs(const Options& options)
{
    return std::min(options.VanishEveryMs, 2000);
}

const char* const HelpText =
    "Usage: wirlex_vdevice [--port N] [--no-echo] [--flood | --replay FILE [--speed X]] [--quiet]\n"
    "                       [--vanish-every SECONDS] [--xmodem-receive DIR | --ymodem-receive DIR]\n"
    "\n"
    "Plays a serial device on a pseudo-terminal, linked as COM<N> into Wirlex's\n"
    "ports folder ($XDG_CONFIG_HOME/Wirlex/ports, default ~/.config/Wirlex/ports).\n"
    "Pick COM<N> in Wirlex and connect. Stop with Ctrl+C; the link is removed.\n"
    "\n"
    "  --port N    link as COM<N> (1 to 999; default 99)\n"
    "  --no-echo   do not echo received bytes\n"
    "  --flood     send random bytes as fast as the reader takes them (stress test)\n"
    "  --replay FILE  play a Wirlex capture (FILE.bin) to the program once it opens\n"
    "              the port, with the arrival times of its index (FILE.idx, or the\n"
    "              NAME.idx that earlier versions wrote beside NAME.bin); without\n"
    "              an index as fast as the reader takes it. Pauses while the port is\n"
    "              closed, goes on when it is opened again\n"
    "  --speed X   play the replay X times as fast (default 1; 0.5 is half speed)\n"
    "  --quiet     print nothing but errors\n"
    "  --vanish-every SECONDS\n"
    "              every SECONDS (0.1 to 3600) go away as an unplugged adapter does\n"
    "              (pty closed, link removed) and come back under the same link\n"
    "              after SECONDS or 2 s, whichever is shorter\n"
    "  --xmodem-receive DIR\n"
    "              receive a file sent by XMODEM into DIR/xmodem.bin (in place of the\n"
    "              echo), then wait for the next one\n"
    "  --ymodem-receive DIR\n"
    "              receive files sent by YMODEM into DIR under the names they come\n"
    "              with; an existing file is kept and the new one saved beside it\n"
    "  --help      show this text\n"
    "\n"
    "A carriage return that no line feed follows within 10 ms is answered with the\n"
    "byte 0x06 (ACK), as the controller board answers Wirlex's \"Sync VZL6\" check.\n"
    "While a replay plays, what the program sends is echoed (or not, --no-echo) into\n"
    "the replayed stream.\n";

void PrintError(const std::string& text)
{
    std::fprintf(stderr, "wirlex_vdevice: %s\n", text.c_str());
}

std::string ErrnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// The value of `--name VALUE` or `--name=VALUE` at argv[i]; false (exit code 2) when
// it is missing.
bool OptionValue(int argc, char** argv, int& i, const std::string& name, std::string& value, int& exitCode)
{
    const std::string arg = argv[i];
    if (arg == name) {
        if (i + 1 >= argc) {
            PrintError(name + " needs a value");
            exitCode = 2;
            return false;
        }
        value = argv[++i];
    } else {
        value = arg.substr(name.size() + 1);
    }
    return true;
}

// Returns the options, or the exit code when the program should stop at once.
std::optional<Options> ParseOptions(int argc, char** argv, int& exitCode)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(HelpText, stdout);
            exitCode = 0;
            return std::nullopt;
        }
        if (arg == "--no-echo") {
            options.Echo = false;
        } else if (arg == "--flood") {
            options.Flood = true;
        } else if (arg == "--quiet") {
            options.Quiet = true;
        } else if (arg == "--replay" || arg.rfind("--replay=", 0) == 0) {
            if (!OptionValue(argc, argv, i, "--replay", options.ReplayFile, exitCode))
                return std::nullopt;
            if (options.ReplayFile.empty()) {
                PrintError("--replay needs a capture file");
                exitCode = 2;
                return std::nullopt;
            }
        } else if (arg == "--speed" || arg.rfind("--speed=", 0) == 0) {
            std::string value;
            if (!OptionValue(argc, argv, i, "--speed", value, exitCode))
                return std::nullopt;
            char* end = nullptr;
            errno = 0;
            const double speed = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || errno != 0 || !(speed >= 0.001 && speed <= 1e6)) {
                PrintError("--speed takes a number from 0.001 to 1000000, not '" + value + "'");
                exitCode = 2;
                return std::nullopt;
            }
            options.Speed = speed;
        } else if (arg == "--vanish-every" || arg.rfind("--vanish-every=", 0) == 0) {
            std::string value;
            if (arg == "--vanish-every") {
                if (i + 1 >= argc) {
                    PrintError("--vanish-every needs a number of seconds");
                    exitCode = 2;
                    return std::nullopt;
                }
                value = argv[++i];
            } else {
                value = arg.substr(15);
            }
            char* end = nullptr;
            errno = 0;
            const double seconds = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || errno != 0 || !(seconds >= 0.1 && seconds <= 3600)) {
                PrintError("--vanish-every takes seconds from 0.1 to 3600, not '" + value + "'");
                exitCode = 2;
                return std::nullopt;
            }
            options.VanishEveryMs = static_cast<int>(seconds * 1000);
        } else if (arg == "--xmodem-receive" || arg.rfind("--xmodem-receive=", 0) == 0 || arg == "--ymodem-receive"
                   || arg.rfind("--ymodem-receive=", 0) == 0) {
            options.ReceiveYmodem = arg.rfind("--ymodem", 0) == 0;
            const std::string name = options.ReceiveYmodem ? "--ymodem-receive" : "--xmodem-receive";
            if (!OptionValue(argc, argv, i, name, options.ReceiveDir, exitCode))
                return std::nullopt;
            if (!QFileInfo(QString::fromStdString(options.ReceiveDir)).isDir()) {
                PrintError(name + " needs an existing folder, not '" + options.ReceiveDir + "'");
                exitCode = 2;
                return std::nullopt;
            }
        } else if (arg == "--port" || arg.rfind("--port=", 0) == 0) {
            std::string value;
            if (arg == "--port") {
                if (i + 1 >= argc) {
                    PrintError("--port needs a number");
                    exitCode = 2;
                    return std::nullopt;
                }
                value = argv[++i];
            } else {
                value = arg.substr(7);
            }
            char* end = nullptr;
            errno = 0;
            const long number = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || errno != 0 || number < 1 || number > 999) {
                PrintError("--port takes a number from 1 to 999, not '" + value + "'");
                exitCode = 2;
                return std::nullopt;
            }
            options.Port = static_cast<int>(number);
        } else {
            PrintError("unknown option '" + arg + "' (see --help)");
            exitCode = 2;
            return std::nullopt;
        }
    }
    if (!options.ReceiveDir.empty() && (options.Flood || !options.ReplayFile.empty())) {
        PrintError("--xmodem-receive and --ymodem-receive exclude --flood and --replay");
        exitCode = 2;
        return std::nullopt;
    }
    if (options.Flood && !options.ReplayFile.empty()) {
        PrintError("--flood and --replay exclude each other");
        exitCode = 2;
        return std::nullopt;
    }
    return options;
}

// The pseudo-terminal. We keep the slave side open ourselves: otherwise the pty hangs
// up (the master reads EIO, POLLHUP without end) every time the program disconnects.
class PseudoTerminal {
public:
    ~PseudoTerminal()
    {
        if (FSlave >= 0)
            ::close(FSlave);
        if (FMaster >= 0)
            ::close(FMaster);
    }

    bool Open(std::string& error)
    {
        FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0) {
            error = ErrnoText("cannot create a pseudo-terminal");
            return false;
        }
        char name[128];
        if (::ptsname_r(FMaster, name, sizeof name) != 0) {
            error = ErrnoText("cannot name the pseudo-terminal");
            return false;
        }
        FSlavePath = name;
        FSlave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (FSlave < 0) {
            error = ErrnoText("cannot open " + FSlavePath);
            return false;
        }
        // Raw, like a serial line: no echo by the line discipline, no line editing, no
        // CR/LF translation, so every byte reaches the other side as it was sent.
        termios mode {};
        if (::tcgetattr(FSlave, &mode) != 0) {
            error = ErrnoText("cannot read the line settings of " + FSlavePath);
            return false;
        }
        ::cfmakeraw(&mode);
        mode.c_cflag |= CLOCAL | CREAD;
        if (::tcsetattr(FSlave, TCSANOW, &mode) != 0) {
            error = ErrnoText("cannot make " + FSlavePath + " raw");
            return false;
        }
        return true;
    }

    int Master() const { return FMaster; }
    const std::string& SlavePath() const { return FSlavePath; }

private:
    int FMaster = -1;
    int FSlave = -1;
    std::string FSlavePath;
};

// The COM<n> link in the ports folder, removed again by its destructor.
class PortLink {
public:
    ~PortLink() { Remove(); }

    // Makes sure the ports folder exists and COM<n> is free, taking the place of a link
    // that a killed virtual device left behind. Nothing is created yet, so the marker
    // can be written before the link appears; anything in the way is refused here,
    // before a marker could overwrite the marker of the device that owns it.
    bool Claim(const QString& folder, int port, std::string& error)
    {
        if (!QDir().mkpath(folder)) {
            error = "cannot create the ports folder " + folder.toStdString();
            return false;
        }
        FWanted = (folder + QStringLiteral("/COM%1").arg(port)).toStdString();
        struct stat status {};
        if (::lstat(FWanted.c_str(), &status) != 0)
            return true;
        return RemoveIfDangling(FWanted, error);
    }

    // Links the claimed COM<n> to `target`.
    bool Create(const std::string& target, std::string& error)
    {
        const std::string& path = FWanted;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (::symlink(target.c_str(), path.c_str()) == 0) {
                FPath = path;
                FTarget = target;
                return true;
            }
            if (errno != EEXIST) {
                error = ErrnoText("cannot create the link " + path);
                return false;
            }
            if (!RemoveIfDangling(path, error))
                return false;
        }
        error = "the link " + path + " keeps coming back; is another virtual device starting?";
        return false;
    }

    // Only while the link is still ours: someone may have replaced it meanwhile.
    void Remove()
    {
        if (FPath.empty())
            return;
        if (ReadLink(FPath) == FTarget)
            ::unlink(FPath.c_str());
        FPath.clear();
    }

    const std::string& Path() const { return FPath; }

private:
    static std::string ReadLink(const std::string& path)
    {
        char buffer[4096];
        const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
        return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
    }

    // A link whose target is gone is what a virtual device leaves behind when it is
    // killed outright; taking its place is safe. Anything else belongs to someone.
    static bool RemoveIfDangling(const std::string& path, std::string& error)
    {
        const QFileInfo info(QString::fromStdString(path));
        if (!info.isSymLink()) {
            error = path + " exists and is not a link; not replacing it (use --port to pick another number)";
            return false;
        }
        if (info.exists()) {
            error = path + " already points at " + ReadLink(path)
                    + "; not replacing it (remove it, or use --port to pick another number)";
            return false;
        }
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            error = ErrnoText("cannot remove the stale link " + path);
            return false;
        }
        return true;
    }

    std::string FWanted;
    std::string FPath;
    std::string FTarget;
};

// The marker beside the link that tells the port list this is the virtual device. It
// names the pty, so it only counts while the link points there; removed only while it
// is still ours. It is written whole under another name and renamed into place, so a
// reader never finds it empty or cut short.
class VirtualMarker {
public:
    VirtualMarker(const QString& folder, int port, const std::string& target)
        : FPath(SerialPorts::VirtualMarkerPath(folder, port)), FTarget(QString::fromStdString(target))
    {
        QSaveFile file(FPath);
        const QByteArray text = FTarget.toLocal8Bit() + '\n';
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            PrintError("cannot write the marker " + FPath.toStdString() + " (" + file.errorString().toStdString()
                       + "); the port list will not label the device");
    }
    ~VirtualMarker() { Remove(); }

    void Remove()
    {
        if (FPath.isEmpty())
            return;
        QFile file(FPath);
        if (file.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(file.readAll()).trimmed() == FTarget) {
            file.close();
            QFile::remove(FPath);
        }
        FPath.clear();
    }

private:
    QString FPath;
    QString FTarget;
};

// Tells lone carriage returns from the CR of a CR LF pair, across reads: a CR that
// ends a read stays pending until the next byte arrives or its wait runs out.
class LoneCrDetector {
public:
    // Returns how many lone carriage returns the bytes settle.
    int Feed(const char* data, size_t size, Clock::time_point now)
    {
        int lone = 0;
        for (size_t i = 0; i < size; ++i) {
            if (FPending) {
                FPending = false;
                if (data[i] != '\n')
                    ++lone;
            }
            if (data[i] == '\r') {
                FPending = true;
                FDeadline = now + LoneCrWait;
            }
        }
        return lone;
    }

    // Returns 1 when a pending carriage return has waited in vain for its line feed.
    int Expire(Clock::time_point now)
    {
        if (!FPending || now < FDeadline)
            return 0;
        FPending = false;
        return 1;
    }

    // Milliseconds poll may sleep before Expire has work: -1 for no limit.
    int PollTimeout(Clock::time_point now) const
    {
        if (!FPending)
            return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(FDeadline - now).count();
        return static_cast<int>(std::max<long long>(left, 0));
    }

private:
    bool FPending = false;
    Clock::time_point FDeadline;
};

// Bytes on their way to the master, written as the reader makes room.
class Outbox {
public:
    void Append(const char* data, size_t size) { FData.append(data, size); }
    void Append(char byte) { FData.push_back(byte); }
    size_t Size() const { return FData.size() - FSent; }
    bool Empty() const { return Size() == 0; }

    // Writes what the master takes without blocking; false on a real failure.
    bool WriteTo(int fd)
    {
        while (!Empty()) {
            const ssize_t n = ::write(fd, FData.data() + FSent, Size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno == EAGAIN || errno == EWOULDBLOCK;
            }
            FSent += static_cast<size_t>(n);
        }
        FData.clear();
        FSent = 0;
        return true;
    }

private:
    std::string FData;
    size_t FSent = 0;
};

// SIGINT, SIGTERM and SIGHUP as a readable descriptor in the poll set.
int OpenSignalDescriptor(std::string& error)
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    if (::sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0) {
        error = ErrnoText("cannot block the stop signals");
        return -1;
    }
    const int fd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0)
        error = ErrnoText("cannot watch the stop signals");
    return fd;
}

// Whether another process (the program) holds the pty's slave open: inotify reports
// every open and close of the device file; our own descriptor was opened before the
// watch began. An open counts once it has lasted SettleTime, so that the program's
// own purges while it opens the port cannot swallow the first bytes, and a quick
// probe of the device is no connection.
class OpenWatcher {
public:
    static constexpr auto SettleTime = std::chrono::milliseconds(300);

    ~OpenWatcher()
    {
        if (FFd >= 0)
            ::close(FFd);
    }

    bool Watch(const std::string& path, std::string& error)
    {
        FFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (FFd < 0 || ::inotify_add_watch(FFd, path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
            error = ErrnoText("cannot watch " + path + " for the program's open");
            return false;
        }
        return true;
    }

    int Fd() const { return FFd; }

    void Read(Clock::time_point now)
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(FFd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN) {
                    if (FOpeners++ == 0)
                        FOpenedAt = now;
                } else if ((event->mask & IN_CLOSE) && FOpeners > 0) {
                    --FOpeners;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    bool Connected(Clock::time_point now) const { return FOpeners > 0 && now - FOpenedAt >= SettleTime; }

    // Milliseconds until an open settles; -1 when none is waiting to.
    int PollTimeout(Clock::time_point now) const
    {
        if (FOpeners == 0 || Connected(now))
            return -1;
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(FOpenedAt + SettleTime - now).count());
    }

private:
    int FFd = -1;
    int FOpeners = 0;
    Clock::time_point FOpenedAt;
};

// A capture and its index, played back in the bursts the program once received, each
// at its time from the start scaled by the speed (all at once without an index). The
// playing clock runs only while the program holds the port.
class Replay {
public:
    bool Open(const std::string& path, double speed, std::string& error)
    {
        FFile.setFileName(QString::fromStdString(path));
        if (!FFile.open(QIODevice::ReadOnly)) {
            error = "cannot open the capture " + path + ": " + FFile.errorString().toStdString();
            return false;
        }
        FSpeed = speed;
        QFile index(CaptureIndexToRead(FFile.fileName()));
        if (index.open(QIODevice::ReadOnly))
            FBursts = ReadCaptureIndex(index);
        FTimed = !FBursts.empty();
        return true;
    }

    bool Timed() const { return FTimed; }
    size_t BurstCount() const { return FBursts.size(); }
    qint64 Size() const { return FFile.size(); }
    qint64 Played() const { return FFile.pos(); }
    bool Finished() const { return FFile.atEnd(); }

    void SetPlaying(bool playing, Clock::time_point now)
    {
        if (playing == FPlaying)
            return;
        if (playing)
            FResumedAt = now;
        else
            FPlayedTime += now - FResumedAt;
        FPlaying = playing;
    }

    // Adds what is due by `now` to `out`; without an index, one chunk whenever `out`
    // has been taken.
    void Feed(Outbox& out, Clock::time_point now)
    {
        if (!FPlaying || Finished())
            return;
        if (!FTimed) {
            if (out.Empty())
                AddBytes(out, FloodChunk);
            return;
        }
        while (!Finished() && DueAt(FNext) <= now) {
            // Bytes after the last listed burst belong to it.
            const qint64 bytes = FNext + 1 < FBursts.size() ? FBursts[FNext].Bytes : Size() - Played();
            AddBytes(out, bytes);
            ++FNext;
        }
    }

    // Milliseconds until the next burst is due: -1 for none, 0 for at once.
    int PollTimeout(const Outbox& out, Clock::time_point now) const
    {
        if (!FPlaying || Finished())
            return -1;
        if (!FTimed)
            return out.Empty() ? 0 : -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(DueAt(FNext) - now).count();
        return static_cast<int>(std::clamp<long long>(left, 0, 60000));
    }

private:
    Clock::time_point DueAt(size_t burst) const
    {
        const size_t i = std::min(burst, FBursts.size() - 1);
        const double sinceFirstUs = double(FBursts[i].ElapsedUs - FBursts.front().ElapsedUs) / FSpeed;
        return FResumedAt - FPlayedTime + std::chrono::microseconds(static_cast<long long>(sinceFirstUs));
    }

    void AddBytes(Outbox& out, qint64 bytes)
    {
        const QByteArray data = FFile.read(std::max<qint64>(bytes, 0));
        out.Append(data.constData(), static_cast<size_t>(data.size()));
    }

    QFile FFile;
    std::vector<TCaptureIndexEntry> FBursts;
    size_t FNext = 0;
    bool FTimed = false;
    double FSpeed = 1.0;
    bool FPlaying = false;
    Clock::time_point FResumedAt;
    Clock::duration FPlayedTime{};
};

// A file receiver on the device's side: what the program sends goes to the transfer
// engine, its answers go back. Each transfer that ends (either way) is reported and a
// new receiver waits for the next one.
class FileReceiverPlay {
public:
    explicit FileReceiverPlay(const Options& options)
        : FFolder(QString::fromStdString(options.ReceiveDir)), FYmodem(options.ReceiveYmodem), FQuiet(options.Quiet)
    {
        Restart();
    }

    void Feed(const char* data, size_t size, Outbox& out)
    {
        FEngine->Receive(QByteArrayView(data, static_cast<qsizetype>(size)), NowMs());
        Collect(out);
    }

    void Tick(Outbox& out)
    {
        FEngine->Tick(NowMs());
        Collect(out);
    }

    // Milliseconds until the engine's next deadline.
    int PollTimeout() const
    {
        const qint64 next = FEngine->NextDeadline();
        return next < 0 ? -1 : static_cast<int>(std::clamp<qint64>(next - NowMs(), 0, 60000));
    }

private:
    static qint64 NowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    }

    void Restart()
    {
        transfer::BlockReceiveOptions options;
        options.Protocol = FYmodem ? transfer::BlockProtocol::Ymodem : transfer::BlockProtocol::Xmodem;
        options.XmodemName = QStringLiteral("xmodem.bin");
        options.OnExistingFile = [](const QString&) { return transfer::ExistingFileAnswer::KeepBoth; };
        FEngine = std::make_unique<transfer::BlockReceiver>(FFolder, options);
        FEngine->Start(NowMs());
    }

    void Collect(Outbox& out)
    {
        const QByteArray bytes = FEngine->TakeOutput();
        out.Append(bytes.constData(), static_cast<size_t>(bytes.size()));
        for (const transfer::TransferEvent& event : FEngine->TakeEvents())
            Report(event);
        if (FEngine->Finished())
            Restart();
    }

    void Report(const transfer::TransferEvent& event) const
    {
        using Kind = transfer::TransferEvent::Kind;
        const std::string name = event.Name.toStdString();
        if (event.What == Kind::FileDone && !FQuiet)
            std::printf("Received %s (%lld bytes).\n", name.c_str(), static_cast<long long>(FEngine->Progress().Bytes));
        else if (event.What == Kind::NameReplaced && !FQuiet)
            std::printf("Saved as %s: the name %s.\n", name.c_str(), event.Detail.toStdString().c_str());
        // Nobody sending for a while is not worth a line: the receiver just starts over.
        else if (event.What == Kind::Failed && event.Cause != transfer::TransferCause::NoAnswer
                 && event.Cause != transfer::TransferCause::Unanswered)
            std::printf("Transfer ended: %s%s.\n", transfer::CauseName(event.Cause),
                        event.Block > 0 ? (" at block " + std::to_string(event.Block)).c_str() : "");
        std::fflush(stdout);
    }

    transfer::LocalFolder FFolder;
    bool FYmodem;
    bool FQuiet;
    std::unique_ptr<transfer::BlockReceiver> FEngine;
};

class Device {
public:
    Device(const Options& options, int master, Replay* replay = nullptr, OpenWatcher* watcher = nullptr)
        : FOptions(options), FMaster(master), FReplay(replay), FWatcher(watcher), FRandom(std::random_device {}())
    {
        if (!options.ReceiveDir.empty())
            FReceiver = std::make_unique<FileReceiverPlay>(options);
    }

    // Runs until a stop signal arrives (StopSignal), the pty fails (Failure) or, with a
    // deadline, that time comes (Vanish).
    int Run(int signalFd, std::optional<Clock::time_point> vanishAt = std::nullopt)
    {
        for (;;) {
            if (vanishAt && Clock::now() >= *vanishAt)
                return Vanish;
            if (FOptions.Flood && FOut.Empty())
                AddFloodChunk();
            PlayReplay();
            if (FReceiver)
                FReceiver->Tick(FOut);
            pollfd fds[3] = {{signalFd, POLLIN, 0}, {FMaster, 0, 0}, {FWatcher ? FWatcher->Fd() : -1, POLLIN, 0}};
            if (FOut.Size() < OutboxLimit)
                fds[1].events |= POLLIN;
            if (!FOut.Empty())
                fds[1].events |= POLLOUT;
            const int ready = ::poll(fds, 3, PollTimeout(Clock::now(), vanishAt));
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                PrintError(ErrnoText("poll failed"));
                return Failure;
            }
            if (fds[0].revents & POLLIN)
                return StopSignal;
            if (fds[2].revents & POLLIN)
                FWatcher->Read(Clock::now());
            if ((fds[1].revents & POLLIN) && !ReadAndAnswer())
                return Failure;
            AnswerLoneCr(FDetector.Expire(Clock::now()));
            if ((fds[1].revents & POLLOUT) && !FOut.WriteTo(FMaster)) {
                PrintError(ErrnoText("cannot write to the pseudo-terminal"));
                return Failure;
            }
            // With our own slave descriptor open the pty never hangs up; if it does
            // anyway, stop instead of waking for the same condition forever.
            if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[1].revents & POLLIN)) {
                PrintError("the pseudo-terminal hung up");
                return Failure;
            }
        }
    }

    static constexpr int StopSignal = 0;
    static constexpr int Failure = 1;
    static constexpr int Vanish = 2;

private:
    // The earliest of the lone-CR wait, the replay's next burst, an open settling and
    // the time to vanish.
    int PollTimeout(Clock::time_point now, std::optional<Clock::time_point> vanishAt) const
    {
        int timeout = FDetector.PollTimeout(now);
        auto take = [&timeout](int other) {
            if (other >= 0 && (timeout < 0 || other < timeout))
                timeout = other;
        };
        if (FReplay)
            take(FReplay->PollTimeout(FOut, now));
        if (FWatcher)
            take(FWatcher->PollTimeout(now));
        if (FReceiver)
            take(FReceiver->PollTimeout());
        if (vanishAt) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*vanishAt - now).count();
            take(static_cast<int>(std::max<long long>(left, 0)));
        }
        return timeout;
    }

    void PlayReplay()
    {
        if (!FReplay)
            return;
        const auto now = Clock::now();
        const bool wasFinished = FReplay->Finished();
        FReplay->SetPlaying(!FWatcher || FWatcher->Connected(now), now);
        FReplay->Feed(FOut, now);
        if (!wasFinished && FReplay->Finished() && !FOptions.Quiet) {
            std::printf("Replay finished: %lld bytes played.\n", static_cast<long long>(FReplay->Played()));
            std::fflush(stdout);
        }
    }

    bool ReadAndAnswer()
    {
        char buffer[ReadChunk];
        const ssize_t n = ::read(FMaster, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            PrintError(ErrnoText("cannot read from the pseudo-terminal"));
            return false;
        }
        const size_t size = static_cast<size_t>(n);
        if (FReceiver) {
            FReceiver->Feed(buffer, size, FOut);
            return true;
        }
        if (FOptions.Echo)
            FOut.Append(buffer, size);
        AnswerLoneCr(FDetector.Feed(buffer, size, Clock::now()));
        return true;
    }

    void AnswerLoneCr(int count)
    {
        for (int i = 0; i < count; ++i)
            FOut.Append(ReplyByte);
    }

    void AddFloodChunk()
    {
        char chunk[FloodChunk];
        for (char& c : chunk)
            c = static_cast<char>(FRandom() & 0xFF);
        FOut.Append(chunk, sizeof chunk);
    }

    Options FOptions;
    int FMaster;
    Replay* FReplay;
    OpenWatcher* FWatcher;
    LoneCrDetector FDetector;
    Outbox FOut;
    std::unique_ptr<FileReceiverPlay> FReceiver;
    std::minstd_rand FRandom;
};

}  // namespace

int main(int argc, char** argv)
{
    int exitCode = 0;
    const std::optional<Options> options = ParseOptions(argc, argv, exitCode);
    if (!options)
        return exitCode;

    ::signal(SIGPIPE, SIG_IGN);
    std::string error;
    const int signalFd = OpenSignalDescriptor(error);
    if (signalFd < 0) {
        PrintError(error);
        return 1;
    }

    // The replay keeps its place while the device is away; it plays only while the
    // program holds the port open, which it cannot while the device is gone.
    Replay replay;
    const bool replaying = !options->ReplayFile.empty();
    if (replaying && !replay.Open(options->ReplayFile, options->Speed, error)) {
        PrintError(error);
        return 1;
    }

    const QString folder = SerialPorts::DefaultPortsFolder();
    int result = Device::Failure;
    for (bool first = true;; first = false) {
        PseudoTerminal pty;
        if (!pty.Open(error)) {
            PrintError(error);
            return 1;
        }
        // The marker is declared first so that it outlives the link on every way out.
        std::optional<VirtualMarker> marker;
        PortLink link;
        if (!link.Claim(folder, options->Port, error)) {
            PrintError(error);
            return 1;
        }
        marker.emplace(folder, options->Port, pty.SlavePath());
        // The watch begins before the link appears: a reader that opens the port as
        // soon as it sees the link must not be missed, or the replay would never start.
        OpenWatcher watcher;
        if (replaying && !watcher.Watch(pty.SlavePath(), error)) {
            PrintError(error);
            return 1;
        }
        if (!link.Create(pty.SlavePath(), error)) {
            PrintError(error);
            return 1;
        }
        if (!options->Quiet) {
            if (first) {
                std::printf("Virtual device COM%d: %s -> %s (%s%s). Stop with Ctrl+C.\n", options->Port,
                            link.Path().c_str(), pty.SlavePath().c_str(), options->Echo ? "echo" : "no echo",
                            options->Flood ? ", flood" : "");
                if (!options->ReceiveDir.empty())
                    std::printf("Receives files by %s into %s (no echo meanwhile).\n",
                                options->ReceiveYmodem ? "YMODEM" : "XMODEM", options->ReceiveDir.c_str());
                if (replaying)
                    std::printf("Replay of %s: %lld bytes, %s; starts when the port is opened.\n",
                                options->ReplayFile.c_str(), static_cast<long long>(replay.Size()),
                                replay.Timed() ? (std::to_string(replay.BurstCount()) + " bursts at their times").c_str()
                                               : "no index, at full speed");
            } else
                std::printf("Virtual device COM%d is back: %s -> %s.\n", options->Port, link.Path().c_str(),
                            pty.SlavePath().c_str());
            std::fflush(stdout);
        }
        std::optional<Clock::time_point> vanishAt;
        if (options->VanishEveryMs > 0)
            vanishAt = Clock::now() + std::chrono::milliseconds(options->VanishEveryMs);
        result = Device(*options, pty.Master(), replaying ? &replay : nullptr, replaying ? &watcher : nullptr)
                     .Run(signalFd, vanishAt);
        link.Remove();
        marker->Remove();
        if (result != Device::Vanish)
            break;
        if (!options->Quiet) {
            std::printf("Virtual device COM%d vanished (link removed); back in %d ms.\n", options->Port, AwayMs(*options));
            std::fflush(stdout);
        }
        // The pty closes as this iteration ends; the stop signals still end the wait.
        pollfd stop = {signalFd, POLLIN, 0};
        if (::poll(&stop, 1, AwayMs(*options)) > 0) {
            result = Device::StopSignal;
            break;
        }
    }
    if (!options->Quiet) {
        std::printf("Virtual device COM%d stopped; link removed.\n", options->Port);
        std::fflush(stdout);
    }
    ::close(signalFd);
    return result;
}
