#include "stations/DirectoryPages.h"

#include "fennet/EConfig.h"

using fennet::EString;

EString directoryStartPage(fennet::EConfig& settings) { return settings.getString(u"Directory/WebPage").trimmed(); }

EString directoryStationPage(fennet::EConfig& settings, const EString& stationId) {
    if (stationId.isEmpty() || stationId.length() > 64) return {};
    for (char16_t c : stationId.str()) {
        const bool idCharacter = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-';
        if (!idCharacter) return {};
    }
    EString page = directoryStartPage(settings);
    if (!page.endsWith(u"/")) page += u'/';
    return page + u"history/" + stationId;
}
