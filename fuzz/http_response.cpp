// Arbitrary bytes as a server's complete answer, taken exactly as the HTTP client takes them; a
// redirect target is then split as the client's next request would split it.

#include <cstdlib>

#include "fennet/EHttpClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fennet::EHttpUrl requested = [] {
        fennet::EHttpUrl u;
        if (!fennet::parseHttpUrl(u"http://radio.example:8000/list.pls", u)) std::abort();
        return u;
    }();
    fennet::EBuffer response;
    response.append(data, size);
    fennet::EString next;
    switch (fennet::takeHttpReply(requested, response, next)) {
    case fennet::EHttpReplyInfo::Success:
        if (response.size() > size) std::abort(); // the body is a tail of the answer
        break;
    case fennet::EHttpReplyInfo::Redirect: {
        fennet::EHttpUrl u;
        if (fennet::parseHttpUrl(next, u) && (u.host.isEmpty() || u.port < 1 || u.port > 65535)) std::abort();
        break;
    }
    case fennet::EHttpReplyInfo::Failure:
        if (response.size() != size) std::abort(); // a failed answer is kept whole
        break;
    }
    return 0;
}
