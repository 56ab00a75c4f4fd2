#include "TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace testsupport {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key newKey() { return Key(EVP_EC_gen("P-256"), &EVP_PKEY_free); }

bool addExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
    if (!ext) return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A certificate for key named cn; signed by issuer (cert and key), or by itself when issuer is null.
Cert makeCert(EVP_PKEY* key, const char* cn, const char* altNames, X509* issuer, EVP_PKEY* issuerKey) {
    Cert cert(X509_new(), &X509_free);
    if (!cert) return cert;
    X509* x = cert.get();
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f; // positive
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    bool ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x));
    BN_free(bn);
    ok = ok && X509_set_version(x, 2) && X509_gmtime_adj(X509_getm_notBefore(x), -3600) &&
         X509_gmtime_adj(X509_getm_notAfter(x), 7 * 86400) && X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    ok = ok && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    ok = ok && X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
    bool isCa = altNames == nullptr;
    ok = ok && addExtension(x, &ctx, NID_basic_constraints, isCa ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
         addExtension(x, &ctx, NID_key_usage, isCa ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature") &&
         addExtension(x, &ctx, NID_subject_key_identifier, "hash") &&
         addExtension(x, &ctx, NID_authority_key_identifier, "keyid:always");
    if (!isCa)
        ok = ok && addExtension(x, &ctx, NID_ext_key_usage, "serverAuth") &&
             addExtension(x, &ctx, NID_subject_alt_name, altNames);
    ok = ok && X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()) > 0;
    if (!ok) cert.reset();
    return cert;
}

bool writeCert(const std::string& path, X509* cert) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    bool ok = PEM_write_X509(f, cert) == 1;
    return std::fclose(f) == 0 && ok;
}

bool writeKey(const std::string& path, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    return std::fclose(f) == 0 && ok;
}

} // namespace

bool TestCertificates::create(std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    const std::string& folder = folder_.path();

    Key caKey = newKey();
    if (!caKey) return fail("cannot make a key");
    Cert ca = makeCert(caKey.get(), "Ravlune Test CA", nullptr, nullptr, nullptr);
    caFile_ = folder + "/ca.pem";
    if (!ca || !writeCert(caFile_, ca.get())) return fail("cannot make the authority");
    char hashName[16];
    std::snprintf(hashName, sizeof hashName, "%08lx.0", X509_subject_name_hash(ca.get()));
    caHashName_ = hashName;

    const char* loopback = "IP:127.0.0.1,IP:::1,DNS:localhost";
    struct Leaf {
        TlsFiles* files;
        const char* stem;
        const char* cn;
        const char* altNames;
        bool signedByCa;
    } leaves[] = {
        {&server_, "server", "127.0.0.1", loopback, true},
        {&otherHost_, "other", "other.invalid", "DNS:other.invalid", true},
        {&untrusted_, "untrusted", "127.0.0.1", loopback, false},
    };
    for (const Leaf& leaf : leaves) {
        Key key = newKey();
        if (!key) return fail("cannot make a key");
        Cert cert = makeCert(key.get(), leaf.cn, leaf.altNames, leaf.signedByCa ? ca.get() : nullptr,
                             leaf.signedByCa ? caKey.get() : nullptr);
        leaf.files->certFile = folder + "/" + leaf.stem + ".pem";
        leaf.files->keyFile = folder + "/" + leaf.stem + ".key";
        if (!cert || !writeCert(leaf.files->certFile, cert.get()) || !writeKey(leaf.files->keyFile, key.get()))
            return fail("cannot make a server certificate");
    }
    return true;
}

} // namespace testsupport
