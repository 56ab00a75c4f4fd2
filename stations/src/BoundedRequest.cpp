#include "stations/BoundedRequest.h"

#include <algorithm>
#include <string>

#include "fennet/EConfig.h"
#include "fennet/EHttpClient.h"
#include "stations/SystemProxy.h"

using fennet::EString;

namespace {

// The status line of an unrecognised answer, which the client leaves in the buffer.
EString statusLineOf(const fennet::EBuffer& response) {
    const std::string head(reinterpret_cast<const char*>(response.data()), std::min<size_t>(response.size(), 200));
    if (head.rfind("HTTP/", 0) != 0) return {};
    const size_t end = head.find_first_of("\r\n");
    return EString::fromUtf8(head.substr(0, end));
}

} // namespace

HttpRequestSettings httpRequestSettings(fennet::EConfig& settings, const EString& userAgent) {
    HttpRequestSettings request;
    request.userAgent = userAgent;
    request.proxyHost = effectiveProxyHost(settings);
    request.proxyPort = effectiveProxyPort(settings);
    return request;
}

bool boundedGet(const HttpRequestSettings& request, const EString& url, bool acceptCompression,
                fennet::EBuffer& body, EString& reason) {
    const RequestBounds& bounds = request.bounds;
    fennet::EHttpClient client(request.userAgent, request.proxyHost, request.proxyPort);
    client.setTimeouts(bounds.connectMs, bounds.receiveMs);
    client.setMaxResponseSize(bounds.maxBytes);
    client.setCancel(request.cancel);
    client.setDeadline(bounds.totalMs);
    body.clear();
    if (client.get(url, body, acceptCompression)) return true;

    const fennet::EHttpClient::Ending ending = client.lastEnding();
    if (request.cancel.isCancelled())
        reason = u"cancelled";
    else if (ending == fennet::EHttpClient::Ending::Deadline)
        reason = EString::format(u"no complete answer within %g s", bounds.totalMs / 1000.0);
    else if (ending == fennet::EHttpClient::Ending::TooLarge)
        reason = EString::format(u"the answer is larger than %llu bytes", static_cast<unsigned long long>(bounds.maxBytes));
    else if (EString status = statusLineOf(body); !status.isEmpty() && status.find(u" 200") < 0)
        reason = u"the server answered " + status;
    else if (!body.isEmpty())
        reason = u"the answer was cut short";
    else
        reason = u"no answer (connection failed or timed out)";
    body.clear();
    return false;
}
