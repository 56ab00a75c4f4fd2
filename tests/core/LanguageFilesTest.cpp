// Every shipped language file: well-formed, only keys the program knows, and each text's format
// directives the English text's, in the same order (a translation may leave keys out).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "fennet/XmlTree.h"

namespace {

const std::filesystem::path kLanguages = std::filesystem::path(RAVLUNE_SOURCE_DIR) / "data/languages";

// Key ("Main/Status/Playing") to text of every string value below the root.
void collect(const fennet::XmlElement& element, const std::string& prefix, std::map<std::string, std::string>& out) {
    for (const fennet::XmlElement& child : element.children) {
        const std::string key = prefix.empty() ? child.name : prefix + "/" + child.name;
        const std::string* type = child.attribute("type");
        if (type && *type == "string") out[key] = child.text;
        else collect(child, key, out);
    }
}

std::map<std::string, std::string> texts(const std::filesystem::path& file) {
    fennet::XmlElement root;
    EXPECT_TRUE(fennet::parseXmlFile(fennet::EString::fromUtf8(file.string()), root)) << file;
    EXPECT_EQ(root.name, "Ravlune") << file;
    std::map<std::string, std::string> out;
    collect(root, {}, out);
    return out;
}

// The printf directives of text in order ("%%" is none); a "%" that starts no directive is
// returned as "broken".
std::vector<std::string> directives(const std::string& text) {
    static const std::regex kDirective(R"(^%[-+ #0]*(\*|[0-9]+)?(\.(\*|[0-9]+))?(hh|h|ll|l|L|z|j|t)?[diouxXeEfFgGaAcspn])");
    std::vector<std::string> out;
    for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] == '%') {
            ++at;
            continue;
        }
        std::smatch match;
        const std::string rest = text.substr(at);
        if (std::regex_search(rest, match, kDirective)) out.push_back(match.str());
        else out.push_back("broken");
    }
    return out;
}

TEST(LanguageFiles, DirectivesFindsConversionsInOrderAndFlagsStrayPercents) {
    EXPECT_EQ(directives("Retrying in %d seconds, %s.."), (std::vector<std::string>{"%d", "%s"}));
    EXPECT_EQ(directives("100%% sure, %-5.2f"), (std::vector<std::string>{"%-5.2f"}));
    EXPECT_EQ(directives("50%!"), (std::vector<std::string>{"broken"}));
    // printf reads "% o" (space flag, octal) as a conversion: a translation must not write it.
    EXPECT_EQ(directives("50 % off"), (std::vector<std::string>{"% o"}));
    EXPECT_EQ(directives("at the end %"), (std::vector<std::string>{"broken"}));
}

TEST(LanguageFiles, EveryShippedFileKeepsTheEnglishDirectivesInOrder) {
    const auto english = texts(kLanguages / "lang.english.xml");
    ASSERT_FALSE(english.empty());
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kLanguages)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("lang.", 0) != 0 || entry.path().extension() != ".xml") continue;
        ++files;
        for (const auto& [key, text] : texts(entry.path())) {
            const auto known = english.find(key);
            if (known == english.end()) {
                ADD_FAILURE() << name << ": " << key << " is no key of the program";
                continue;
            }
            EXPECT_EQ(directives(text), directives(known->second)) << name << ": " << key << " = " << text;
        }
    }
    EXPECT_GE(files, 4); // English, German, French, Spanish
}

TEST(LanguageFiles, TranslationsCoverEveryKey) {
    const auto english = texts(kLanguages / "lang.english.xml");
    for (const char* name : {"lang.deutsch.xml", "lang.francais.xml", "lang.espanol.xml"}) {
        const auto translated = texts(kLanguages / name);
        EXPECT_EQ(translated.size(), english.size()) << name;
    }
}

} // namespace
