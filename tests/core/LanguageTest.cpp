#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CoreTestSupport.h"
#include "core/ProgramInfo.h"
#include "core/RavluneCore.h"
#include "fennet/EConfig.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

using namespace coretest;
using namespace testsupport;
using fennet::EConfig;
using fennet::EString;

namespace {
const std::string kEnglishFile = std::string(RAVLUNE_SOURCE_DIR) + "/data/languages/lang.english.xml";

// A language store as the shipped files are written: the core's root, target and version.
std::string savedText(EConfig& store, const TempDir& dir) {
    store.setRootName(core::kSettingsRoot);
    store.setTarget(core::kProgramName);
    store.setVersion(core::kProgramVersion);
    const std::string path = dir / "saved.xml";
    EXPECT_TRUE(store.save(EString::fromUtf8(path)));
    return readFile(path);
}

std::string languageFile(const std::string& values) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ravlune target=\"Ravlune Radio\">" + values + "</Ravlune>\n";
}

// The shipped English file with every text prefixed, i.e. a complete translation.
std::string completeTranslation() {
    std::string text = readFile(kEnglishFile);
    const std::string from = "type=\"string\">";
    for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += from.size())
        text.insert(pos + from.size(), "FULL ");
    return text;
}

std::string utf8(const EString& text) { return text.toUtf8(); }
} // namespace

TEST(Language, ShippedEnglishFileIsTheBuiltInTable) {
    TempDir dir;
    EConfig builtIn;
    RavluneCore::setLanguageDefaults(builtIn);
    const std::string shipped = readFile(kEnglishFile);
    // Byte for byte what the store writes, so the file can be regenerated and compared.
    EXPECT_EQ(savedText(builtIn, dir), shipped);

    EConfig loaded;
    ASSERT_TRUE(loaded.load(EString::fromUtf8(kEnglishFile)));
    EXPECT_EQ(savedText(loaded, dir), shipped); // loading gives exactly the table, nothing more
    size_t values = 0;
    for (size_t pos = 0; (pos = shipped.find("type=\"string\"", pos)) != std::string::npos; ++pos) ++values;
    EXPECT_EQ(values, 113u);

    // Line breaks, quotes and markup characters survive the file.
    EXPECT_EQ(utf8(loaded.getString(u"Main/Message/NoSources")),
              "No sources available.\r\nPlease select a radio station from Presets or Favorites to play.");
    const std::string question = utf8(loaded.getString(u"AutoUpdate/StartupQuestion"));
    EXPECT_NE(question.find("presets\n\revery time"), std::string::npos);
    EXPECT_NE(question.find("by selecting \"Update Presets Now\" in"), std::string::npos);
    EXPECT_EQ(utf8(loaded.getString(u"Main/Buttons/Prev")), "<");
    EXPECT_EQ(utf8(loaded.getString(u"Player/Error/Connect")), "Connect error: %s");
}

// The English texts describe this program: none names the Windows audio library or its file.
TEST(Language, EnglishTextsNameNoWindowsLibrary) {
    TempDir dir;
    EConfig builtIn;
    RavluneCore::setLanguageDefaults(builtIn);
    const std::string texts = savedText(builtIn, dir);
    for (const char* windowsOnly : {".dll", "BASS"}) EXPECT_EQ(texts.find(windowsOnly), std::string::npos) << windowsOnly;
    EXPECT_EQ(utf8(builtIn.getString(u"Player/Error/InitError")),
              "Critical error! Could not start the sound output, make sure a sound device or sound server is available..");
}

TEST(Language, ListShowsMatchingFilesByName) {
    TempDir program;
    for (const char* name : {"lang.pt-br.xml", "lang.german.xml", "lang.english.xml", "notes.txt", "lang.xml",
                             "Lang.upper.xml", "lang.english.xml.bak"})
        writeFile(program / (std::string("languages/") + name), languageFile(""));
    std::filesystem::create_directories(program / "languages/lang.folder.xml");
    ScopedEnv env("RAVLUNE_HOME", program.path().c_str());

    std::vector<LanguageListEntry> list = RavluneCore::languageList();
    ASSERT_EQ(list.size(), 3u);
    const char* names[] = {"English", "German", "Pt-br"};
    const char* files[] = {"lang.english.xml", "lang.german.xml", "lang.pt-br.xml"};
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(utf8(list[i].name), names[i]);
        EXPECT_EQ(utf8(list[i].path), program / (std::string("languages/") + files[i]));
    }
}

TEST(Language, NoLanguageFolderGivesAnEmptyList) {
    TempDir program;
    ScopedEnv env("RAVLUNE_HOME", program.path().c_str());
    EXPECT_TRUE(RavluneCore::languageList().empty());
}

namespace {
struct LanguageFolders {
    TempDir root;
    std::string program = root / "program";
    std::string elsewhere = root / "elsewhere"; // the working directory, with decoy files

    LanguageFolders() {
        writeFile(program + "/languages/lang.partial.xml",
                  languageFile("<Main><Buttons><Play type=\"string\">&amp;Abspielen</Play></Buttons></Main>"));
        writeFile(elsewhere + "/languages/lang.partial.xml",
                  languageFile("<Main><Buttons><Play>decoy</Play></Buttons></Main>"));
    }
    void setLanguageFile(const std::string& value) const {
        writeFile(program + "/ravlune.xml",
                  "<Ravlune><General><LanguageFile type=\"string\">" + value + "</LanguageFile></General></Ravlune>");
    }
    CoreRunOptions options() const { return {program, {}, elsewhere}; }
};

void recordButtons(RavluneCore& core, Seen& seen) {
    seen["play"] = utf8(core.language().getString(u"Main/Buttons/Play"));
    seen["stop"] = utf8(core.language().getString(u"Main/Buttons/Stop"));
}
} // namespace

TEST(Language, PartialTranslationFromTheProgramFolder) {
    LanguageFolders folders;
    for (const char* value : {"languages\\lang.partial.xml", "languages/lang.partial.xml"}) {
        SCOPED_TRACE(value);
        folders.setLanguageFile(value);
        CoreRun run = runCore(folders.options(), recordButtons);
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.seen["play"], "&Abspielen");
        EXPECT_EQ(run.seen["stop"], "&Stop");
    }
}

TEST(Language, AbsoluteLanguageFileIsUsedUnchanged) {
    LanguageFolders folders;
    const std::string outside = folders.root / "shared/lang.outside.xml";
    writeFile(outside, languageFile("<Main><Buttons><Stop>Halt</Stop></Buttons></Main>"));
    folders.setLanguageFile(outside);
    CoreRun run = runCore(folders.options(), recordButtons);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.seen["play"], "&Play");
    EXPECT_EQ(run.seen["stop"], "Halt");
}

TEST(Language, MissingFileGivesEveryEnglishText) {
    LanguageFolders folders;
    folders.setLanguageFile("languages\\lang.missing.xml");
    CoreRun run = runCore(folders.options(), [&](RavluneCore& core, Seen& seen) {
        TempDir dir;
        seen["texts"] = savedText(core.language(), dir);
    });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.seen["texts"], readFile(kEnglishFile));
}

TEST(Language, EntryOfAnotherTypeReadsAsEmpty) {
    LanguageFolders folders;
    writeFile(folders.program + "/languages/lang.typed.xml",
              languageFile("<Main><Buttons><Stop type=\"int\">5</Stop><Play type=\"string\">Los</Play></Buttons></Main>"));
    folders.setLanguageFile("languages/lang.typed.xml");
    CoreRun run = runCore(folders.options(), recordButtons);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.seen["play"], "Los");
    EXPECT_EQ(run.seen["stop"], "");
}

TEST(Language, SwitchFromCompleteToPartialFallsBackToEnglish) {
    LanguageFolders folders;
    writeFile(folders.program + "/languages/lang.full.xml", completeTranslation());
    folders.setLanguageFile("languages\\lang.full.xml");
    CoreRun run = runCore(folders.options(), [](RavluneCore& core, Seen& seen) {
        recordButtons(core, seen);
        seen["before stop"] = seen["stop"];
        for (const LanguageListEntry& entry : RavluneCore::languageList())
            if (entry.name == EString(u"Partial")) core.selectLanguage(entry);
        recordButtons(core, seen);
        seen["status"] = utf8(core.language().getString(u"Main/Status/Playing"));
        seen["setting"] = utf8(core.settings().getString(u"General/LanguageFile"));
    });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.seen["before stop"], "FULL &Stop");
    EXPECT_EQ(run.seen["play"], "&Abspielen");
    EXPECT_EQ(run.seen["stop"], "&Stop");
    EXPECT_EQ(run.seen["status"], "Playing..");
    const std::string partial = folders.program + "/languages/lang.partial.xml";
    EXPECT_EQ(run.seen["setting"], partial);
    EXPECT_NE(readFile(folders.program + "/ravlune.xml").find("<LanguageFile type=\"string\">" + partial + "<"),
              std::string::npos);
}

// A broken language file leaves the English texts, even right after a complete translation.
TEST(Language, BrokenFilesLeaveEnglish) {
    LanguageFolders folders;
    const std::string full = completeTranslation();
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    for (int i = 0; i < 100000; ++i) deep += "</a>";
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"truncated", full.substr(0, full.size() / 2)},
        {"malformed", languageFile("<Main><Buttons><Stop>Halt</Buttons></Main>")},
        {"deeply nested", languageFile(deep)},
        {"huge and unclosed", languageFile("<Main><Buttons><Stop>") + std::string(24 << 20, 'y')},
        {"invalid UTF-8", languageFile("<Main><Buttons><Stop>\xc3\x28\xff</Stop></Buttons></Main>")},
    };
    for (const auto& c : cases)
        writeFile(folders.program + "/languages/lang.broken-" + std::to_string(&c - cases) + ".xml", c.content);
    writeFile(folders.program + "/languages/lang.full.xml", full);
    folders.setLanguageFile("languages/lang.full.xml");

    CoreRun run = runCore(folders.options(), [&](RavluneCore& core, Seen& seen) {
        TempDir dir;
        for (const auto& c : cases) {
            core.settings().setString(u"General/LanguageFile", u"languages/lang.full.xml");
            core.settings().readConfigurables();
            core.settings().setString(u"General/LanguageFile",
                                      EString::fromUtf8("languages/lang.broken-" + std::to_string(&c - cases) + ".xml"));
            core.settings().readConfigurables();
            seen[c.name] = savedText(core.language(), dir);
        }
    });
    ASSERT_EQ(run.exitCode, 0);
    const std::string english = readFile(kEnglishFile);
    for (const auto& c : cases) EXPECT_EQ(run.seen[c.name], english) << c.name;
}
