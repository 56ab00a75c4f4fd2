#pragma once
// A program folder for rvcon runs: ravlune.xml naming rec/ inside it as the recording folder (files
// without tags, so they are the stream's bytes), SDL's
// disk driver writing into it, and the folder kept for a look when the test has failed.

#include <filesystem>
#include <string>
#include <vector>

#include "support/TempFolder.h"

class RvconHome {
public:
    RvconHome();
    ~RvconHome();
    RvconHome(const RvconHome&) = delete;
    RvconHome& operator=(const RvconHome&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The environment entries for RvconProcess.
    std::vector<std::string> environment() const;

private:
    testsupport::TempDir dir_;
    const std::filesystem::path path_{dir_.path()};
};
