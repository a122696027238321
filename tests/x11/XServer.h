// A private X display for the tests that only a real window system can answer: an
// Xvfb server on a display number it picks itself, with a window manager on it that
// frames windows as a desktop does. Each test process starts its own, so tests never
// share a display, and both processes end with the test process, even when it dies.
#pragma once

#include <string>
#include <sys/types.h>

class TXServer {
public:
    TXServer() = default;
    TXServer(const TXServer&) = delete;
    TXServer& operator=(const TXServer&) = delete;
    ~TXServer();

    // Starts the server, then the window manager, and returns once the manager has
    // taken the display. False, with the reason in Error(), when either cannot start.
    bool Start();

    const std::string& Display() const { return FDisplay; }  // ":n"
    const std::string& Error() const { return FError; }

private:
    bool StartServer();
    bool StartWindowManager();

    pid_t FServer = -1;
    pid_t FWindowManager = -1;
    std::string FDisplay;
    std::string FError;
};
