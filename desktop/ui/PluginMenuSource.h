#pragma once
// What the Settings menu's "Plugins" sub-menu lists and does; the plug-in host provides it. Window
// thread only.

#include <QString>

#include <vector>

namespace UI {

class PluginMenuSource {
public:
    struct Entry {
        QString description;
        bool enabled = false;
    };
    virtual ~PluginMenuSource() = default;
    // The loaded plug-ins in the loader's order; the sub-menu is left out while there are none.
    virtual std::vector<Entry> plugins() const = 0;
    virtual void toggle(int index) = 0;
    virtual void configure(int index) = 0;
};

} // namespace UI
