#pragma once
// The proxy setting as FFmpeg's http_proxy option takes it. Pure function, any thread.

#include <string>

namespace Player {

// "[user:password@]host:port" as "http://[user:password@]host:port". FFmpeg percent-decodes the
// user name and password of that URL, so plain credentials are encoded here (a password may hold
// "@", ":" or "%"); a setting that already has a scheme is taken as the URL it is.
std::string ffmpegProxyUrl(const std::string& proxy);

} // namespace Player
