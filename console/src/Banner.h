#pragma once
#include <array>
#include <string>

// The two lines rvcon starts with (and all it prints without a target), each ending in "\n", in
// the locale's narrow character set.
std::string bannerText();

// The key help, one entry a line without line ends: printed when a station starts and by --help.
inline constexpr std::array<const char*, 7> kKeyHelpLines = {
    " p   : connect / reconnect", " s   : stop / abort", " r   : toggle recording", " c   : toggle compressor",
    " m   : toggle mute",         " +/- : volume",       " q   : quit"};
