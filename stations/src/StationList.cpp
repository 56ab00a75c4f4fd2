#include "stations/StationList.h"

#include <cstring>

#include "fennet/EBuffer.h"
#include "fennet/XmlTree.h"

using fennet::EString;
using fennet::XmlElement;

namespace {

EString attributeText(const XmlElement& element, std::string_view name) {
    const std::string* value = element.attribute(name);
    return value ? EString::fromUtf8(*value) : EString();
}

StationNode* findNumber(StationNode& node, int32_t number, StationNode** parent) {
    for (auto& child : node.children) {
        if (child->number == number) {
            if (parent) *parent = &node;
            return child.get();
        }
        if (StationNode* found = findNumber(*child, number, parent)) return found;
    }
    return nullptr;
}

StationNode* findGroupIn(StationNode& node, const EString& title) {
    for (auto& child : node.children) {
        if (!child->isGroup()) continue;
        if (child->title == title) return child.get();
        if (StationNode* found = findGroupIn(*child, title)) return found;
    }
    return nullptr;
}

void writeEntries(const StationNode& node, XmlElement& parent, bool withIds) {
    for (const auto& child : node.children) {
        if (child->isGroup()) {
            XmlElement& group = parent.appendChild("Group");
            group.setAttribute("title", child->title.toUtf8());
            writeEntries(*child, group, withIds);
        } else if (child->isSeparator()) {
            parent.appendChild("Separator");
        } else {
            XmlElement& station = parent.appendChild("Station");
            if (withIds) station.setAttribute("id", child->stationId.toUtf8());
            station.setAttribute("title", child->title.toUtf8());
            station.setAttribute("url", child->url.toUtf8());
            for (const EString& source : child->sources) station.appendChild("Source").text = source.toUtf8();
        }
    }
}

} // namespace

void StationList::clear() {
    root_ = StationNode();
    nextNumber_ = 1;
    modified_ = false;
}

// Stations are numbered as they are met, so numbers follow document order.
void StationList::readEntries(const XmlElement& element, StationNode& group) {
    for (const XmlElement& child : element.children) {
        auto node = std::make_unique<StationNode>();
        if (child.name == "Group") {
            node->title = attributeText(child, "title");
            readEntries(child, *node);
        } else if (child.name == "Station") {
            node->number = nextNumber_++;
            node->stationId = attributeText(child, "id");
            node->title = attributeText(child, "title");
            node->url = attributeText(child, "url");
            for (const XmlElement& source : child.children) {
                // Checked after conversion: text of characters EString cannot hold ends up empty.
                EString text = EString::fromUtf8(source.text);
                if (!text.isEmpty()) node->sources.push_back(std::move(text));
            }
        } else if (child.name == "Separator") {
            node->title = u"-";
        } else {
            continue;
        }
        group.children.push_back(std::move(node));
    }
}

bool StationList::load(const EString& path) {
    if (!path.isEmpty()) path_ = path;
    clear();
    fennet::EBuffer bytes;
    if (!bytes.loadFile(path_)) return true;

    // Fed in pieces that end after a ">" and never marked final, so a file cut short after a
    // complete tag still gives the entries before the cut.
    fennet::XmlParser parser(kMaxDepth);
    const char* data = reinterpret_cast<const char*>(bytes.data());
    const size_t size = bytes.size();
    size_t start = 0;
    while (start < size) {
        const void* gt = std::memchr(data + start, '>', size - start);
        const size_t end = gt ? static_cast<size_t>(static_cast<const char*>(gt) - data) + 1 : size;
        if (!parser.feed(data + start, end - start, false)) return false;
        start = end;
    }
    if (std::unique_ptr<XmlElement> root = parser.takeRoot()) readEntries(*root, root_);
    return true;
}

bool StationList::save() {
    XmlElement document("Ravlune");
    document.setAttribute("version", "Ravlune Radio Favorites");
    writeEntries(root_, document, false);
    fennet::XmlWriteOptions options;
    options.selfCloseEmpty = true;
    if (!fennet::saveXmlFile(path_, document, options)) return false;
    modified_ = false;
    return true;
}

void StationList::writeTree(const StationNode& root, XmlElement& document) { writeEntries(root, document, true); }

StationNode* StationList::addEntry(std::unique_ptr<StationNode> node, StationNode* group) {
    node->number = nextNumber_++;
    StationNode& parent = group ? *group : root_;
    parent.children.push_back(std::move(node));
    modified_ = true;
    return parent.children.back().get();
}

// Number 0 marks every group and separator read from a file, so it names no entry.
StationNode* StationList::findByNumber(int32_t number) {
    return number > 0 ? findNumber(root_, number, nullptr) : nullptr;
}

StationNode* StationList::findParent(int32_t number) {
    StationNode* parent = nullptr;
    if (number <= 0) return nullptr;
    findNumber(root_, number, &parent);
    return parent;
}

StationNode* StationList::findGroup(const EString& title) { return findGroupIn(root_, title); }
