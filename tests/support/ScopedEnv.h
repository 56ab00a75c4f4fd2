#pragma once
// One environment variable changed for a scope. The environment is process-wide: use it only
// while no other thread reads or changes the environment.

#include <string>

namespace testsupport {

// Sets the variable (nullptr unsets it) and restores the old value, or its absence, on destruction.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool hadOld_;
};

} // namespace testsupport
