#pragma once
// The station history: the stations that actually played, newest first, kept in the settings under
// Session/History/Hnn_StationId, _Source, _Title and _URL (nn = position, 0 = newest). A station is
// added each time a stream of it starts to play, and the settings file is saved at once; at start
// the newest entry becomes the current station.
//
// Threads: stationPlayed comes from the thread that reports playback (the player's worker or an
// audio-engine thread), entries() from the front end's, readConfig/writeConfig from the core's
// start and shutdown. The list is guarded by its own lock, which is never held while the settings
// file is saved or the metadata manager or the station's sources are called.

#include <functional>
#include <vector>

#include "fennet/ECriticalSection.h"
#include "fennet/EString.h"
#include "meta/MetaManager.h"

class StationHistory : public MetaHistoryInterface {
public:
    struct Entry {
        fennet::EString stationId;
        fennet::EString source; // the address that was opened: the playlist, else the stream URL
        fennet::EString title;
        fennet::EString url;    // the station's web address
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // The station's sources as the history uses them (the player's source list, which lies above
    // this library). Called on the history's callers' threads, without the history's lock held.
    struct Sources {
        // The address of the station that plays: the playlist it was filled from, else its
        // current source.
        std::function<fennet::EString()> stationAddress;
        // Makes the newest entry the only source, without playing it.
        std::function<void(const fennet::EString&)> setSingle;
    };

    // `sources` gives the played station's address and receives the newest entry at start, `meta`
    // the newest entry as its station; `saveSettings` writes the settings file. All must outlive
    // the history.
    StationHistory(fennet::EConfig& settings, Sources sources, MetaManager& meta, std::function<void()> saveSettings);
    StationHistory(const StationHistory&) = delete;
    StationHistory& operator=(const StationHistory&) = delete;

    // A copy, newest first.
    std::vector<Entry> entries() const;

    // Moves the station that plays to the front (an entry with the same address is dropped), cuts
    // the list to Session/MaxHistoryLength (read as unsigned, so a negative value does not limit
    // it), writes the settings and saves the file. Nothing while play start is 0.
    void stationPlayed(MetaManager& meta) override;

    // Once per run: reads positions 0, 1, ... up to the first without a source; the newest entry
    // becomes the current station of `meta` (and the source list's single source) without playing.
    void readConfig(fennet::EConfig& config) override;
    // Writes positions 0 to length-1; keys of later positions are left as they are.
    void writeConfig(fennet::EConfig& config) override;

private:
    fennet::EConfig& settings_;
    Sources sources_;
    MetaManager& meta_;
    std::function<void()> saveSettings_;
    mutable fennet::ECriticalSection lock_;
    std::vector<Entry> entries_;
};
