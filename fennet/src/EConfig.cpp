#include "fennet/EConfig.h"

#include <climits>
#include <new>

#include "fennet/XmlTree.h"

namespace fennet {

namespace {

const char* writtenTypeName(int32_t type) {
    switch (type) {
    case EConfig::Int: return "int";
    case EConfig::Bool: return "bool";
    case EConfig::Color: return "color";
    case EConfig::Point: return "point";
    default: return "string"; // String, Unknown and anything else a caller stored
    }
}

int32_t typeFromAttribute(const std::string* name) {
    if (!name) return EConfig::String;
    if (*name == "int" || *name == "uint") return EConfig::Int;
    if (*name == "bool") return EConfig::Bool;
    if (*name == "color") return EConfig::Color;
    if (*name == "point") return EConfig::Point;
    if (*name == "string") return EConfig::String;
    return EConfig::Unknown;
}

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return 0;
}

// Key components, empty ones included (so "a//b" is seen as broken).
std::vector<EString> keyComponents(const EString& key) {
    std::vector<EString> parts;
    int start = 0;
    for (int slash; (slash = key.find(u"/", start)) >= 0; start = slash + 1)
        parts.push_back(key.substr(start, slash - start));
    parts.push_back(key.substr(start));
    return parts;
}

struct LoadedEntry {
    EString key;
    int32_t type;
    EString text;
};

void collectValues(const XmlElement& element, const EString& prefix, std::vector<LoadedEntry>& out) {
    EString key = prefix.isEmpty() ? EString::fromUtf8(element.name)
                                   : prefix + u"/" + EString::fromUtf8(element.name);
    if (element.children.empty()) {
        out.push_back({std::move(key), typeFromAttribute(element.attribute("type")),
                       EString::fromUtf8(element.text)});
        return;
    }
    for (const XmlElement& child : element.children) collectValues(child, key, out);
}

XmlWriteOptions writeOptions(const EString& encoding, const EString& xmlVersion) {
    XmlWriteOptions options;
    options.encoding = encoding.toUtf8();
    options.xmlVersion = xmlVersion.toUtf8();
    return options;
}

} // namespace

EConfig::EConfig() : rootName_(u"Settings"), target_(u"Fennet EConfig"), version_(u"1.0") {}

void EConfig::registerConfigurable(EConfigurable* object) {
    ELock guard(lock_);
    configurables_.push_back(object);
}

void EConfig::unregisterConfigurable(EConfigurable* object) {
    ELock guard(lock_);
    for (auto it = configurables_.begin(); it != configurables_.end(); ++it)
        if (*it == object) { configurables_.erase(it); return; }
}

// Indexed loops: an object may unregister itself (or another) from inside its callback.
void EConfig::readConfigurables() {
    ELock guard(lock_);
    for (size_t i = 0; i < configurables_.size(); ++i) configurables_[i]->readConfig(*this);
}

void EConfig::writeConfigurables() {
    ELock guard(lock_);
    for (size_t i = 0; i < configurables_.size(); ++i) configurables_[i]->writeConfig(*this);
}

bool EConfig::load(const EString& path) {
    XmlElement root;
    try {
        if (!parseXmlFile(path, root, kMaxDepth, XmlTooDeep::Drop)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return apply(root);
}

bool EConfig::loadFromMemory(std::string_view document) {
    XmlElement root;
    try {
        if (!parseXml(document, root, kMaxDepth, XmlTooDeep::Drop)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return apply(root);
}

bool EConfig::apply(const XmlElement& root) {
    std::vector<LoadedEntry> loaded;
    try {
        for (const XmlElement& child : root.children) collectValues(child, EString(), loaded);
    } catch (const std::bad_alloc&) {
        return false;
    }
    ELock guard(lock_);
    rootName_ = EString::fromUtf8(root.name);
    if (const std::string* value = root.attribute("target")) target_ = EString::fromUtf8(*value);
    if (const std::string* value = root.attribute("version")) version_ = EString::fromUtf8(*value);
    for (LoadedEntry& entry : loaded) entries_[std::move(entry.key)] = Entry{entry.type, std::move(entry.text)};
    readConfigurables();
    return true;
}

bool EConfig::save(const EString& path, const EString& encoding, const EString& xmlVersion) {
    ELock guard(lock_);
    writeConfigurables();
    XmlElement root;
    buildTree(root);
    return saveXmlFile(path, root, writeOptions(encoding, xmlVersion));
}

bool EConfig::saveToMemory(std::string& document, const EString& encoding, const EString& xmlVersion) {
    ELock guard(lock_);
    writeConfigurables();
    XmlElement root;
    buildTree(root);
    return writeXml(root, writeOptions(encoding, xmlVersion), document);
}

void EConfig::buildTree(XmlElement& root) const {
    root.name = rootName_.toUtf8();
    root.attributes = {{"target", target_.toUtf8()}, {"version", version_.toUtf8()}};
    // Entries are in key order, so the values of one group are contiguous: the open groups form a
    // chain from the root, and only the innermost one ever gains children while the chain is held.
    std::vector<std::pair<EString, XmlElement*>> openGroups;
    for (const auto& [key, entry] : entries_) {
        std::vector<EString> parts = keyComponents(key);
        std::vector<std::string> names;
        for (const EString& part : parts) names.push_back(part.toUtf8());
        bool valid = true;
        for (const std::string& name : names) valid = valid && isValidXmlName(name);
        if (!valid) continue; // never written as broken XML; the entry stays in memory

        size_t common = 0;
        while (common < openGroups.size() && common + 1 < parts.size() && openGroups[common].first == parts[common])
            ++common;
        openGroups.resize(common);
        for (size_t i = common; i + 1 < parts.size(); ++i) {
            XmlElement& parent = openGroups.empty() ? root : *openGroups.back().second;
            openGroups.emplace_back(parts[i], &parent.appendChild(names[i]));
        }
        // A value that is also a group prefix ("General" beside "General/Proxy") is written as its
        // own element before the group; both read back as they were.
        XmlElement& parent = openGroups.empty() ? root : *openGroups.back().second;
        XmlElement& value = parent.appendChild(names.back());
        value.attributes = {{"type", writtenTypeName(entry.type)}};
        value.text = entry.text.toUtf8();
    }
}

EString EConfig::getValue(const EString& key, int32_t type) const {
    ELock guard(lock_);
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.type != type) return EString();
    return it->second.text;
}

void EConfig::setValue(const EString& key, int32_t type, const EString& text) {
    ELock guard(lock_);
    entries_[key] = Entry{type, text};
}

bool EConfig::hasKey(const EString& key) const {
    ELock guard(lock_);
    return entries_.count(key) != 0;
}

int32_t EConfig::parseInt(const EString& text) {
    int i = 0;
    const int n = text.length();
    while (i < n && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    long long value = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return static_cast<int32_t>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int32_t>(value);
}

int32_t EConfig::getInt(const EString& key) const { return parseInt(getValue(key, Int)); }

bool EConfig::getBool(const EString& key) const {
    EString text = getValue(key, Bool).trimmed();
    return text == u"true" || text == u"1";
}

EString EConfig::getString(const EString& key) const { return getValue(key, String); }

uint32_t EConfig::getColor(const EString& key) const {
    EString text = getValue(key, Color);
    text.trimLeft(u" #").trimRight();
    // A short text counts its missing digits as 0.
    auto digit = [&](int i) { return i < text.length() ? hexDigit(text[i]) : 0; };
    uint32_t color = 0;
    for (int c = 0; c < 3; ++c)
        color |= static_cast<uint32_t>(digit(2 * c) * 16 + digit(2 * c + 1)) << (8 * c);
    return color;
}

std::pair<int32_t, int32_t> EConfig::getPoint(const EString& key) const {
    std::vector<EString> tokens = getValue(key, Point).split(u" (,)");
    if (tokens.size() < 2) return {0, 0};
    return {parseInt(tokens[0]), parseInt(tokens[1])};
}

void EConfig::setInt(const EString& key, int32_t value) { setValue(key, Int, EString::format(u"%d", value)); }

void EConfig::setBool(const EString& key, bool value) { setValue(key, Bool, value ? u"true" : u"false"); }

void EConfig::setString(const EString& key, const EString& value) { setValue(key, String, value); }

void EConfig::setColor(const EString& key, uint32_t color) {
    setValue(key, Color,
             EString::format(u"#%02x%02x%02x", color & 0xff, (color >> 8) & 0xff, (color >> 16) & 0xff));
}

void EConfig::setPoint(const EString& key, int32_t x, int32_t y) {
    setValue(key, Point, EString::format(u"(%d,%d)", x, y));
}

void EConfig::assign(const EConfig& other) {
    if (&other == this) return;
    // Copy first so that the two locks are never held together.
    std::map<EString, Entry> entries;
    EString rootName, target, version;
    {
        ELock guard(other.lock_);
        entries = other.entries_;
        rootName = other.rootName_;
        target = other.target_;
        version = other.version_;
    }
    ELock guard(lock_);
    entries_ = std::move(entries);
    rootName_ = std::move(rootName);
    target_ = std::move(target);
    version_ = std::move(version);
}

EString EConfig::rootName() const {
    ELock guard(lock_);
    return rootName_;
}

void EConfig::setRootName(const EString& name) {
    ELock guard(lock_);
    rootName_ = name;
}

EString EConfig::target() const {
    ELock guard(lock_);
    return target_;
}

void EConfig::setTarget(const EString& target) {
    ELock guard(lock_);
    target_ = target;
}

EString EConfig::version() const {
    ELock guard(lock_);
    return version_;
}

void EConfig::setVersion(const EString& version) {
    ELock guard(lock_);
    version_ = version;
}

} // namespace fennet
