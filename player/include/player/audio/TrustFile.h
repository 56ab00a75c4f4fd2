#pragma once
// The certificate file FFmpeg's TLS is given for https streams. The TLS library FFmpeg is built
// with (GnuTLS on Debian) trusts the system store and ignores SSL_CERT_FILE and SSL_CERT_DIR,
// which the playlist client honours through OpenSSL: the same trust is rebuilt here as one PEM
// bundle, so a station whose playlist downloads also plays. An FFmpeg whose TLS is OpenSSL reads
// them itself and needs no bundle.

#include <string>

namespace Player {

// Any thread. `explicitFile` (the stream options' file) wins when given. Otherwise empty with
// neither variable set (FFmpeg's own system store) or when FFmpeg's TLS is OpenSSL (which reads
// them itself). Else a file holding, as OpenSSL reads them, SSL_CERT_FILE (or the system bundle)
// and the certificates of every folder of SSL_CERT_DIR (colon-separated; or none beyond the
// system bundle) under their hash names. The bundle lives in memory for the process's lifetime
// ("/proc/self/fd/N") and is rebuilt only when the variables change.
std::string streamTrustFile(const std::string& explicitFile);

} // namespace Player
