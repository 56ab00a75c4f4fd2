#pragma once
// Whole-file reads and writes for tests. Any thread; each call blocks on the file system only.

#include <string>

namespace testsupport {

// The file's bytes; empty when it is missing or cannot be read.
std::string readFile(const std::string& path);
// Replaces the file with the bytes, making missing parent folders; a failure fails the running test.
void writeFile(const std::string& path, const std::string& bytes);
// True when anything (file, folder, device) has that name.
bool fileExists(const std::string& path);

} // namespace testsupport
