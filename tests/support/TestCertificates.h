#pragma once
// A throwaway certificate authority and server certificates, made at test run time in a temporary
// folder (removed by the destructor). Clients trust the authority through caFile(): the HTTP
// client's setCaFile, the SSL_CERT_FILE environment variable, or FFmpeg's "ca_file" option.
//
// Threads: create() and the accessors from one thread; the files may be read from any thread.

#include <string>

#include "TempFolder.h"
#include "TestHttpServer.h"

namespace testsupport {

class TestCertificates {
public:
    TestCertificates() = default;
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // Makes the authority and the three server certificates. False with a reason.
    bool create(std::string* error = nullptr);

    const std::string& folder() const { return folder_.path(); }
    // The authority's certificate (PEM): the file to trust.
    const std::string& caFile() const { return caFile_; }
    // The name OpenSSL looks the authority up by in a certificate folder ("<subject hash>.0").
    const std::string& caHashName() const { return caHashName_; }
    // For "127.0.0.1", "::1" and "localhost", signed by the authority.
    const TlsFiles& server() const { return server_; }
    // For "other.invalid" only, signed by the authority: fails host name checks on the loopback.
    const TlsFiles& otherHost() const { return otherHost_; }
    // For "127.0.0.1", "::1" and "localhost", but self-signed: not trusted.
    const TlsFiles& untrusted() const { return untrusted_; }

private:
    TempDir folder_{"certs"};
    std::string caFile_;
    std::string caHashName_;
    TlsFiles server_;
    TlsFiles otherHost_;
    TlsFiles untrusted_;
};

} // namespace testsupport
