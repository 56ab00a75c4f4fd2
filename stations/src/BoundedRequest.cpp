#include "stations/BoundedRequest.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "fennet/EConfig.h"
#include "fennet/EHttpClient.h"
#include "stations/SystemProxy.h"

using fennet::EString;

namespace {

// Cancels its token once the time is up or the owner's token is cancelled, whichever comes first
// (the owner's within 50 ms).
class RequestTimer {
public:
    RequestTimer(int totalMs, fennet::ECancelToken outer)
        : deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs)), outer_(outer),
          thread_([this] { watch(); }) {}
    ~RequestTimer() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    RequestTimer(const RequestTimer&) = delete;
    RequestTimer& operator=(const RequestTimer&) = delete;

    // Taken before the watch starts: a token taken after a cancel would be a fresh one.
    const fennet::ECancelToken& token() const { return token_; }
    bool expired() const { return expired_.load(); }

private:
    void watch() {
        std::unique_lock<std::mutex> guard(mutex_);
        while (!done_) {
            if (outer_.isCancelled()) break;
            if (std::chrono::steady_clock::now() >= deadline_) {
                expired_ = true;
                break;
            }
            const auto step = std::min(deadline_, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
            wake_.wait_until(guard, step);
        }
        raised_.cancel();
    }

    const std::chrono::steady_clock::time_point deadline_;
    const fennet::ECancelToken outer_;
    fennet::ECancelSource raised_;
    const fennet::ECancelToken token_ = raised_.token();
    std::atomic<bool> expired_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_; // last: starts once everything above exists
};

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
    body.clear();
    bool ok = false;
    bool expired = false;
    {
        RequestTimer timer(bounds.totalMs, request.cancel);
        client.setCancel(timer.token());
        ok = client.get(url, body, acceptCompression);
        expired = timer.expired();
    }
    if (ok) return true;

    if (request.cancel.isCancelled())
        reason = u"cancelled";
    else if (expired)
        reason = EString::format(u"no complete answer within %g s", bounds.totalMs / 1000.0);
    else if (body.size() + fennet::EHttpClient::kReceiveBlock > bounds.maxBytes)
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
