#include "TerminalKeys.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Shared with the signal handlers, which may run on any thread of the process.
termios g_saved{};
std::atomic<bool> g_rawMode{false};
int g_wakePipe[2] = {-1, -1};
volatile sig_atomic_t g_quit = 0;

void restoreTerminal() {
    if (g_rawMode.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
}

void onQuitSignal(int) {
    const int saved = errno;
    restoreTerminal(); // tcsetattr is async-signal-safe
    g_quit = 1;
    if (g_wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(g_wakePipe[1], &byte, 1);
    }
    errno = saved;
}

// Ctrl-\ and an abort still end the process as they would (core dump and all), but not with the
// terminal left without echo. The handler runs once (SA_RESETHAND) and raises the signal again.
void onFatalSignal(int sig) {
    restoreTerminal();
    raise(sig);
}

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kFatalSignals[] = {SIGQUIT, SIGABRT};

template <size_t N>
void setHandlers(const int (&signals)[N], void (*handler)(int), int flags) {
    struct sigaction action{};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    for (int sig : signals) sigaction(sig, &action, nullptr);
}

} // namespace

TerminalKeys::TerminalKeys() {
    if (pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wakePipe[0] = g_wakePipe[1] = -1;
    setHandlers(kQuitSignals, onQuitSignal, SA_RESETHAND);
    setHandlers(kFatalSignals, onFatalSignal, SA_RESETHAND);

    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_saved) == 0) {
        termios raw = g_saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO); // ISIG stays: Ctrl-C is a quit signal
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        static const bool registered = std::atexit(restoreTerminal) == 0;
        (void)registered;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) g_rawMode = true;
    }
}

TerminalKeys::~TerminalKeys() {
    restoreTerminal();
    setHandlers(kQuitSignals, SIG_DFL, 0);
    setHandlers(kFatalSignals, SIG_DFL, 0);
    for (int& fd : g_wakePipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

int TerminalKeys::readKey() {
    for (;;) {
        if (g_quit) return -1;
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}};
        const int ready = poll(fds, g_wakePipe[0] >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (fds[1].revents != 0) return -1;
        if (fds[0].revents == 0) continue;
        unsigned char byte = 0;
        const ssize_t n = read(STDIN_FILENO, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return -1; // end of input
    }
}
