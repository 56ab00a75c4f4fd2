#pragma once
// Typed settings store persisted as one XML file. Callable from any thread: every operation holds
// the store's recursive lock for its whole duration, and load, save, readConfigurables and
// writeConfigurables call the registered objects with it held (they may call the store again, but
// must not wait for another thread that uses the store). Nothing blocks except on that lock and on
// the file itself.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fennet/ECriticalSection.h"
#include "fennet/EString.h"

namespace fennet {

class EConfig;
struct XmlElement;

class EConfigurable {
public:
    virtual ~EConfigurable() = default;
    virtual void readConfig(EConfig& config) = 0;
    virtual void writeConfig(EConfig& config) = 0;
};

class EConfig {
public:
    enum Type : int32_t { Unknown = 0, Int = 1, Bool = 2, Color = 3, Point = 4, String = 5 };
    static constexpr int kMaxDepth = 16; // value elements at most this many levels below the root

    EConfig();
    EConfig(const EConfig&) = delete;
    EConfig& operator=(const EConfig&) = delete;

    void registerConfigurable(EConfigurable* object);
    void unregisterConfigurable(EConfigurable* object);
    void readConfigurables();
    void writeConfigurables();

    // False (nothing changed, nobody notified) for a missing, unreadable or malformed file.
    // Elements nested deeper than kMaxDepth are left out (XmlTooDeep::Drop); the rest is loaded.
    bool load(const EString& path);
    // The same for a document held in memory.
    bool loadFromMemory(std::string_view document);
    // Asks every registered object to write first (even when the file then cannot be written).
    // Written to a temporary file beside the target, then renamed over it; created with mode 0600.
    // Entries whose key components are not valid XML names stay in memory but are not written; a
    // root name that is not a valid XML name fails the save.
    bool save(const EString& path, const EString& encoding = u"UTF-8", const EString& xmlVersion = u"1.0");
    // The bytes save would write (registered objects are asked to write first, too).
    bool saveToMemory(std::string& document, const EString& encoding = u"UTF-8",
                      const EString& xmlVersion = u"1.0");

    EString getValue(const EString& key, int32_t type) const;
    void setValue(const EString& key, int32_t type, const EString& text);
    bool hasKey(const EString& key) const;

    int32_t getInt(const EString& key) const;
    bool getBool(const EString& key) const;
    EString getString(const EString& key) const;
    uint32_t getColor(const EString& key) const; // red in the low byte
    std::pair<int32_t, int32_t> getPoint(const EString& key) const;

    void setInt(const EString& key, int32_t value);
    void setBool(const EString& key, bool value);
    void setString(const EString& key, const EString& value);
    void setColor(const EString& key, uint32_t color);
    void setPoint(const EString& key, int32_t x, int32_t y);

    // Copies entries, root name, target and version; registrations stay.
    void assign(const EConfig& other);

    EString rootName() const;
    void setRootName(const EString& name);
    EString target() const;
    void setTarget(const EString& target);
    EString version() const;
    void setVersion(const EString& version);

    // The text conversions of the typed getters, for callers that parse setting-like text.
    static int32_t parseInt(const EString& text);

private:
    bool apply(const XmlElement& root);
    void buildTree(XmlElement& root) const;

    struct Entry {
        int32_t type;
        EString text;
    };
    mutable ECriticalSection lock_;
    std::map<EString, Entry> entries_;
    std::vector<EConfigurable*> configurables_;
    EString rootName_;
    EString target_;
    EString version_;
};

} // namespace fennet
