#pragma once
// Runs the built rvcon with its keys on a pipe (standard input is not a terminal) or on a pseudo
// terminal, and collects what it prints, so that a test can wait for lines and press keys.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RvconProcess {
public:
    enum class Input { Pipe, Terminal };
    // Extra environment entries ("NAME=value") are added to the test's own environment. With a
    // terminal, rvcon runs in a session of its own with the pseudo terminal as its controlling
    // terminal, standard input and output.
    // `program` is the executable to run: the built rvcon unless another is named.
    RvconProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                 Input input = Input::Pipe, const std::string& program = RAVLUNE_BIN_DIR "/rvcon");
    ~RvconProcess();
    RvconProcess(const RvconProcess&) = delete;
    RvconProcess& operator=(const RvconProcess&) = delete;

    void press(const std::string& keys);
    // Closes standard input: the end of the keys.
    void closeKeys();
    // Waits (up to timeoutMs) for a whole line that matches the regular expression, at or after
    // line `from`; returns its index or -1.
    int waitForLine(const std::string& pattern, size_t from = 0, int timeoutMs = 30000);
    std::vector<std::string> lines() const;
    // Waits for the program to end and for all it printed to be read; its exit code, or -1 after a
    // time-out (it is killed then) or a signal.
    int wait(int timeoutMs = 30000);

    // Terminal input only: whether the terminal is without line editing and echo right now.
    bool terminalIsRaw() const;
    void signal(int sig) const;

private:
    void readOutput();

    int pid_ = -1;
    int keys_ = -1;
    int output_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string partial_;
    std::vector<std::string> lines_;
    bool ended_ = false;
};
