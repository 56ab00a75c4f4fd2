#pragma once
// What the preset and version job tests share: stores with the defaults, a preset file in a
// folder of its own, short request bounds, a fixed clock, and the recorded report.

#include <string>

#include "RecordingReport.h"
#include "core/ProgramInfo.h"
#include "core/RavluneCore.h"
#include "fennet/EConfig.h"
#include "stations/UpdateOptions.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

class UpdaterTest : public ::testing::Test {
protected:
    // 2026-12-25 12:00:00 UTC.
    static constexpr int64_t kNow = 1798200000;

    UpdaterTest() {
        RavluneCore::setDefaults(settings);
        RavluneCore::setLanguageDefaults(language);
        options.presetFile = fennet::EString::fromUtf8(presetPath);
        options.clock = [this] { return now.load(); };
        options.bounds.connectMs = 2000;
        options.bounds.receiveMs = 5000;
        options.bounds.totalMs = 10000;
        options.bounds.maxBytes = 256 * 1024;
    }

    std::string text(const char16_t* key) { return language.getString(key).toUtf8(); }
    void writeOldPresets() { testsupport::writeFile(presetPath, kOldPresets); }
    std::string presets() const { return testsupport::readFile(presetPath); }

    static constexpr const char* kOldPresets =
        "<Presets><Station title=\"Old\"><Source>http://old.test/</Source></Station></Presets>";

    fennet::EConfig settings;
    fennet::EConfig language;
    testsupport::TempDir folder;
    std::string presetPath = folder / "presets.xml.gz";
    const UI::ProgramIdentity identity{core::kUserAgent, core::kBuildVersion};
    UI::UpdateOptions options;
    std::atomic<int64_t> now{kNow};
    RecordingReport report;
};
