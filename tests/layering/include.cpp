// Includes the one header its test names; see CMakeLists.txt.
#include RAVLUNE_LAYERING_HEADER
