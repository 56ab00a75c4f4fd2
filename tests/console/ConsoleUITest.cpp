// The console's lines and keys over a real player manager (scripted adapter), recorder and DSP chain.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "core/ProgramInfo.h"
#include "../player/ScriptedAdapter.h"
#include "ConsoleUI2.h"
#include "core/RavluneCore.h"
#include "fennet/EClock.h"
#include "meta/MetaManager.h"
#include "player/DSPManager.h"
#include "player/PlayerManager.h"
#include "player/SourceList.h"
#include "recorder/RecorderManager.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

using Lines = std::vector<std::string>;

namespace {

class Keys : public KeySource {
public:
    explicit Keys(std::string keys) : keys_(std::move(keys)) {}
    int readKey() override { return read_ < keys_.size() ? static_cast<unsigned char>(keys_[read_++]) : -1; }
    size_t read() const { return read_; }

private:
    std::string keys_;
    size_t read_ = 0;
};

class ConsoleUITest : public ::testing::Test {
protected:
    ConsoleUITest() {
        RavluneCore::setDefaults(settings);
        RavluneCore::setLanguageDefaults(language);
        Player::PlayerManager::Setup s;
        s.createAdapter = [this] {
            auto a = std::make_unique<ScriptedAdapter>();
            adapter = a.get();
            return std::unique_ptr<Player::AdapterInterface>(std::move(a));
        };
        s.settings = &settings;
        s.language = &language;
        s.sources = &sources;
        manager = std::make_unique<Player::PlayerManager>(std::move(s));
        manager->initialize();
        ui = std::make_unique<ConsoleUI2>(*manager, meta, recorder, dsp, out);
    }
    ~ConsoleUITest() override {
        ui.reset();
        manager->shutdown();
        std::fclose(out);
    }

    // The lines written since the last call.
    Lines take() {
        std::fflush(out);
        std::string text;
        std::fseek(out, static_cast<long>(taken_), SEEK_SET);
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
        taken_ += text.size();
        std::fseek(out, 0, SEEK_END);
        Lines lines;
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }
    void press(const std::string& keys) {
        for (char k : keys) ui->handleKey(static_cast<unsigned char>(k));
    }

    fennet::EConfig settings;
    fennet::EConfig language;
    SourceList sources{settings, core::kUserAgent};
    MetaManager meta;
    RecorderManager recorder{settings, meta, u"libmp3lame-missing-for-tests.so"};
    DSPManager dsp{settings, meta, fennet::processMillis};
    ScriptedAdapter* adapter = nullptr;
    std::unique_ptr<Player::PlayerManager> manager;
    std::FILE* out = std::tmpfile();
    size_t taken_ = 0;
    std::unique_ptr<ConsoleUI2> ui;
};

TEST_F(ConsoleUITest, VolumeStepsAreFloatingPointSumsShownTruncated) {
    // From 1.0 the fourth step leaves 0.20000000000000007, still above 0.2; the fifth about 5.6e-17.
    press("------");
    EXPECT_EQ(take(), (Lines{"80% volume", "60% volume", "40% volume", "20% volume", "0% volume"}));
    // Back up: the fifth step reaches exactly 1.0.
    press("++++++");
    EXPECT_EQ(take(), (Lines{"20% volume", "40% volume", "60% volume", "80% volume", "100% volume"}));
    EXPECT_EQ(manager->getVolume(), 1.0);
}

TEST_F(ConsoleUITest, VolumeLimitsAreNotClamped) {
    const struct {
        double from;
        char key;
        Lines expected;
    } cases[] = {
        {0.2, '-', {}},
        {1.0, '+', {}},
        {0.9, '+', {"110% volume"}},
        {0.3, '-', {"9% volume"}}, // about 0.1: 0.09999999999999998
    };
    for (const auto& c : cases) {
        manager->setVolume(c.from);
        press(std::string(1, c.key));
        EXPECT_EQ(take(), c.expected) << c.from << " " << c.key;
    }
}

TEST_F(ConsoleUITest, MuteTogglesAndVolumeEndsIt) {
    press("mm");
    EXPECT_EQ(take(), (Lines{"Muted", "Unmuted"}));
    manager->setVolume(0.5);
    press("m+");
    EXPECT_EQ(take(), (Lines{"Muted", "70% volume"}));
    EXPECT_FALSE(manager->isMuted());
    EXPECT_DOUBLE_EQ(adapter->volume(), 0.7);
}

TEST_F(ConsoleUITest, CompressorLineNamesTheStateItLeaves) {
    press("cc");
    EXPECT_EQ(take(), (Lines{"Compressor enabled", "Compressor disabled"}));
    EXPECT_FALSE(dsp.compressor());
    press("c");
    EXPECT_TRUE(dsp.compressor());
}

TEST_F(ConsoleUITest, RecordKeyWithoutAStream) {
    press("r");
    EXPECT_EQ(take(), (Lines{"Recorder not sane.."}));
    EXPECT_FALSE(recorder.isRecording());
}

TEST_F(ConsoleUITest, OtherKeysAreIgnoredAndQEndsTheLoop) {
    EXPECT_FALSE(ui->handleKey('q'));
    Keys keys("PQx\n+q-");
    ui->runKeyLoop(keys);
    EXPECT_EQ(keys.read(), 6u); // nothing after the q
    EXPECT_EQ(take(), Lines{});

    Keys ended("p"); // the end of the input ends the loop like q
    ui->runKeyLoop(ended);
    EXPECT_EQ(ended.read(), 1u);
    EXPECT_EQ(adapter->playCount(), 0); // p runs play: the empty list reports it
    EXPECT_EQ(take(), (Lines{"Error :: No sources in list, giving up!"}));
}

TEST_F(ConsoleUITest, BannerAndKeyHelp) {
    ui->printBanner();
    ui->printKeyHelp();
    EXPECT_EQ(take(), (Lines{"Ravlune Radio Console v0.4.4", "Usage: rvcon [target]", "", " p   : connect / reconnect",
                             " s   : stop / abort", " r   : toggle recording", " c   : toggle compressor",
                             " m   : toggle mute", " +/- : volume", " q   : quit", ""}));
}

TEST_F(ConsoleUITest, PlayerEventsGiveTheirLines) {
    using namespace Player;
    ui->onStateChanged(Buffering);
    ui->onStateChanged(Playing);
    ui->onStateChanged(Playing);
    ui->onStateChanged(Buffering);
    ui->onStateChanged(Stopped); // does not clear the stall
    ui->onStateChanged(Playing);
    ui->onStateChanged(Aborting);
    ui->onStateChanged(Downloading);
    ui->onStateChanged(Connecting);
    ui->onStateChanged(static_cast<State>(9));
    EXPECT_EQ(take(), (Lines{"Stalled..", "Resumed..", "Playing..", "Stalled..", "Stopped", "Resumed..", "Aborting.."}));

    const std::pair<int32_t, const char16_t*> actions[] = {
        {Action::Stopping, u""},      {Action::Connecting, u"http://a/1"},
        {Action::Reconnecting, u""},  {Action::RetrievingPlaylist, u"http://a/list.pls"},
        {Action::Message, u"Retrying in 5 seconds.."}, {Action::AllFailed, u"ignored"},
        {Action::Initialized, u""},   {Action::ShutDown, u""},
        {42, u"unknown"}};
    for (const auto& [action, text] : actions) ui->onAction({action, text});
    EXPECT_EQ(take(), (Lines{"Stopping..", "Connecting to 'http://a/1'", "Reconnecting..",
                             "Retrieving playlist 'http://a/list.pls'", "Error :: Retrying in 5 seconds..",
                             "Complete failure, giving up.."}));

    ui->recorderChanged(RecorderObserver::FileOpened);
    ui->recorderChanged(RecorderObserver::NoWriter);
    EXPECT_EQ(take(), Lines{});
}

TEST_F(ConsoleUITest, MetadataEventsShowTheCurrentValues) {
    meta.setStationTitle(u"Radio \u00c9t\u00e9");
    meta.setTrackTitle(u"Artist - Song");
    meta.setBitrate(128); // the stream format has no line
    const Lines lines = take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Station title: " + fennet::EString(u"Radio \u00c9t\u00e9").toNarrow());
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9] :: Artist - Song)")))
        << lines[1];
}

TEST_F(ConsoleUITest, RecordingFailureNamesTheReasonAndTheFile) {
    // The recording folder is a file: the first recording cannot be made.
    const std::string blocker = testsupport::freshFolder() + "/not a folder";
    testsupport::writeFile(blocker, "x");
    settings.setString(u"Recording/Path", fennet::EString::fromUtf8(blocker));
    settings.readConfigurables();
    meta.setStationTitle(u"Station");
    take();
    recorder.setRecording(true);
    recorder.onStateChanged(Player::Connecting);
    meta.setStreamType(1);
    meta.setTrackTitle(u"Song"); // the connection's own title: the file opens at once
    recorder.onStateChanged(Player::Playing);
    recorder.flush();
    const Lines lines = take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Recording failed: Not a directory (" + blocker + "/Station/Song.mp3)");
    recorder.onStateChanged(Player::Stopped);
}

TEST_F(ConsoleUITest, TitlesBeyondTheBmpArePrintedWhole) {
    const char* titles[] = {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB6 Night \xF0\x9F\x8C\x99"};
    for (const char* title : titles) {
        meta.setTrackTitle(fennet::EString::fromUtf8(title));
        const Lines lines = take();
        ASSERT_EQ(lines.size(), 1u) << title;
        EXPECT_EQ(lines[0].substr(8), std::string(" :: ") + title);
    }
}

// A station's name, titles and addresses, and the engine's messages about them, come from the
// network: no control character of theirs (C0, DEL, C1) reaches the terminal.
TEST_F(ConsoleUITest, TextFromTheNetworkCannotControlTheTerminal) {
    const std::string r = "\xef\xbf\xbd"; // U+FFFD in UTF-8, the narrow set of the C locale
    meta.setStationTitle(u"\x1b]0;Evil\x07 FM\x1b[2J");
    meta.setTrackTitle(u"Over\rwrite\x7f\x9b" u"31m\nEnd");
    ui->onConnecting(u"http://host/\x1b[1A");
    ui->onRetrievingPlaylist(u"http://host/\x08.pls");
    ui->onMessage(u"Can't open '\x1b" u"c'");
    const Lines lines = take();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Station title: " + r + "]0;Evil" + r + " FM" + r + "[2J");
    EXPECT_EQ(lines[1].substr(8), " :: Over" + r + "write" + r + r + "31m" + r + "End");
    EXPECT_EQ(lines[2], "Connecting to 'http://host/" + r + "[1A'");
    EXPECT_EQ(lines[3], "Retrieving playlist 'http://host/" + r + ".pls'");
    EXPECT_EQ(lines[4], "Error :: Can't open '" + r + "c'");
}

} // namespace
