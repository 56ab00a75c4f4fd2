#pragma once
#include <string>

// The two lines rvcon starts with (and all it prints without a target), each ending in "\n", in
// the locale's narrow character set.
std::string bannerText();
