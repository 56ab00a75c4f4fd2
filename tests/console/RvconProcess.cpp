#include "RvconProcess.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <poll.h>
#include <regex>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

RvconProcess::RvconProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> program = {RAVLUNE_BIN_DIR "/rvcon"};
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
            lines_.push_back(partial_.substr(0, end));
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
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
