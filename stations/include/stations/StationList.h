#pragma once
// A tree of groups, stations and separators read from (and, for the favourites, written to) a
// UTF-8 XML file, plain or gzip-compressed.
//
// Not synchronised: one thread at a time uses a list (the desktop's window thread). Whoever reloads
// it from another thread must hand the reload to that thread, because load invalidates every node
// pointer and number handed out before.

#include <cstdint>
#include <memory>

#include "fennet/EString.h"
#include "stations/StationNode.h"

namespace fennet {
struct XmlElement;
}

class StationList {
public:
    // Groups nested deeper than this make the file an error.
    static constexpr int kMaxDepth = 32;

    StationList() = default;
    StationList(const StationList&) = delete;
    StationList& operator=(const StationList&) = delete;

    // Empties the list and reads it from path (kept for save; an empty path reuses the previous
    // one). A missing or unreadable file gives an empty list and true; malformed XML gives an empty
    // list and false. Input cut short after a complete tag keeps what was read.
    bool load(const fennet::EString& path = {});
    // Writes the whole list to its path; false (list and modified flag unchanged) on failure.
    bool save();

    // The entries below root as elements of document, station ids included (the form of the
    // preset file; the favourites are saved without them).
    static void writeTree(const StationNode& root, fennet::XmlElement& document);

    // Numbers the node and appends it to group's children (the root's when group is null).
    // Returns the node as stored.
    StationNode* addEntry(std::unique_ptr<StationNode> node, StationNode* group = nullptr);

    StationNode* findByNumber(int32_t number);
    // The group (or the root) holding the node with that number.
    StationNode* findParent(int32_t number);
    // The first group, depth first, whose title equals the text exactly.
    StationNode* findGroup(const fennet::EString& title);

    const StationNode& root() const { return root_; }
    bool isModified() const { return modified_; }
    const fennet::EString& path() const { return path_; }

private:
    void clear();
    void readEntries(const fennet::XmlElement& element, StationNode& group);

    StationNode root_;
    int32_t nextNumber_ = 1;
    bool modified_ = false;
    fennet::EString path_;
};
