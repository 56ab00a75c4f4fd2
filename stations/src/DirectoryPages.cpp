#include "stations/DirectoryPages.h"

#include "fennet/EConfig.h"
#include "stations/DirectoryAnswers.h"

using fennet::EString;

EString directoryStartPage(fennet::EConfig& settings) { return settings.getString(u"Directory/WebPage").trimmed(); }

EString directoryStationPage(fennet::EConfig& settings, const EString& stationId) {
    if (!isDirectoryStationId(stationId.toUtf8())) return {};
    EString page = directoryStartPage(settings);
    if (!page.endsWith(u"/")) page += u'/';
    return page + u"history/" + stationId;
}
