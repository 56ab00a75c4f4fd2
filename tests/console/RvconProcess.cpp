#include "RvconProcess.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

RvconProcess::RvconProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                           Input input, const std::string& executable) {
    int in[2], out[2];
    if (input == Input::Terminal) {
        int terminal = -1;
        if (openpty(&in[1], &terminal, nullptr, nullptr, nullptr) != 0) return;
        fcntl(in[1], F_SETFD, FD_CLOEXEC);
        fcntl(terminal, F_SETFD, FD_CLOEXEC);
        in[0] = terminal;
        out[1] = fcntl(terminal, F_DUPFD_CLOEXEC, 0);
        out[0] = fcntl(in[1], F_DUPFD_CLOEXEC, 0);
    } else if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    std::vector<std::string> program = {executable};
    program.insert(program.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : program) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    for (char** e = environ; *e; ++e) env.emplace_back(*e); // the first entry of a name wins
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        if (input == Input::Terminal) {
            setsid();
            ioctl(in[0], TIOCSCTTY, 0);
        }
        const rlimit noCore{0, 0}; // a test that ends it with SIGQUIT leaves no core file
        setrlimit(RLIMIT_CORE, &noCore);
        dup2(in[0], 0);
        dup2(out[1], 1);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    keys_ = in[1];
    output_ = out[0];
    reader_ = std::thread([this] { readOutput(); });
}

RvconProcess::~RvconProcess() {
    closeKeys();
    if (pid_ > 0) wait(30000);
    if (reader_.joinable()) reader_.join();
    if (output_ >= 0) close(output_);
}

void RvconProcess::press(const std::string& keys) {
    if (keys_ < 0) return;
    [[maybe_unused]] const ssize_t n = write(keys_, keys.data(), keys.size());
}

void RvconProcess::closeKeys() {
    if (keys_ >= 0) close(keys_);
    keys_ = -1;
}

void RvconProcess::readOutput() {
    char buf[4096];
    for (;;) {
        const ssize_t n = read(output_, buf, sizeof buf);
        std::lock_guard lock(mutex_);
        if (n <= 0) {
            if (!partial_.empty()) lines_.push_back(partial_);
            ended_ = true;
            changed_.notify_all();
            return;
        }
        partial_.append(buf, static_cast<size_t>(n));
        for (size_t end; (end = partial_.find('\n')) != std::string::npos; partial_.erase(0, end + 1))
            lines_.push_back(partial_.substr(0, end > 0 && partial_[end - 1] == '\r' ? end - 1 : end));
        changed_.notify_all();
    }
}

int RvconProcess::waitForLine(const std::string& pattern, size_t from, int timeoutMs) {
    const std::regex re(pattern);
    std::unique_lock lock(mutex_);
    int found = -1;
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (size_t i = from; i < lines_.size(); ++i)
            if (std::regex_match(lines_[i], re)) {
                found = static_cast<int>(i);
                return true;
            }
        return ended_;
    });
    return found;
}

std::vector<std::string> RvconProcess::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

int RvconProcess::wait(int timeoutMs) {
    if (pid_ <= 0) return -1;
    int status = 0;
    for (int waited = 0; waitpid(pid_, &status, WNOHANG) != pid_; waited += 20) {
        if (waited >= timeoutMs) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        usleep(20000);
    }
    pid_ = -1;
    // The program has gone, but the reader may not have drained what it printed last.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return ended_; });
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool RvconProcess::terminalIsRaw() const {
    termios t{};
    return tcgetattr(output_, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0;
}

void RvconProcess::signal(int sig) const {
    if (pid_ > 0) kill(pid_, sig);
}
