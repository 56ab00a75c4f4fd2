#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <sys/stat.h>
#include <zlib.h>

#include "stations/PresetFile.h"
#include "stations/StationList.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

using fennet::EString;

namespace {

const char kGood[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Presets><Group title="Jazz"><Station id="j1" title="Jazz One" url="http://j.test/"><Source>http://j1/</Source></Station></Group></Presets>
)";

std::string gzipped(const std::string& text) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

fennet::EBuffer bufferOf(const std::string& bytes) {
    fennet::EBuffer b;
    b.append(bytes.data(), bytes.size());
    return b;
}

class PresetFileTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::writeFile(path, "old presets"); }
    std::string contents() const { return testsupport::readFile(path); }
    size_t filesInFolder() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path())) ++n;
        return n;
    }

    testsupport::TempDir folder;
    std::string path = folder / "presets.xml.gz";
};

} // namespace

TEST_F(PresetFileTest, CompleteListsReplaceTheFile) {
    EString reason;
    for (const std::string& bytes : {gzipped(kGood), std::string(kGood)}) {
        testsupport::writeFile(path, "old presets");
        ASSERT_TRUE(installPresetFile(bufferOf(bytes), EString::fromUtf8(path), reason)) << reason.toUtf8();
        EXPECT_EQ(contents(), bytes); // stored as received
        StationList list;
        ASSERT_TRUE(list.load(EString::fromUtf8(path)));
        EXPECT_EQ(list.root().children.at(0)->children.at(0)->stationId, u"j1");
        EXPECT_EQ(filesInFolder(), 1u); // no temporary file left
        struct stat st{};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
}

TEST_F(PresetFileTest, IncompleteOrEmptyListsLeaveTheOldFile) {
    const std::string packed = gzipped(kGood);
    const std::string doc(kGood);
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"gzip cut short", packed.substr(0, packed.size() - 9), "cut short"},
        {"gzip cut in its header", packed.substr(0, 5), "cut short"},
        {"XML cut after a complete tag", doc.substr(0, doc.find("</Group>")), "not a complete XML"},
        {"not XML", "<html><body>Service Unavailable", "not a complete XML"},
        {"empty", "", "not a complete XML"},
        {"no stations", "<Presets><Group title=\"x\"/><Separator/></Presets>", "no stations"},
        {"stations without sources", "<Presets><Station title=\"a\"/></Presets>", "no stations"},
        {"gzip of nothing useful", gzipped("<Presets/>"), "no stations"},
    };
    for (const auto& c : cases) {
        EString reason;
        EXPECT_FALSE(installPresetFile(bufferOf(c.bytes), EString::fromUtf8(path), reason)) << c.what;
        EXPECT_NE(reason.toUtf8().find(c.reason), std::string::npos) << c.what << ": " << reason.toUtf8();
        EXPECT_EQ(contents(), "old presets") << c.what;
        EXPECT_EQ(filesInFolder(), 1u) << c.what;
    }
}

TEST_F(PresetFileTest, WritesTreesWithStationIds) {
    StationNode root;
    auto group = std::make_unique<StationNode>();
    group->title = u"Rock & Roll";
    auto station = std::make_unique<StationNode>();
    station->stationId = u"id-1";
    station->title = u"One";
    station->url = u"https://one.test/";
    station->sources = {u"http://one.test/stream"};
    group->children.push_back(std::move(station));
    root.children.push_back(std::move(group));

    EString reason;
    ASSERT_TRUE(writePresetFile(root, EString::fromUtf8(path), reason)) << reason.toUtf8();
    EXPECT_EQ(contents().substr(0, 2), "\x1F\x8B"); // compressed
    StationList list;
    ASSERT_TRUE(list.load(EString::fromUtf8(path)));
    const StationNode& read = *list.root().children.at(0)->children.at(0);
    EXPECT_EQ(list.root().children[0]->title, u"Rock & Roll");
    EXPECT_EQ(read.stationId, u"id-1");
    EXPECT_EQ(read.url, u"https://one.test/");
    EXPECT_EQ(read.sources, std::vector<EString>{u"http://one.test/stream"});

    // A folder that cannot be written keeps its file.
    ::chmod(folder.path().c_str(), 0500);
    if (::access(folder.path().c_str(), W_OK) != 0) {
        EXPECT_FALSE(writePresetFile(root, EString::fromUtf8(path), reason));
        EXPECT_NE(reason.toUtf8().find("cannot write"), std::string::npos);
    }
    ::chmod(folder.path().c_str(), 0700);
}
