#include "XServer.h"

#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// A loaded machine running the whole suite in parallel can be slow to start a server.
constexpr auto StartDeadline = std::chrono::seconds(20);

// Forks and execs `argv`, the child ending with this process. `keepFd` stays open in
// the child (the display-number pipe), every other descriptor is closed there.
pid_t Spawn(const std::vector<std::string>& args, int keepFd, const std::string& display)
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(127);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);  // servers chatter; a failed start is reported by the caller
    const int maxFd = int(sysconf(_SC_OPEN_MAX));
    for (int fd = STDERR_FILENO + 1; fd < maxFd; ++fd)
        if (fd != keepFd)
            close(fd);
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void End(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

bool Exited(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// The window manager has taken the display once the root window names its check window.
bool WindowManagerRunning(const std::string& display)
{
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    bool running = false;
    if (!xcb_connection_has_error(c)) {
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            xcb_get_property_reply_t* prop = xcb_get_property_reply(
                c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            running = prop && xcb_get_property_value_length(prop) == 4;
            free(prop);
        }
        free(atom);
    }
    xcb_disconnect(c);
    return running;
}

}  // namespace

TXServer::~TXServer()
{
    End(FWindowManager);
    End(FServer);
}

bool TXServer::Start()
{
    return StartServer() && StartWindowManager();
}

// Xvfb writes the display number it chose to the descriptor named by -displayfd once
// it accepts connections.
bool TXServer::StartServer()
{
    int fds[2];
    if (pipe(fds) != 0) {
        FError = "pipe failed";
        return false;
    }
    FServer = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                    fds[1], {});
    close(fds[1]);
    std::string number;
    const auto deadline = Clock::now() + StartDeadline;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0 || poll(&p, 1, left) <= 0)
            break;
        char buffer[16];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, size_t(n));
        if (number.find('\n') != std::string::npos)
            break;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    if (number.empty()) {
        FError = "Xvfb did not start (is the package xvfb installed? scripts/install-deps.sh installs it)";
        return false;
    }
    FDisplay = ":" + number;
    return true;
}

// The server names its display a moment before every client can connect, and a
// window manager that cannot connect ends at once: it is started again until it has
// taken the display or the deadline passes.
bool TXServer::StartWindowManager()
{
    const auto deadline = Clock::now() + StartDeadline;
    while (Clock::now() < deadline) {
        if (FWindowManager < 0)
            FWindowManager = Spawn({"openbox", "--sm-disable"}, -1, FDisplay);
        if (WindowManagerRunning(FDisplay))
            return true;
        if (Exited(FWindowManager))
            FWindowManager = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FError = "the window manager did not start (is the package openbox installed? scripts/install-deps.sh installs it)";
    return false;
}
