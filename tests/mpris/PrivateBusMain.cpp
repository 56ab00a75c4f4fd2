// The MPRIS tests' main: the process runs itself again under dbus-run-session, so that every run
// (each test is one) has a private session bus of its own and never reaches the user's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    if (!std::getenv("RAVLUNE_PRIVATE_BUS")) {
        ::setenv("RAVLUNE_PRIVATE_BUS", "1", 1);
        static char runner[] = "dbus-run-session";
        static char separator[] = "--";
        std::vector<char*> arguments = {runner, separator};
        arguments.insert(arguments.end(), argv, argv + argc);
        arguments.push_back(nullptr);
        ::execvp(runner, arguments.data());
        std::perror("dbus-run-session");
        return 127;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
