#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <zlib.h>

#include "stations/StationList.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

using fennet::EString;

namespace {

namespace fs = std::filesystem;

class StationListTest : public ::testing::Test {
protected:
    EString write(const std::string& name, const std::string& bytes) {
        const std::string path = folder / name;
        testsupport::writeFile(path, bytes);
        return EString::fromUtf8(path);
    }

    static std::string read(const EString& path) { return testsupport::readFile(path.toUtf8()); }

    static std::unique_ptr<StationNode> station(const char16_t* title, const char16_t* url,
                                                std::vector<EString> sources = {}) {
        auto node = std::make_unique<StationNode>();
        node->title = title;
        node->url = url;
        node->sources = std::move(sources);
        return node;
    }

    static std::unique_ptr<StationNode> copyOf(const StationNode& node) {
        auto copy = std::make_unique<StationNode>();
        copy->stationId = node.stationId;
        copy->title = node.title;
        copy->url = node.url;
        copy->sources = node.sources;
        for (const auto& child : node.children) copy->children.push_back(copyOf(*child));
        return copy;
    }

    testsupport::TempDir folder;
    StationList list;
};

const char kPresets[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Presets version="2">
  <Group title="Jazz">
    <Station id="j1" title="Jazz One" url="http://jazz.one/"><Source>http://j1/a</Source></Station>
    <Station title="Jazz Two"><Source>http://j2/a</Source><Source>http://j2/b</Source></Station>
  </Group>
  <Separator/>
  <Group title="Rock">
    <Station title="Rock One"><Source> http://r1/a </Source><Mirror>http://r1/b</Mirror><Source/></Station>
    <Unknown title="skipped"><Source>http://x/</Source></Unknown>
    <Station title="Rock &amp; Roll"><Source>http://r2/a?x=1&amp;y=2</Source></Station>
  </Group>
  <Station title="Top"><Source>http://top/</Source></Station>
</Presets>
)";

} // namespace

TEST_F(StationListTest, LoadsTreeAndNumbersStationsInDocumentOrder) {
    ASSERT_TRUE(list.load(write("presets.xml", kPresets)));
    EXPECT_FALSE(list.isModified());
    const StationNode& root = list.root();
    ASSERT_EQ(root.children.size(), 4u);

    const StationNode& jazz = *root.children[0];
    EXPECT_TRUE(jazz.isGroup());
    EXPECT_EQ(jazz.title, u"Jazz");
    EXPECT_EQ(jazz.number, 0);
    EXPECT_EQ(jazz.children[0]->number, 1);
    EXPECT_EQ(jazz.children[0]->stationId, u"j1");
    EXPECT_EQ(jazz.children[0]->url, u"http://jazz.one/");
    EXPECT_EQ(jazz.children[1]->number, 2);
    EXPECT_EQ(jazz.children[1]->url, EString());
    EXPECT_EQ(jazz.children[1]->sources, (std::vector<EString>{u"http://j2/a", u"http://j2/b"}));

    EXPECT_TRUE(root.children[1]->isSeparator());
    EXPECT_EQ(root.children[1]->number, 0);

    const StationNode& rock = *root.children[2];
    ASSERT_EQ(rock.children.size(), 2u); // the unknown element is skipped
    // Any child with text is a source, trimmed; an empty one is none.
    EXPECT_EQ(rock.children[0]->sources, (std::vector<EString>{u"http://r1/a", u"http://r1/b"}));
    EXPECT_EQ(rock.children[0]->number, 3);
    EXPECT_EQ(rock.children[1]->title, u"Rock & Roll");
    EXPECT_EQ(rock.children[1]->sources[0], u"http://r2/a?x=1&y=2");
    EXPECT_EQ(rock.children[1]->number, 4);
    EXPECT_EQ(root.children[3]->number, 5);
    EXPECT_TRUE(root.children[3]->isStation());
}

TEST_F(StationListTest, Lookups) {
    ASSERT_TRUE(list.load(write("presets.xml", kPresets)));
    ASSERT_NE(list.findByNumber(4), nullptr);
    EXPECT_EQ(list.findByNumber(4)->title, u"Rock & Roll");
    EXPECT_EQ(list.findParent(4), list.findGroup(u"Rock"));
    EXPECT_EQ(list.findParent(5), &list.root());
    EXPECT_EQ(list.findByNumber(0), nullptr); // groups and separators have no number
    EXPECT_EQ(list.findByNumber(6), nullptr);
    EXPECT_EQ(list.findParent(6), nullptr);
    EXPECT_EQ(list.findGroup(u"rock"), nullptr); // exact titles only
    EXPECT_EQ(list.findGroup(u"Jazz One"), nullptr); // stations are not groups

    // Reloading numbers from 1 again.
    ASSERT_TRUE(list.load());
    EXPECT_EQ(list.findByNumber(1)->title, u"Jazz One");
    EXPECT_EQ(list.findByNumber(6), nullptr);
}

TEST_F(StationListTest, MissingFileIsAnEmptyList) {
    EXPECT_TRUE(list.load(EString::fromUtf8(folder / "none.xml")));
    EXPECT_TRUE(list.root().children.empty());
}

TEST_F(StationListTest, SyntaxErrorEmptiesTheList) {
    ASSERT_TRUE(list.load(write("presets.xml", kPresets)));
    EXPECT_FALSE(list.load(write("broken.xml", "<Presets><Station title=\"a\"><Source>x</Station></Presets>")));
    EXPECT_TRUE(list.root().children.empty());
    EXPECT_EQ(list.findByNumber(1), nullptr);
    EXPECT_FALSE(list.load(write("deep.xml", std::string("<P>") + [] {
        std::string s;
        for (int i = 0; i <= StationList::kMaxDepth; ++i) s += "<Group title=\"g\">";
        return s;
    }())));
}

TEST_F(StationListTest, DocumentCutShortKeepsWhatWasRead) {
    std::string text = kPresets;
    text.resize(text.find("<Station title=\"Rock One\">") + 10); // inside a start tag
    ASSERT_TRUE(list.load(write("cut.xml", text)));
    ASSERT_EQ(list.root().children.size(), 3u);
    EXPECT_EQ(list.root().children[2]->title, u"Rock");
    EXPECT_EQ(list.findByNumber(2)->title, u"Jazz Two");
    EXPECT_EQ(list.findByNumber(3), nullptr);
}

TEST_F(StationListTest, LoadsGzipFile) {
    const fs::path path = folder / "presets.xml.gz";
    gzFile gz = gzopen(path.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    ASSERT_EQ(gzwrite(gz, kPresets, sizeof kPresets - 1), static_cast<int>(sizeof kPresets - 1));
    gzclose(gz);
    ASSERT_TRUE(list.load(EString::fromUtf8(path.string())));
    EXPECT_EQ(list.findByNumber(5)->title, u"Top");
}

TEST_F(StationListTest, WritesFavouritesByteForByte) {
    const EString path = EString::fromUtf8(folder / "favorites.xml");
    ASSERT_TRUE(list.load(path));
    auto group = std::make_unique<StationNode>();
    group->title = u"News & \"Talk\"";
    StationNode* news = list.addEntry(std::move(group));
    list.addEntry(station(u"World <24>", u"http://w/?a=1&b=2", {u"http://w/live\tHQ", u"http://w/2"}), news);
    auto separator = std::make_unique<StationNode>();
    separator->title = u"-";
    list.addEntry(std::move(separator));
    auto withId = station(u"Caf\u00e9 'Bl\u00e9'", u"", {});
    withId->stationId = u"p42";
    list.addEntry(std::move(withId));
    EXPECT_TRUE(list.isModified());
    // Numbers go to every added entry, groups and separators too.
    EXPECT_EQ(list.findByNumber(1), news);
    EXPECT_EQ(list.findByNumber(2)->title, u"World <24>");

    ASSERT_TRUE(list.save());
    EXPECT_FALSE(list.isModified());
    EXPECT_EQ(read(path), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "\n"
                          "<Ravlune version=\"Ravlune Radio Favorites\">\n"
                          "   <Group title=\"News &amp; &quot;Talk&quot;\">\n"
                          "      <Station title=\"World &lt;24&gt;\" url=\"http://w/?a=1&amp;b=2\">\n"
                          "         <Source>http://w/live&#9;HQ</Source>\n"
                          "         <Source>http://w/2</Source>\n"
                          "      </Station>\n"
                          "   </Group>\n"
                          "   <Separator/>\n"
                          "   <Station title=\"Caf\xc3\xa9 'Bl\xc3\xa9'\" url=\"\"/>\n"
                          "</Ravlune>\n");
}

TEST_F(StationListTest, FavouritesRoundTrip) {
    const EString path = write("favorites.xml", "");
    ASSERT_TRUE(list.load(path));
    ASSERT_TRUE(list.save());
    EXPECT_EQ(read(path), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n\n"
                          "<Ravlune version=\"Ravlune Radio Favorites\">\n</Ravlune>\n");

    StationList presets;
    ASSERT_TRUE(presets.load(write("presets.xml", kPresets)));
    for (const auto& child : presets.root().children) list.addEntry(copyOf(*child));
    ASSERT_TRUE(list.save());

    StationList back;
    ASSERT_TRUE(back.load(path));
    const StationNode& root = back.root();
    ASSERT_EQ(root.children.size(), 4u);
    EXPECT_TRUE(root.children[1]->isSeparator());
    EXPECT_EQ(root.children[2]->children[1]->title, u"Rock & Roll");
    EXPECT_EQ(root.children[2]->children[1]->sources[0], u"http://r2/a?x=1&y=2");
    EXPECT_EQ(root.children[0]->children[0]->stationId, EString()); // ids are not written
    EXPECT_EQ(root.children[0]->children[0]->url, u"http://jazz.one/");
    EXPECT_EQ(root.children[0]->children[1]->sources, (std::vector<EString>{u"http://j2/a", u"http://j2/b"}));
    EXPECT_EQ(back.findByNumber(5)->title, u"Top");
}

TEST_F(StationListTest, FailedSaveKeepsTheModifiedFlag) {
    ASSERT_TRUE(list.load(EString::fromUtf8(folder / "no-such-folder/favorites.xml")));
    list.addEntry(station(u"A", u"http://a/"));
    EXPECT_FALSE(list.save());
    EXPECT_TRUE(list.isModified());
    EXPECT_EQ(list.root().children.size(), 1u);
}
