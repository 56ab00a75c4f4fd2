#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "PlaylistTestSupport.h"
#include "player/PlaylistParser.h"

using fennet::EString;

namespace {

struct ParseCase {
    const char* name;
    const char16_t* text;
    std::vector<const char*> urls;
};

void expectParses(const PlaylistParserInterface& parser, const ParseCase& c) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8List(parser.parse(c.text)), strings(c.urls));
}

} // namespace

TEST(ASXParserTest, RecognisesAsxInAnyCase) {
    ASXParser asx;
    EXPECT_TRUE(asx.canParse(u"<asx version=\"3.0\">"));
    EXPECT_TRUE(asx.canParse(u"  <AsX>"));
    EXPECT_FALSE(asx.canParse(u"[playlist]\nFile1=http://a/\n"));
    EXPECT_FALSE(asx.canParse(u"asx without its bracket"));
}

TEST(ASXParserTest, TakesEveryRefHref) {
    const ParseCase cases[] = {
        {"two refs in order",
         u"<asx version=\"3.0\"><entry><ref href=\"http://a/1\"/></entry>\n"
         u"<entry><ref href=\"http://b/2\" /></entry></asx>",
         {"http://a/1", "http://b/2"}},
        {"capitals inside an entry", u"<ASX><ENTRY><REF HREF=\"mms://m/x\"/></ENTRY></ASX>", {"mms://m/x"}},
        {"spaces around the equals sign", u"<asx><Ref href = \"http://s/p\" /></asx>", {"http://s/p"}},
        {"unquoted value", u"<asx><ref href=http://u/v></ref></asx>", {"http://u/v"}},
        {"separators inside quotes stay", u"<asx><ref href=\"http://q/a b<c>\"/></asx>", {"http://q/a b<c>"}},
        {"line break before the closing quote", u"<asx><ref href=\"http://t/x\r\n\"/></asx>", {"http://t/x"}},
        {"start tags without a slash, back to back",
         u"<asx><entry><ref href=\"http://a/1\"><ref href=\"http://b/2\"></entry></asx>",
         {"http://a/1", "http://b/2"}},
        {"entryref is not a ref", u"<asx><entryref href=\"http://n/list.asx\"/></asx>", {}},
        {"other elements with href", u"<asx><moreinfo href=\"http://w/\"/><logurl href=\"http://l/\"/></asx>", {}},
        {"ref without href", u"<asx><entry><Ref /></entry></asx>", {}},
        {"quote left open at the end", u"<asx><ref href=\"http://cut", {}},
        {"href whose value is missing at the end", u"<asx><ref href", {}},
        {"duplicates kept", u"<asx><ref href=\"http://d/\"/><ref href=\"http://d/\"/></asx>",
         {"http://d/", "http://d/"}},
        {"entities decoded", u"<asx><ref href=\"http://e/s?a=1&amp;b=2&#38;c=&#x33;&lt;&gt;&quot;&apos;\"/></asx>",
         {"http://e/s?a=1&b=2&c=3<>\"'"}},
        {"bare ampersand and unknown entities kept",
         u"<asx><ref href=\"mms://e/x?user=h&pass=p&nbsp;&#xZZ;&#0;&amp\"/></asx>",
         {"mms://e/x?user=h&pass=p&nbsp;&#xZZ;&#0;&amp"}},
        {"character reference beyond ASCII", u"<asx><ref href=\"http://e/&#x266B;&#233;\"/></asx>", {"http://e/\u266B\u00E9"}},
    };
    ASXParser asx;
    for (const ParseCase& c : cases) expectParses(asx, c);
}

TEST(XSPFParserTest, RecognisesXspf) {
    XSPFParser xspf;
    EXPECT_TRUE(xspf.canParse(u"<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList/></playlist>"));
    EXPECT_FALSE(xspf.canParse(u"<asx><ref href=\"http://a/\"/></asx>"));
    EXPECT_FALSE(xspf.canParse(u"<playlist>no track list</playlist>"));
}

TEST(XSPFParserTest, TakesEveryTrackLocation) {
    const ParseCase cases[] = {
        {"tracks in order, other fields ignored",
         u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">"
         u"<title>T</title><trackList><track><title>A</title><location>http://a/1.mp3</location>"
         u"<image>http://a/cover.jpg</image></track>\n<track><location> http://b/2.ogg </location></track>"
         u"</trackList></playlist>",
         {"http://a/1.mp3", "http://b/2.ogg"}},
        {"entities and CDATA decoded by the XML reader",
         u"<playlist><trackList><track><location>http://e/s?a=1&amp;b=2</location></track>"
         u"<track><location><![CDATA[http://e/t?x=<y>]]></location></track></trackList></playlist>",
         {"http://e/s?a=1&b=2", "http://e/t?x=<y>"}},
        {"alternative locations of a track, all kept",
         u"<playlist><trackList><track><location>http://m/main</location><location>http://m/backup</location>"
         u"</track></trackList></playlist>",
         {"http://m/main", "http://m/backup"}},
        {"declaration naming another encoding (the text is decoded already)",
         u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><playlist><trackList><track>"
         u"<location>http://e/caf\u00e9</location></track></trackList></playlist>",
         {"http://e/caf\u00e9"}},
        {"namespace prefixes", u"<x:playlist xmlns:x=\"http://xspf.org/ns/0/\"><x:trackList><x:track>"
                               u"<x:location>http://p/</x:location></x:track></x:trackList></x:playlist>",
         {"http://p/"}},
        {"locations outside the track list are none", u"<playlist><location>http://no/</location><trackList>"
                                                      u"<track><info>http://no/info</info></track></trackList></playlist>",
         {}},
        {"not well-formed: the plain-text rule", u"<playlist><trackList><track><location>http://b/r?a&b</location>"
                                                 u"</track></trackList></playlist>",
         {"http://b/r?a&b"}},
    };
    XSPFParser xspf;
    for (const ParseCase& c : cases) expectParses(xspf, c);
}

TEST(M3UParserTest, RecognisesNumberedFileLinesInAnyCase) {
    M3UParser pls;
    EXPECT_TRUE(pls.canParse(u"[playlist]\nFile1=http://a/\n"));
    EXPECT_TRUE(pls.canParse(u"[Playlist]\nfile1=http://a/\n"));
    EXPECT_FALSE(pls.canParse(u"[playlist]\nFile2=http://a/\n"));
    EXPECT_FALSE(pls.canParse(u"#EXTM3U\nhttp://a/\n"));
}

TEST(M3UParserTest, TakesTheValuesOfFileEntries) {
    const ParseCase cases[] = {
        {"section, count, files and a title",
         u"[playlist]\r\nNumberOfEntries=2\r\nFile1=http://one:8000/\r\nTitle1=(#1) Jazz\r\nLength1=-1\r\n"
         u"File2=http://two:8000/stream\r\nVersion=2\r\n",
         {"http://one:8000/", "http://two:8000/stream"}},
        {"any capitals", u"[playlist]\nfile1=http://a/\nFILE2=http://b/\n", {"http://a/", "http://b/"}},
        {"value cut at the first space", u"[playlist]\nFile1=/music/my song.mp3\n", {"/music/my"}},
        {"title word beginning with File", u"[playlist]\nFile1=http://a/\nTitle1=Jazz Files live\n",
         {"http://a/", "Files"}},
        {"only the first equals sign splits", u"File1=http://a/?x=1&y=2\n", {"http://a/?x=1&y=2"}},
        {"a File token without equals sign", u"File1=http://a/\nFILES\n", {"http://a/", "FILES"}},
        {"an empty value names nothing", u"File1=\nFile2=http://b/\n", {"http://b/"}},
        {"quoted values", u"File1=\"http://q/\"\n", {}},
    };
    M3UParser pls;
    for (const ParseCase& c : cases) expectParses(pls, c);
}

TEST(RawFileParserTest, RefusesHtmlPagesOnly) {
    RawFileParser raw;
    EXPECT_TRUE(raw.canParse(u""));
    EXPECT_TRUE(raw.canParse(u"#EXTM3U\nhttp://a/\n"));
    EXPECT_TRUE(raw.canParse(u"<html lang=en>"));
    EXPECT_FALSE(raw.canParse(u"<!DOCTYPE html><HTML><body></body></HTML>"));
    EXPECT_FALSE(raw.canParse(u"see <A HREF=\"http://a/\">here</A>"));
}

TEST(RawFileParserTest, TakesStreamUrlsFromAnyText) {
    const ParseCase cases[] = {
        {"extended M3U", u"#EXTM3U\n#EXTINF:-1,Station One\nhttp://s1.example:8000/live\n", {"http://s1.example:8000/live"}},
        {"web page dropped, audio kept", u"http://a/index.html\nhttp://a/stream.mp3\n", {"http://a/stream.mp3"}},
        {"extension followed by a query", u"http://a/index.html?listen=1\n", {"http://a/index.html?listen=1"}},
        {"attribute in front", u"<param name=src value=x>src=http://a/live\n", {"http://a/live"}},
        {"quotes and angle brackets split", u"<ref href='http://a/1'>\"http://b/2\"", {"http://a/1", "http://b/2"}},
        {"other schemes", u"icy://i/1 mms://m/2 rtsp://r/3", {"icy://i/1", "mms://m/2", "rtsp://r/3"}},
        {"other schemes never blocked", u"mms://m/page.html rtsp://r/a.php", {"mms://m/page.html", "rtsp://r/a.php"}},
        {"https like http", u"https://a/live.aac https://a/logo.png", {"https://a/live.aac"}},
        {"the earlier URL in a token wins", u"https://a/?u=http://b/", {"https://a/?u=http://b/"}},
        {"scheme in capitals is no URL", u"HTTP://a/live", {}},
        {"local paths and comments", u"# comment\n/music/a.mp3\nC:\\music\\b.mp3\n", {}},
        {"blocked extension only at the end", u"http://a/x.html.mp3", {"http://a/x.html.mp3"}},
        // A URL ends in an extension when the extension's first occurrence is at its end.
        {"an earlier occurrence keeps it", u"http://www.asp.example/listen.asp", {"http://www.asp.example/listen.asp"}},
        {"an earlier occurrence of another one", u"http://a.htm.example/page.html", {}},
    };
    RawFileParser raw;
    for (const ParseCase& c : cases) expectParses(raw, c);
}

TEST(RawFileParserTest, DropsEveryBlockedExtension) {
    RawFileParser raw;
    for (const char* ext : {".htm", ".html", ".gif", ".jpg", ".png", ".php", ".asp", ".aspx", ".dtd", ".zip",
                            ".rar", ".exe"}) {
        SCOPED_TRACE(ext);
        const std::string blocked = std::string("http://a/file") + ext;
        std::string upper = blocked;
        for (size_t i = 9; i < upper.size(); ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
        // The test is case-sensitive, so the capitalised name stays.
        EXPECT_EQ(utf8List(raw.parse(EString::fromUtf8(blocked + " " + upper))), strings({upper.c_str()}));
    }
}
