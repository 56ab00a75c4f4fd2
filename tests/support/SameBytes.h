#pragma once
// Comparing byte strings that may be megabytes long: a failure names the sizes and the first
// differing offset instead of printing the bytes.

#include <string>

#include <gtest/gtest.h>

namespace testsupport {

::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected);

} // namespace testsupport
