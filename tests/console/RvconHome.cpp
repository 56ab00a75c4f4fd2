#include "RvconHome.h"

#include <gtest/gtest.h>

#include <fstream>

RvconHome::RvconHome() {
    std::ofstream(path_ / "ravlune.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n\n"
                                            "<Ravlune target=\"Ravlune Radio\" version=\"v0.4.4\">\n"
                                            "   <Recording>\n      <Path type=\"string\">"
                                         << (path_ / "rec").string()
                                         << "</Path>\n"
                                            // Files that hold exactly the stream, without a tag in front.
                                            "      <WriteTags type=\"bool\">false</WriteTags>\n   </Recording>\n</Ravlune>\n";
}

RvconHome::~RvconHome() {
    if (::testing::Test::HasFailure()) dir_.keep();
}

std::vector<std::string> RvconHome::environment() const {
    return {"RAVLUNE_HOME=" + path_.string(), "SDL_AUDIODRIVER=disk",
            "SDL_DISKAUDIOFILE=" + (path_ / "audio.raw").string(), "HOME=" + path_.string()};
}
