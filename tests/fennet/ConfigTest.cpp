#include <climits>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "fennet/EConfig.h"
#include "fennet/XmlTree.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

using fennet::EConfig;
using fennet::EString;
using testsupport::readFile;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

// The store takes EString paths; the checks look at the files through std::filesystem.
class TempFolder {
public:
    fs::path file(const std::string& name) const { return dir_ / name; }
    EString path(const std::string& name) const { return EString::fromNarrow(file(name).string()); }
    size_t count() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_.path()), {})); }

private:
    testsupport::TempDir dir_;
};

// Records the order in which the store calls its registered objects.
struct Recorder : fennet::EConfigurable {
    Recorder(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    void readConfig(EConfig& config) override {
        log_.push_back("read " + name_);
        seen = config.getInt(u"A/Number"); // calls back into the store under its lock
    }
    void writeConfig(EConfig& config) override {
        log_.push_back("write " + name_);
        config.setString(u"A/Writer", EString::fromUtf8(name_));
    }
    std::vector<std::string>& log_;
    std::string name_;
    int seen = -1;
};

enum class Getter { Int, Bool, Color, PointX, PointY };

struct GetterCase {
    Getter getter;
    int32_t type;
    const char16_t* text;
    long long expected;
};

} // namespace

TEST(ConfigTest, TypedGettersConvertStoredText) {
    const GetterCase cases[] = {
        {Getter::Int, EConfig::Int, u"42", 42},
        {Getter::Int, EConfig::Int, u" \t\n-17xyz", -17},
        {Getter::Int, EConfig::Int, u"+5", 5},
        {Getter::Int, EConfig::Int, u"- 5", 0},
        {Getter::Int, EConfig::Int, u"abc", 0},
        {Getter::Int, EConfig::Int, u"", 0},
        {Getter::Int, EConfig::Int, u"2147483647", INT_MAX},
        {Getter::Int, EConfig::Int, u"99999999999999999999", INT_MAX},
        {Getter::Int, EConfig::Int, u"-2147483648", INT_MIN},
        {Getter::Int, EConfig::Int, u"-99999999999999999999", INT_MIN},
        {Getter::Int, EConfig::String, u"12", 0},
        {Getter::Int, EConfig::Unknown, u"12", 0},
        {Getter::Bool, EConfig::Bool, u"true", 1},
        {Getter::Bool, EConfig::Bool, u" true \r\n", 1},
        {Getter::Bool, EConfig::Bool, u"1", 1},
        {Getter::Bool, EConfig::Bool, u"True", 0},
        {Getter::Bool, EConfig::Bool, u"TRUE", 0},
        {Getter::Bool, EConfig::Bool, u"yes", 0},
        {Getter::Bool, EConfig::Bool, u"false", 0},
        {Getter::Bool, EConfig::String, u"true", 0},
        {Getter::Color, EConfig::Color, u"f6f4d8", 0xd8f4f6},
        {Getter::Color, EConfig::Color, u"#f6f4d8", 0xd8f4f6},
        {Getter::Color, EConfig::Color, u" # F6F4D8 \n", 0xd8f4f6},
        {Getter::Color, EConfig::Color, u"#fff", 0x00f0ff}, // missing digits count as 0
        {Getter::Color, EConfig::Color, u"zz10x0", 0x001000},
        {Getter::Color, EConfig::String, u"f6f4d8", 0},
        {Getter::PointX, EConfig::Point, u"-32000,-32000", -32000},
        {Getter::PointY, EConfig::Point, u"-32000,-32000", -32000},
        {Getter::PointX, EConfig::Point, u"(5)", 0},
        {Getter::PointY, EConfig::Point, u"(5)", 0},
        {Getter::PointX, EConfig::Point, u" ( 10 ,, -2 ) ", 10},
        {Getter::PointY, EConfig::Point, u" ( 10 ,, -2 ) ", -2},
        {Getter::PointX, EConfig::Int, u"(3,4)", 0},
    };
    for (const GetterCase& c : cases) {
        EConfig config;
        config.setValue(u"K/V", c.type, c.text);
        long long got = 0;
        switch (c.getter) {
        case Getter::Int: got = config.getInt(u"K/V"); break;
        case Getter::Bool: got = config.getBool(u"K/V"); break;
        case Getter::Color: got = config.getColor(u"K/V"); break;
        case Getter::PointX: got = config.getPoint(u"K/V").first; break;
        case Getter::PointY: got = config.getPoint(u"K/V").second; break;
        }
        EXPECT_EQ(got, c.expected) << "text '" << EString(c.text).toUtf8() << "' type " << c.type;
    }
    EConfig empty;
    EXPECT_EQ(empty.getInt(u"Missing"), 0);
    EXPECT_EQ(empty.getString(u"Missing"), EString());
    EXPECT_EQ(empty.getPoint(u"Missing"), std::make_pair(0, 0));
}

TEST(ConfigTest, TypedSettersWriteCanonicalText) {
    EConfig config;
    config.setInt(u"a", -3);
    config.setBool(u"b", true);
    config.setBool(u"c", false);
    config.setColor(u"d", 0xd8f4f6);
    config.setPoint(u"e", -1, 2);
    config.setString(u"f", u"x");
    EXPECT_EQ(config.getValue(u"a", EConfig::Int), EString(u"-3"));
    EXPECT_EQ(config.getValue(u"b", EConfig::Bool), EString(u"true"));
    EXPECT_EQ(config.getValue(u"c", EConfig::Bool), EString(u"false"));
    EXPECT_EQ(config.getValue(u"d", EConfig::Color), EString(u"#f6f4d8"));
    EXPECT_EQ(config.getValue(u"e", EConfig::Point), EString(u"(-1,2)"));
    EXPECT_EQ(config.getValue(u"f", EConfig::String), EString(u"x"));
    // A setter replaces the type as well as the text.
    config.setInt(u"f", 9);
    EXPECT_EQ(config.getString(u"f"), EString());
    EXPECT_EQ(config.getInt(u"f"), 9);
}

TEST(ConfigTest, LoadThenSaveWritesTheFixedLayout) {
    TempFolder folder;
    writeFile(folder.file("in.xml"), R"(<?xml version="1.0" encoding="UTF-8"?>
<Ravlune target="Ravlune Radio">
  <General>
    Stray group text
    <Proxy type="string">  host &amp; &lt;port&gt; "q" 'a'  </Proxy>
    <ProxyPort type="uint">8080</ProxyPort>
    <Empty type="string"/>
    <Blank type="string">   </Blank>
    <Lines>
 line1&#13;&#10;line2&#9;tab
</Lines>
    <Odd type="int">7</Odd>
  </General>
  <AutoUpdate><Delay type="int">-5</Delay></AutoUpdate>
  <Session>
    <Position type="point">-32000,-32000</Position>
    <Color type="color">f6f4d8</Color>
  </Session>
  <General><Odd type="float">1.5</Odd></General>
</Ravlune>
)");
    EConfig config;
    config.setBool(u"Sound/Mute", true); // a default the file does not mention
    ASSERT_TRUE(config.load(folder.path("in.xml")));

    EXPECT_EQ(config.rootName(), EString(u"Ravlune"));
    EXPECT_EQ(config.target(), EString(u"Ravlune Radio"));
    EXPECT_EQ(config.version(), EString(u"1.0")); // missing attribute keeps the old value
    EXPECT_EQ(config.getInt(u"General/ProxyPort"), 8080);
    EXPECT_EQ(config.getString(u"General/Proxy"), EString(u"host & <port> \"q\" 'a'"));
    EXPECT_EQ(config.getString(u"General/Lines"), EString(u"line1\r\nline2\ttab"));
    EXPECT_FALSE(config.hasKey(u"General")); // group text is dropped
    EXPECT_EQ(config.getInt(u"General/Odd"), 0);
    EXPECT_EQ(config.getString(u"General/Odd"), EString());
    EXPECT_EQ(config.getValue(u"General/Odd", EConfig::Unknown), EString(u"1.5"));
    EXPECT_EQ(config.getColor(u"Session/Color"), 0xd8f4f6u);
    EXPECT_TRUE(config.getBool(u"Sound/Mute"));

    const std::string expected = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>

<Ravlune target="Ravlune Radio" version="1.0">
   <AutoUpdate>
      <Delay type="int">-5</Delay>
   </AutoUpdate>
   <General>
      <Blank type="string"></Blank>
      <Empty type="string"></Empty>
      <Lines type="string">line1&#13;&#10;line2&#9;tab</Lines>
      <Odd type="string">1.5</Odd>
      <Proxy type="string">host &amp; &lt;port&gt; &quot;q&quot; 'a'</Proxy>
      <ProxyPort type="int">8080</ProxyPort>
   </General>
   <Session>
      <Color type="color">f6f4d8</Color>
      <Position type="point">-32000,-32000</Position>
   </Session>
   <Sound>
      <Mute type="bool">true</Mute>
   </Sound>
</Ravlune>
)";
    ASSERT_TRUE(config.save(folder.path("out.xml"), u"UTF-8", u"1.0"));
    EXPECT_EQ(readFile(folder.file("out.xml")), expected);

    // What was written reads back into the same file.
    EConfig again;
    ASSERT_TRUE(again.load(folder.path("out.xml")));
    ASSERT_TRUE(again.save(folder.path("again.xml")));
    EXPECT_EQ(readFile(folder.file("again.xml")), expected);
}

TEST(ConfigTest, EmptyStoreWritesRootOnTwoLines) {
    TempFolder folder;
    EConfig config;
    ASSERT_TRUE(config.save(folder.path("empty.xml"), u"UTF-8", u"1.0"));
    EXPECT_EQ(readFile(folder.file("empty.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n\n"
              "<Settings target=\"Fennet EConfig\" version=\"1.0\">\n</Settings>\n");
}

TEST(ConfigTest, UnwritableKeysAreSkippedAndTheFileStaysReadable) {
    TempFolder folder;
    EConfig config;
    config.setString(u"General", u"value beside a group");
    config.setString(u"General/Proxy", u"p");
    config.setString(u"Bad Key/X", u"space");
    config.setString(u"A//B", u"empty component");
    config.setString(u"9Lives", u"digit first");
    config.setString(u"Ok/Control", EString(u"a\u0001b\uFFFEc"));
    config.setString(u"Ok/Wide", u"\u00e9t\u00e9 \u266b");
    ASSERT_TRUE(config.save(folder.path("keys.xml")));

    EConfig loaded;
    ASSERT_TRUE(loaded.load(folder.path("keys.xml")));
    EXPECT_EQ(loaded.getString(u"General"), EString(u"value beside a group"));
    EXPECT_EQ(loaded.getString(u"General/Proxy"), EString(u"p"));
    EXPECT_FALSE(loaded.hasKey(u"Bad Key/X"));
    EXPECT_FALSE(loaded.hasKey(u"A//B"));
    EXPECT_FALSE(loaded.hasKey(u"9Lives"));
    EXPECT_EQ(loaded.getString(u"Ok/Control"), EString(u"abc")); // XML cannot hold these characters
    EXPECT_EQ(loaded.getString(u"Ok/Wide"), EString(u"\u00e9t\u00e9 \u266b"));
    // Skipped entries stay in memory.
    EXPECT_EQ(config.getString(u"Bad Key/X"), EString(u"space"));
}

TEST(ConfigTest, AttributesWithSpecialCharactersReadBack) {
    TempFolder folder;
    EConfig config;
    config.setTarget(u"Radio \"R&R\" <1>");
    config.setVersion(u"v1\t2");
    ASSERT_TRUE(config.save(folder.path("attr.xml")));
    EConfig loaded;
    ASSERT_TRUE(loaded.load(folder.path("attr.xml")));
    EXPECT_EQ(loaded.target(), EString(u"Radio \"R&R\" <1>"));
    EXPECT_EQ(loaded.version(), EString(u"v1\t2"));
}

TEST(ConfigTest, AssignCopiesEverythingButRegistrations) {
    std::vector<std::string> log;
    Recorder recorder(log, "r");
    EConfig source, copy;
    source.setInt(u"A/Number", 5);
    source.setRootName(u"Root");
    source.setTarget(u"T");
    source.setVersion(u"V");
    copy.setInt(u"Old/Key", 1);
    copy.registerConfigurable(&recorder);
    copy.assign(source);
    EXPECT_FALSE(copy.hasKey(u"Old/Key"));
    EXPECT_EQ(copy.getInt(u"A/Number"), 5);
    EXPECT_EQ(copy.rootName(), EString(u"Root"));
    EXPECT_EQ(copy.target(), EString(u"T"));
    EXPECT_EQ(copy.version(), EString(u"V"));
    copy.readConfigurables();
    EXPECT_EQ(log, std::vector<std::string>{"read r"});
    // Later changes to the source do not reach the copy.
    source.setInt(u"A/Number", 6);
    EXPECT_EQ(copy.getInt(u"A/Number"), 5);
    copy.unregisterConfigurable(&recorder);
}

TEST(ConfigTest, RegisteredObjectsAreCalledInOrder) {
    TempFolder folder;
    std::vector<std::string> log;
    Recorder a(log, "a"), b(log, "b");
    EConfig config;
    config.setInt(u"A/Number", 3);
    config.registerConfigurable(&a);
    config.registerConfigurable(&b);
    config.registerConfigurable(&a); // duplicates are allowed
    config.readConfigurables();
    EXPECT_EQ(log, (std::vector<std::string>{"read a", "read b", "read a"}));
    EXPECT_EQ(a.seen, 3);

    log.clear();
    config.unregisterConfigurable(&a); // the first occurrence only
    config.unregisterConfigurable(nullptr);
    ASSERT_TRUE(config.save(folder.path("s.xml")));
    EXPECT_EQ(log, (std::vector<std::string>{"write b", "write a"}));
    EXPECT_EQ(config.getString(u"A/Writer"), EString(u"a"));

    log.clear();
    ASSERT_TRUE(config.load(folder.path("s.xml")));
    EXPECT_EQ(log, (std::vector<std::string>{"read b", "read a"}));

    // Writers are asked even when the file cannot be written.
    log.clear();
    EXPECT_FALSE(config.save(folder.path("no-such-folder/s.xml")));
    EXPECT_EQ(log, (std::vector<std::string>{"write b", "write a"}));
    config.unregisterConfigurable(&b);
    config.unregisterConfigurable(&a);
}

TEST(ConfigTest, RefusedFilesChangeNothing) {
    TempFolder folder;
    const std::pair<const char*, std::string> refused[] = {
        {"mismatched tag", "<R><A type=\"int\">1</B></R>"},
        {"cut short", "<R><A type=\"int\">1</A>"},
        {"not XML", "plain text"},
        {"empty", ""},
        {"invalid UTF-8", "<R><A>\xff\xfe</A></R>"},
        {"undefined entity", "<R><A>&nope;</A></R>"},
    };
    for (const auto& [what, document] : refused) {
        std::vector<std::string> log;
        Recorder recorder(log, "r");
        EConfig config;
        config.setInt(u"A", 42);
        config.registerConfigurable(&recorder);
        writeFile(folder.file("bad.xml"), document);
        EXPECT_FALSE(config.load(folder.path("bad.xml"))) << what;
        EXPECT_FALSE(config.loadFromMemory(document)) << what;
        EXPECT_EQ(config.getInt(u"A"), 42) << what;
        EXPECT_FALSE(config.hasKey(u"Other")) << what;
        EXPECT_EQ(config.rootName(), EString(u"Settings")) << what;
        EXPECT_TRUE(log.empty()) << what;
        config.unregisterConfigurable(&recorder);
    }
    EConfig config;
    EXPECT_FALSE(config.load(folder.path("missing.xml")));
    EXPECT_FALSE(config.load(EString::fromNarrow(folder.file("").string()))); // a folder
}

// What lies deeper than 16 levels is left out, with the groups that held nothing else; the rest of
// the file loads.
TEST(ConfigTest, DeeperElementsAreDroppedAndTheRestLoads) {
    auto nested = [](int levels, const std::string& inner) {
        std::string s;
        for (int i = 0; i < levels; ++i) s += "<L" + std::to_string(i) + ">";
        s += inner;
        for (int i = levels - 1; i >= 0; --i) s += "</L" + std::to_string(i) + ">";
        return s;
    };
    EConfig config;
    ASSERT_TRUE(config.loadFromMemory("<R><A type=\"int\">1</A>" + nested(17, "deep") +
                                      nested(15, "<Kept>k</Kept><G><TooDeep>x</TooDeep></G>") + nested(100000, "") +
                                      "<Z type=\"int\">2</Z></R>"));
    EXPECT_EQ(config.getInt(u"A"), 1);
    EXPECT_EQ(config.getInt(u"Z"), 2);
    EString kept;
    for (int i = 0; i < 15; ++i) kept += u"L" + EString::fromInt(i) + u"/";
    EXPECT_EQ(config.getString(kept + u"Kept"), EString(u"k"));
    // Neither the 17-level value nor the groups that held only too-deep elements became values of
    // their own: written back, one L0 group remains, the one that holds Kept.
    std::string written;
    ASSERT_TRUE(config.saveToMemory(written));
    EXPECT_EQ(written.find("deep"), std::string::npos) << written;
    EXPECT_EQ(written.find("<G"), std::string::npos) << written;
    EXPECT_EQ(written.find("<L0>"), written.rfind("<L0>")) << written;
    EXPECT_EQ(written.find("<L15"), std::string::npos) << written;
}

TEST(ConfigTest, SixteenLevelsAreAccepted) {
    std::string document = "<R>";
    EString key;
    for (int i = 0; i < 16; ++i) {
        document += "<L" + std::to_string(i) + ">";
        key += (i ? u"/L" : u"L") + EString::fromInt(i);
    }
    document += "7";
    for (int i = 15; i >= 0; --i) document += "</L" + std::to_string(i) + ">";
    document += "</R>";
    EConfig config;
    ASSERT_TRUE(config.loadFromMemory(document));
    EXPECT_EQ(config.getString(key), EString(u"7"));

    TempFolder folder;
    ASSERT_TRUE(config.save(folder.path("deep.xml")));
    EConfig loaded;
    ASSERT_TRUE(loaded.load(folder.path("deep.xml")));
    EXPECT_EQ(loaded.getString(key), EString(u"7"));
}

TEST(ConfigTest, SaveIsPrivateAndReplacesAtomically) {
    TempFolder folder;
    EConfig config;
    config.setString(u"General/Proxy", u"user:secret@host");
    ASSERT_TRUE(config.save(folder.path("ravlune.xml")));
    struct stat st {};
    ASSERT_EQ(::stat(folder.file("ravlune.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string good = readFile(folder.file("ravlune.xml"));

    // A replacement that cannot be written completely leaves the old file as it was.
    for (int i = 0; i < 200; ++i) config.setString(u"Big/K" + EString::fromInt(i), u"0123456789abcdef");
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 512;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool saved = config.save(folder.path("ravlune.xml"));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(folder.file("ravlune.xml")), good);
    EXPECT_EQ(folder.count(), 1u); // no temporary file left behind

    // A symbolic link keeps pointing at the replaced file.
    fs::create_symlink(folder.file("ravlune.xml"), folder.file("link.xml"));
    config.setString(u"Big/K0", u"through the link");
    ASSERT_TRUE(config.save(folder.path("link.xml")));
    EXPECT_TRUE(fs::is_symlink(folder.file("link.xml")));
    EXPECT_NE(readFile(folder.file("ravlune.xml")).find("through the link"), std::string::npos);

    // A target that is a folder cannot be replaced.
    fs::create_directory(folder.file("dir.xml"));
    EXPECT_FALSE(config.save(folder.path("dir.xml")));
    EXPECT_EQ(folder.count(), 3u);
}

TEST(ConfigTest, TreeWriterCanCloseEmptyElements) {
    fennet::XmlElement root("Ravlune");
    root.setAttribute("version", "Lists");
    fennet::XmlElement& group = root.appendChild("Group");
    group.setAttribute("title", "Rock & \"Roll\"");
    fennet::XmlElement& station = group.appendChild("Station");
    station.setAttribute("title", "A");
    station.setAttribute("url", "http://a/?x=1&y=2");
    station.appendChild("Source").text = "http://a/1";
    root.appendChild("Separator");
    fennet::XmlWriteOptions options;
    options.selfCloseEmpty = true;
    std::string out;
    ASSERT_TRUE(fennet::writeXml(root, options, out));
    EXPECT_EQ(out, R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>

<Ravlune version="Lists">
   <Group title="Rock &amp; &quot;Roll&quot;">
      <Station title="A" url="http://a/?x=1&amp;y=2">
         <Source>http://a/1</Source>
      </Station>
   </Group>
   <Separator/>
</Ravlune>
)");
    fennet::XmlElement back;
    ASSERT_TRUE(fennet::parseXml(out, back));
    EXPECT_EQ(*back.children[0].attribute("title"), "Rock & \"Roll\"");
    EXPECT_EQ(back.children[0].children[0].children[0].text, "http://a/1");

    root.appendChild("bad name");
    EXPECT_FALSE(fennet::writeXml(root, options, out));
    EXPECT_TRUE(out.empty());
}

TEST(ConfigTest, IncrementalParserKeepsWhatWasReadSoFar) {
    fennet::XmlParser parser;
    const std::string head = "<R><A>  one </A><B>two";
    ASSERT_TRUE(parser.feed(head.data(), head.size(), false));
    std::unique_ptr<fennet::XmlElement> root = parser.takeRoot();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->children[0].text, "one");
    EXPECT_EQ(root->children[1].text, "two"); // still open

    fennet::XmlParser broken;
    EXPECT_FALSE(broken.feed("<R></X>", 7, false));
    EXPECT_TRUE(broken.failed());
    EXPECT_NE(broken.errorText().find("line 1"), std::string::npos);
    EXPECT_FALSE(broken.feed("<R/>", 4, true));
}
