#include <clocale>
#include <cstdio>

#include "Banner.h"
#include "core/RavluneCore.h"

int main(int argc, char** argv) {
    // Only the character set follows the user's locale: numbers keep their "." everywhere.
    std::setlocale(LC_CTYPE, "");
    // Creating the core loads the settings and the language; its destruction at exit writes
    // ravlune.xml (created with the defaults on a first run).
    RavluneCore::instance();
    std::fputs(bannerText().c_str(), stdout);
    std::fflush(stdout);
    if (argc > 1) std::fprintf(stderr, "rvcon: playing '%s' is not available in this build\n", argv[1]);
    return 0;
}
