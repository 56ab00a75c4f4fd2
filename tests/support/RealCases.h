#pragma once
// Real-world inputs written by other projects live outside this tree (shared/realcases beside the
// checkout, or wherever RAVLUNE_REALCASES in the environment points). Tests that read them are
// skipped, with a message, on a machine that lacks them.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

inline std::string realCasesDir() {
    if (const char* env = std::getenv("RAVLUNE_REALCASES"); env && *env) return env;
    return RAVLUNE_REALCASES;
}

#define REQUIRE_REALCASES()                                                                        \
    do {                                                                                           \
        if (!std::filesystem::is_directory(realCasesDir()))                                        \
            GTEST_SKIP() << "real-world cases not found at " << realCasesDir();                    \
    } while (0)
