// How the stream's headers and tags become station and track information.

#include <gtest/gtest.h>

#include "support/RealCases.h"

#include <fstream>
#include <map>
#include <optional>

#include "ScriptedStreamSource.h"
#include "meta/MetaManager.h"
#include "player/audio/StreamTagReader.h"

using namespace Player;

namespace {

struct Reading {
    MetaManager meta;
    std::shared_ptr<audiotest::Script> script = std::make_shared<audiotest::Script>();
    std::unique_ptr<audiotest::ScriptedStreamSource> source;
    StreamTagReader reader;
    void read() { reader.read(*source, meta); }
};

std::unique_ptr<Reading> readingOf(CodecKind codec, std::map<TagKind, std::vector<std::string>> tags, int32_t bitrate = 0) {
    auto r = std::make_unique<Reading>();
    r->meta.setBitrate(bitrate);
    r->script->format.codec = codec;
    r->script->tags = std::move(tags);
    r->source = std::make_unique<audiotest::ScriptedStreamSource>(r->script);
    r->read();
    return r;
}

TEST(ShoutcastTitle, RulesOfTheBlock) {
    const std::string longest(255, 'x');
    struct Case {
        std::string block;
        std::optional<std::string> title;
    } cases[] = {
        {"StreamTitle='';", std::nullopt},
        {"StreamTitle='" + longest + "';", longest},
        {"StreamTitle='" + longest + "y';", std::nullopt},
        {"StreamTitle='A - B';StreamUrl='';", "A - B"},
        {"StreamUrl='http://x/';StreamTitle='After Url';", "After Url"},
        {"StreamTitle='no end", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        auto title = shoutcastTitle(c.block);
        ASSERT_EQ(title.has_value(), c.title.has_value()) << c.block;
        if (title) {
            EXPECT_EQ(title->toUtf8(), *c.title);
        }
    }
}

// Payloads other projects test with (realcases/icy/metadata-strings.tsv) and the title we show.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) { out += text[i]; continue; }
        char c = text[++i];
        if (c == '0') out += '\0';
        else if (c == 'r') out += '\r';
        else if (c == 'n') out += '\n';
        else if (c == 'x' && i + 2 < text.size() + 1) { out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)); i += 2; }
        else { out += '\\'; out += c; }
    }
    return out;
}

TEST(ShoutcastTitle, RealWorldPayloads) {
    const std::map<std::string, std::optional<std::string>> expected = {
        {"mpd-01", std::nullopt}, {"mpd-02", "foo bar"}, {"mpd-03", "foo bar"}, {"mpd-04", "foo\"bar"},
        {"mpd-05", "foo=bar"}, {"mpd-06", "foo"}, {"mpd-07", "foo"}, {"mpd-08", "foo"}, {"mpd-09", "foo"},
        {"mpd-10", "foo;bar"}, {"mpd-11", "foo'bar"}, {"mpd-12", "fo'o'b'ar"},
        {"exo-01", "test title"}, {"exo-02", "test title"}, {"exo-03", "test title"}, {"exo-04", std::nullopt},
        {"exo-05", "test; title"}, {"exo-06", "test' title"}, {"exo-07", "test\r\ntitle"}, {"exo-08", "t\xc3\xa9st"},
        {"exo-09", std::nullopt}, {"exo-10", std::nullopt},
        {"icyjs-01", "The Stream Title"}, {"icyjs-02", "The Stream Title"}, {"icyjs-03", "The Stream Title"},
        {"icyjs-04", "The Stream Title"}, {"icyjs-05", std::nullopt}, {"icyjs-06", std::nullopt},
        {"icyjs-07", std::nullopt}, {"icyjs-08", "The Stream Title"}, {"icyjs-09", "The Stream Title"},
        {"icyjs-10", "Nils Landgren & Jan Lundgren\xc3\x82\xc2\xa0 - Why Did You Let Me Go"},
        {"icyjs-11", "The Stream Title's"}, {"icyjs-12", "The Stream = Titles"}, {"icyjs-13", "The Stream;Titles"},
        {"icyjs-14", std::nullopt}, {"icyjs-15", std::nullopt}, {"icyjs-16", "The Stream Title"},
        {"nodeicy-01", "Any Colour You Like - Any Colour You Like"}, {"nodeicy-02", "Echoes  Part I - Echoes  Part I"},
        {"nodeicy-03", "Grateful Dead - 1992-05-24  So Many Roads"}, {"nodeicy-04", "\xe2\x82\xac"},
        {"nodeicy-05", "Taio Cruz - text=\"Dynamite\" song_spot=\"M\" MediaBaseId=\"1734278\" itunesTrackId=\"0\" "
                       "amgTrackId=\"-1\" amgArtistId=\"0\" TAID=\"43011\" TPID=\"7610716\" cartcutId=\"0708213001\""},
        {"mpv-2754", "Adventure Of A Lifetime - COLDPLAY'\xc2\xb2T"},
    };
    REQUIRE_REALCASES();
    std::ifstream in(realCasesDir() + "/icy/metadata-strings.tsv");
    ASSERT_TRUE(in) << "realcases missing";
    std::string line;
    size_t checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t'), tab2 = line.find('\t', tab + 1);
        std::string id = line.substr(0, tab);
        std::string payload = unescape(line.substr(tab + 1, tab2 - tab - 1));
        payload = payload.substr(0, payload.find('\0')); // the block arrives as a NUL-terminated string
        auto want = expected.find(id);
        if (want == expected.end()) continue;
        auto title = shoutcastTitle(payload);
        ASSERT_EQ(title.has_value(), want->second.has_value()) << id;
        if (title) {
            EXPECT_EQ(title->toUtf8(), *want->second) << id;
        }
        ++checked;
    }
    EXPECT_EQ(checked, expected.size());
}

TEST(StreamText, Utf8KeptOtherwiseWindows1252) {
    EXPECT_EQ(decodeStreamText("Gr\xc3\xbc\xc3\x9f").toUtf8(), "Gr\xc3\xbc\xc3\x9f");
    // mpg123's own test string: bullet, u umlaut, sharp s, euro, ellipsis in CP1252.
    const std::string converted = decodeStreamText("\x95 Gr\xfc\xdf" "e kosten 0,55 \x80\x85").toUtf8();
    EXPECT_EQ(converted, "\xe2\x80\xa2 Gr\xc3\xbc\xc3\x9f" "e kosten 0,55 \xe2\x82\xac\xe2\x80\xa6");
    EXPECT_EQ(decodeStreamText(converted).toUtf8(), converted) << "a second pass changes nothing";
    EXPECT_EQ(decodeStreamText("\xed\xa0\x80").toUtf8(), "\xc3\xad\xc2\xa0\xe2\x82\xac") << "an encoded surrogate is not UTF-8";
}

TEST(StreamText, TitleCharsetReplacesWindows1252ForTextThatIsNotUtf8) {
    const struct {
        const char* bytes;
        const char* charset;
        const char* utf8;
    } cases[] = {
        {"\xCF\xF0\xE8\xE2\xE5\xF2", "CP1251", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"}, // Привет
        {"\xCF\xF0\xE8\xE2\xE5\xF2", "", "\xC3\x8F\xC3\xB0\xC3\xA8\xC3\xA2\xC3\xA5\xC3\xB2"},     // the default
        {"\xCF\xF0\xE8\xE2\xE5\xF2", "auto", "\xC3\x8F\xC3\xB0\xC3\xA8\xC3\xA2\xC3\xA5\xC3\xB2"},
        {"\xCF\xF0\xE8\xE2\xE5\xF2", "NO-SUCH-CHARSET", "\xC3\x8F\xC3\xB0\xC3\xA8\xC3\xA2\xC3\xA5\xC3\xB2"},
        {"\xB1\xE6", "ISO-8859-2", "\xC4\x85\xC4\x87"},                         // ąć
        {"\x93\xFA\x96\x7B", "Shift_JIS", "\xE6\x97\xA5\xE6\x9C\xAC"},          // 日本
        {"Caf\xC3\xA9", "CP1251", "Caf\xC3\xA9"},                                 // UTF-8 stays UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(decodeStreamText(c.bytes, c.charset).toUtf8(), c.utf8) << c.charset;
}

TEST(TagReader, TitleCharsetAppliesToTitlesAndNames) {
    Reading r;
    r.script->format.codec = CodecKind::Mp3;
    r.script->tags = {{TagKind::HttpHeaders, {"icy-name: \xD0\xE0\xE4\xE8\xEE"}},
                      {TagKind::ShoutcastMeta, {"StreamTitle='\xCF\xF0\xE8\xE2\xE5\xF2';"}}};
    r.source = std::make_unique<audiotest::ScriptedStreamSource>(r.script);
    StreamTagReader cyrillic("CP1251");
    cyrillic.read(*r.source, r.meta);
    EXPECT_EQ(r.meta.stationTitle().toUtf8(), "\xD0\xA0\xD0\xB0\xD0\xB4\xD0\xB8\xD0\xBE"); // Радио
    EXPECT_EQ(r.meta.trackTitle().toUtf8(), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
}

TEST(TagReader, HeadersGiveStationOnce) {
    auto r = readingOf(CodecKind::Mp3, {{TagKind::IcyHeaders, {"icy-name: Radio \xe9t\xe9 ", "icy-url:  www.radio.test\r"}},
                                        {TagKind::HttpHeaders, {"icy-name:Wrong"}}});
    EXPECT_EQ(r->meta.stationTitle().toUtf8(), "Radio \xc3\xa9t\xc3\xa9");
    EXPECT_EQ(r->meta.stationUrl().toUtf8(), "www.radio.test");

    r->meta.setStationTitle(u"Changed");
    r->read();
    EXPECT_EQ(r->meta.stationTitle(), fennet::EString(u"Changed")) << "headers are read once per stream";

    auto http = readingOf(CodecKind::Mp3, {{TagKind::HttpHeaders, {"Content-Type: audio/mpeg", "icy-name: Http Name", "icy-url: ftp://no"}}});
    EXPECT_EQ(http->meta.stationTitle(), fennet::EString(u"Http Name"));
    EXPECT_TRUE(http->meta.stationUrl().isEmpty());
}

TEST(TagReader, StreamTypesAndTheirTags) {
    auto mp3 = readingOf(CodecKind::Mp3, {{TagKind::ShoutcastMeta, {"StreamTitle='Artist - Song';"}}});
    EXPECT_EQ(mp3->meta.streamType(), 1);
    EXPECT_EQ(mp3->meta.trackTitle(), fennet::EString(u"Artist - Song"));

    auto aac = readingOf(CodecKind::Aac, {{TagKind::ShoutcastMeta, {"StreamTitle='Station Title';"}}});
    EXPECT_EQ(aac->meta.streamType(), 4);
    EXPECT_EQ(aac->meta.trackTitle(), fennet::EString(u"Station Title"));

    // Codec tags of these types name no track.
    auto mp4 = readingOf(CodecKind::Mp4, {{TagKind::Mp4Tags, {"title=Never"}}});
    EXPECT_EQ(mp4->meta.streamType(), 5);
    EXPECT_TRUE(mp4->meta.trackTitle().isEmpty());

    auto other = readingOf(CodecKind::Other, {{TagKind::OggComments, {"TITLE=Never"}}});
    EXPECT_EQ(other->meta.streamType(), 0);
    EXPECT_TRUE(other->meta.trackTitle().isEmpty());
}

TEST(TagReader, IcyTitlesAreTheStationsWhateverTheCodec) {
    const struct {
        CodecKind codec;
        int32_t type;
    } cases[] = {{CodecKind::Aac, 4}, {CodecKind::Mp4, 5}, {CodecKind::Other, 0}, {CodecKind::Ogg, 0},
                 {CodecKind::OggVorbis, 2}, {CodecKind::Wma, 3}};
    for (const auto& c : cases) {
        auto r = readingOf(c.codec, {{TagKind::ShoutcastMeta, {"StreamTitle='Artist - Song';"}}});
        EXPECT_EQ(r->meta.streamType(), c.type);
        EXPECT_EQ(r->meta.trackTitle(), fennet::EString(u"Artist - Song")) << c.type;
    }
    // An Ogg stream whose comments name the track keeps that title.
    auto both = readingOf(CodecKind::Ogg, {{TagKind::ShoutcastMeta, {"StreamTitle='Icy';"}}, {TagKind::OggComments, {"TITLE=Own"}}});
    EXPECT_EQ(both->meta.trackTitle(), fennet::EString(u"Own"));
}

TEST(TagReader, OggComments) {
    struct Case {
        std::vector<std::string> comments;
        std::string title;
    } cases[] = {
        {{"ARTIST=Foo", "Title=Bar"}, "Foo - Bar"},
        {{"TITLE=Bar"}, "Bar"},
        {{"artist=Only Artist"}, "Only Artist"},
        {{"TITLE=Caf\xc3\xa9", "ENCODER=x"}, "Caf\xc3\xa9"},
        {{"ALBUM=Nothing"}, ""},
    };
    for (const Case& c : cases) {
        for (CodecKind codec : {CodecKind::OggVorbis, CodecKind::Ogg}) {
            auto r = readingOf(codec, {{TagKind::OggComments, c.comments}});
            EXPECT_EQ(r->meta.streamType(), codec == CodecKind::Ogg ? 0 : 2);
            EXPECT_EQ(r->meta.trackTitle().toUtf8(), c.title);
        }
    }
}

TEST(TagReader, WmaTagsGiveStationAndBitrate) {
    auto r = readingOf(CodecKind::Wma, {{TagKind::WmaTags, {"Title=Show", "Author=Host", "Bitrate=131072"}}});
    EXPECT_EQ(r->meta.streamType(), 3);
    EXPECT_EQ(r->meta.stationTitle(), fennet::EString(u"Host - Show"));
    EXPECT_EQ(r->meta.bitrate(), 128);
    EXPECT_TRUE(r->meta.trackTitle().isEmpty());

    auto known = readingOf(CodecKind::Wma, {{TagKind::WmaTags, {"Bitrate=131072", "Title=Show"}}}, 64);
    EXPECT_EQ(known->meta.bitrate(), 64) << "only while the bit rate is unknown";
    EXPECT_EQ(known->meta.stationTitle(), fennet::EString(u"Show"));
}

} // namespace
