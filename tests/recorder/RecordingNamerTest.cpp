#include <gtest/gtest.h>

#include <clocale>
#include <ctime>

#include "RecorderTestSupport.h"
#include "recorder/RecordingNamer.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

using namespace recordertest;
using namespace testsupport;
using fennet::EString;

namespace {

constexpr std::time_t kNoon = 1700000000; // 2023-11-14 22:13:20 UTC

std::string name(const RecordingNamer& namer, const std::u16string& station, const std::u16string& track,
                 std::time_t now = kNoon) {
    return namer.buildFileName(EString(station), EString(track), now).toUtf8();
}

RecordingNamer namerIn(const std::string& folder, const std::u16string& pattern, const std::u16string& extension = u"mp3") {
    RecordingNamer namer;
    namer.setFolder(EString::fromUtf8(folder));
    namer.setPattern(EString(pattern));
    namer.setExtension(EString(extension));
    return namer;
}

std::string localTime(const char* format, std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    return std::string(buffer, std::strftime(buffer, sizeof buffer, format, &local));
}

} // namespace

TEST(RecordingNamer, FillsThePatternFromStationTrackAndTime) {
    const std::string f = "/rec";
    struct Case {
        std::u16string pattern, station, track;
        std::string expected;
    } cases[] = {
        {u"%title%\\%track%", u"Radio: One", u"A/B", "/rec/Radio_ One/A_B.mp3"},
        {u"%title%\\%track%", u"Radio", u"", "/rec/Radio/untitled.mp3"},
        {u"%station% - %songname%", u"S", u"T", "/rec/S - T.mp3"},
        {u"%title%/%title%", u"twice", u"x", "/rec/twice/twice.mp3"},
        {u"%track%", u"", u"\"*:<>?\\|\x01\x1f.", "/rec/__________..mp3"},
        {u"%track%", u"", u"  spaced  ", "/rec/spaced.mp3"},
        {u"%Title%", u"S", u"T", "/rec/%Title%.mp3"}, // placeholders are case-sensitive
        {u"%unix%", u"S", u"T", "/rec/1700000000.mp3"},
        {u"%date%-%time%", u"S", u"T", "/rec/" + localTime("%Y%m%d-%H%M%S", kNoon) + ".mp3"},
    };
    for (const Case& c : cases) EXPECT_EQ(name(namerIn(f, c.pattern), c.station, c.track), c.expected) << c.expected;
    EXPECT_EQ(name(namerIn(f, u"%unix%"), u"", u"", static_cast<std::time_t>(0x80000001LL)), "/rec/-2147483647.mp3");
}

TEST(RecordingNamer, FolderGetsExactlyOneSeparator) {
    RecordingNamer namer;
    for (const char* folder : {"/rec", "/rec/", "/rec\\\\/", "/rec//"}) {
        namer.setFolder(EString::fromUtf8(folder));
        EXPECT_EQ(namer.folder().toUtf8(), "/rec/") << folder;
    }
    namer.setFolder(u"C:\\Rec\\\\/");
    EXPECT_EQ(namer.folder().toUtf8(), "C:/Rec/");
}

TEST(RecordingNamer, TimeFormatsComeFromTheSettings) {
    RecordingNamer namer = namerIn("/rec", u"%date%_%time%");
    namer.setDateFormat(u"%d.%m.%y");
    namer.setTimeFormat(u"%Hh");
    EXPECT_EQ(name(namer, u"S", u"T"), "/rec/" + localTime("%d.%m.%y_%Hh", kNoon) + ".mp3");
    // A slash from a format makes a folder; an empty format gives nothing.
    namer.setDateFormat(u"%Y/%m");
    namer.setTimeFormat(u"");
    EXPECT_EQ(name(namer, u"S", u"T"), "/rec/" + localTime("%Y/%m", kNoon) + "_.mp3");
}

TEST(RecordingNamer, NothingLeavesTheRecordingFolder) {
    struct Case {
        std::u16string pattern, station, track;
        std::string expected;
    } cases[] = {
        {u"%title%\\%track%", u"..", u"..", "/rec/__/__.mp3"},
        {u"%title%\\%track%", u".", u"x", "/rec/_/x.mp3"},
        {u"%title%/../../%track%", u"S", u"x", "/rec/S/__/__/x.mp3"},
        {u"..\\%track%", u"S", u"x", "/rec/__/x.mp3"},
        {u"/%track%", u"S", u"x", "/rec/x.mp3"},
        {u"%title%\\%track%", u"...", u"..x", "/rec/.../..x.mp3"}, // only exact "." and ".." are special
    };
    for (const Case& c : cases) EXPECT_EQ(name(namerIn("/rec", c.pattern), c.station, c.track), c.expected) << c.expected;
    RecordingNamer namer = namerIn("/rec", u"%date%\\%track%");
    namer.setDateFormat(u"..");
    EXPECT_EQ(name(namer, u"S", u"x"), "/rec/__/x.mp3");
}

TEST(RecordingNamer, LongNamesAreCutToThePathLimit) {
    const std::string folder = "/rec/folder"; // stored with its separator: 12 characters
    const std::u16string track = std::u16string(240, u'x') + u"  tail";
    const std::string built = name(namerIn(folder, u"%track%"), u"S", track);
    // 254 - 12 = 242 characters: the 240 x and two spaces, which are trimmed.
    EXPECT_EQ(built, folder + "/" + std::string(240, 'x') + ".mp3");
    // Titles themselves are cut to 259 characters before they are used.
    EXPECT_EQ(RecordingNamer::sanitise(EString(std::u16string(300, u'y'))).length(), 259);
    // A folder longer than the limit leaves no room for a name.
    const std::string deep = "/" + std::string(260, 'd');
    EXPECT_EQ(name(namerIn(deep, u"%track%"), u"S", u"T"), deep + "/.mp3");
}

TEST(RecordingNamer, NamesFitTheFileSystemsComponentLimit) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "C.UTF-8")) GTEST_SKIP() << "no UTF-8 locale";
    const std::string folder = freshFolder();
    // 200 characters of two bytes each: within the 254-character limit, beyond 255 bytes.
    const std::u16string wide(200, u'\u00e9');
    const std::string inFolder = namerIn(folder, u"%title%\\%track%").buildFileName(EString(wide), u"x", kNoon).toNarrow();
    const std::string file = namerIn(folder, u"%track%").buildFileName(u"S", EString(wide), kNoon).toNarrow();
    std::setlocale(LC_ALL, saved.c_str());
    const std::string sub = inFolder.substr(folder.size() + 1, inFolder.rfind('/') - folder.size() - 1);
    EXPECT_LE(sub.size(), RecordingNamer::kMaxComponent);
    EXPECT_GT(sub.size(), 240u);
    const std::string base = file.substr(folder.size() + 1);
    EXPECT_LE(base.size(), RecordingNamer::kMaxComponent);
    EXPECT_GT(base.size(), 230u);
    writeFile(file, "x");
    EXPECT_TRUE(fileExists(file));
}

TEST(RecordingNamer, ExistingFilesAndFoldersGetANumber) {
    const std::string folder = freshFolder();
    RecordingNamer namer = namerIn(folder, u"%track%");
    EXPECT_EQ(name(namer, u"S", u"song"), folder + "/song.mp3");
    writeFile(folder + "/song.mp3", "x");
    EXPECT_EQ(name(namer, u"S", u"song"), folder + "/song [1].mp3");
    writeFile(folder + "/song [1].mp3", "x");
    ASSERT_EQ(::mkdir((folder + "/song [2].mp3").c_str(), 0700), 0); // a folder counts too
    EXPECT_EQ(name(namer, u"S", u"song"), folder + "/song [3].mp3");
    // The pattern's expansion alone decides whether a change starts a file.
    EXPECT_TRUE(namerIn(folder, u"").expandNames(u"S", u"T").isEmpty());
    EXPECT_EQ(namerIn(folder, u"%title%").expandNames(u"S", u"T").toUtf8(), "S");
}
