#include "Banner.h"

#include "core/ProgramInfo.h"
#include "fennet/EString.h"

std::string bannerText() {
    return "Ravlune Radio Console " + fennet::EString(core::kProgramVersion).toNarrow() + "\n" +
           "Usage: rvcon [target]\n";
}
