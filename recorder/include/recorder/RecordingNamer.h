#pragma once
// Turns the user's file pattern into the full path of the next recording file: the station and
// track from the metadata, the current time, characters that cannot stand in a file name replaced,
// the name shortened, and " [n]" added when a file of that name exists. "\" and "/" in the pattern
// separate folders; every path stays inside the recording folder.
//
// Not thread-safe: the recorder manager guards its namer.

#include <ctime>

#include "fennet/EString.h"

class RecordingNamer {
public:
    static constexpr int kMaxPath = 254;       // characters for folder and name together
    static constexpr int kMaxTitle = 259;      // characters of a station or track title
    static constexpr size_t kMaxComponent = 255; // bytes of one file-system name

    // Trailing separators are removed and one "/" appended. A relative folder is relative to the
    // working folder.
    void setFolder(const fennet::EString& folder);
    const fennet::EString& folder() const { return folder_; }
    void setPattern(const fennet::EString& pattern) { pattern_ = pattern; }
    const fennet::EString& pattern() const { return pattern_; }
    // Without the dot.
    void setExtension(const fennet::EString& extension) { extension_ = extension; }
    const fennet::EString& extension() const { return extension_; }
    // strftime formats of "%time%" and "%date%", in the local time.
    void setTimeFormat(const fennet::EString& format) { timeFormat_ = format; }
    void setDateFormat(const fennet::EString& format) { dateFormat_ = format; }

    // The pattern with "%station%", "%title%", "%songname%" and "%track%" filled in.
    fennet::EString expandNames(const fennet::EString& station, const fennet::EString& track) const;
    // The full path for the next file, using now for the time placeholders.
    fennet::EString buildFileName(const fennet::EString& station, const fennet::EString& track,
                                  std::time_t now) const;

    // A title as a file name part: cut to kMaxTitle characters; control characters and
    // " * / : < > ? \ | become "_".
    static fennet::EString sanitise(const fennet::EString& title);

private:
    fennet::EString expandTimes(const fennet::EString& name, std::time_t now) const;
    static fennet::EString formatTime(const fennet::EString& format, const std::tm& local);
    fennet::EString safeComponents(const fennet::EString& name) const;

    fennet::EString folder_;
    fennet::EString pattern_ = u"%title%\\%track%";
    fennet::EString extension_;
    fennet::EString timeFormat_ = u"%H%M%S";
    fennet::EString dateFormat_ = u"%Y%m%d";
};
