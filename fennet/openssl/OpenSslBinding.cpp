// OpenSSL, bound at the first use of TLS instead of at launch. Debian links libssl and libcrypto
// to bind all of their symbols at load, which costs about 2 ms of every start (some 19 000
// relocations) while most stations are plain http. The functions this program and its FFmpeg
// call are defined here and forwarded to the library, loaded on the first call; one that is not
// listed is a link error, and a signature that differs from OpenSSL's header does not compile.
//
// Any thread may make the first call: the library is loaded once under the C++ static-init lock.
#include <dlfcn.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <type_traits>

namespace {

#define FENNET_STRING(x) #x
#define FENNET_SONAME(major) "libssl.so." FENNET_STRING(major)

void* library() {
    static void* const handle = [] {
        void* loaded = dlopen(FENNET_SONAME(OPENSSL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        if (loaded == nullptr) {
            std::fprintf(stderr, "TLS is not available: %s\n", dlerror());
            return loaded;
        }
        // Before anything else starts the library: never clean up at exit, where its handler
        // would run among the program's own and could free what a thread still ending uses.
        using Init = decltype(&OPENSSL_init_crypto);
        if (auto init = reinterpret_cast<Init>(dlsym(loaded, "OPENSSL_init_crypto")))
            init(OPENSSL_INIT_NO_ATEXIT, nullptr);
        return loaded;
    }();
    return handle;
}

// Without the library every call fails as OpenSSL's own calls fail: a null object, 0 or no error.
template <typename Result> Result failed() {
    if constexpr (!std::is_void_v<Result>) return Result{};
}

template <typename Function> Function* resolve(const char* name) {
    void* handle = library();
    return handle == nullptr ? nullptr : reinterpret_cast<Function*>(dlsym(handle, name));
}

} // namespace

#define FENNET_FORWARD(result, name, parameters, arguments)       \
    extern "C" result name parameters {                           \
        static auto* const real = resolve<decltype(name)>(#name); \
        if (real == nullptr) return failed<result>();             \
        return real arguments;                                    \
    }

FENNET_FORWARD(int, OPENSSL_init_crypto, (uint64_t opts, const OPENSSL_INIT_SETTINGS* settings), (opts, settings))
FENNET_FORWARD(void, ERR_clear_error, (void), ())
FENNET_FORWARD(char*, ERR_error_string, (unsigned long e, char* buf), (e, buf))
FENNET_FORWARD(unsigned long, ERR_get_error, (void), ())
FENNET_FORWARD(int, EVP_EncodeBlock, (unsigned char* t, const unsigned char* f, int n), (t, f, n))

FENNET_FORWARD(void, BIO_clear_flags, (BIO * b, int flags), (b, flags))
FENNET_FORWARD(long, BIO_ctrl, (BIO * bp, int cmd, long larg, void* parg), (bp, cmd, larg, parg))
FENNET_FORWARD(size_t, BIO_ctrl_pending, (BIO * b), (b))
FENNET_FORWARD(int, BIO_free, (BIO * a), (a))
FENNET_FORWARD(void*, BIO_get_data, (BIO * a), (a))
FENNET_FORWARD(void, BIO_meth_free, (BIO_METHOD * biom), (biom))
FENNET_FORWARD(BIO_METHOD*, BIO_meth_new, (int type, const char* name), (type, name))
FENNET_FORWARD(int, BIO_meth_set_create, (BIO_METHOD * biom, int (*create)(BIO*)), (biom, create))
FENNET_FORWARD(int, BIO_meth_set_ctrl, (BIO_METHOD * biom, long (*ctrl)(BIO*, int, long, void*)), (biom, ctrl))
FENNET_FORWARD(int, BIO_meth_set_destroy, (BIO_METHOD * biom, int (*destroy)(BIO*)), (biom, destroy))
FENNET_FORWARD(int, BIO_meth_set_puts, (BIO_METHOD * biom, int (*puts)(BIO*, const char*)), (biom, puts))
FENNET_FORWARD(int, BIO_meth_set_read, (BIO_METHOD * biom, int (*read)(BIO*, char*, int)), (biom, read))
FENNET_FORWARD(int, BIO_meth_set_write, (BIO_METHOD * biom, int (*write)(BIO*, const char*, int)), (biom, write))
FENNET_FORWARD(BIO*, BIO_new, (const BIO_METHOD* type), (type))
FENNET_FORWARD(int, BIO_read, (BIO * b, void* data, int dlen), (b, data, dlen))
FENNET_FORWARD(const BIO_METHOD*, BIO_s_mem, (void), ())
FENNET_FORWARD(void, BIO_set_data, (BIO * a, void* ptr), (a, ptr))
FENNET_FORWARD(void, BIO_set_flags, (BIO * b, int flags), (b, flags))
FENNET_FORWARD(void, BIO_set_init, (BIO * a, int init), (a, init))
FENNET_FORWARD(int, BIO_write, (BIO * b, const void* data, int dlen), (b, data, dlen))

FENNET_FORWARD(const SSL_METHOD*, TLS_client_method, (void), ())
FENNET_FORWARD(const SSL_METHOD*, TLS_server_method, (void), ())
FENNET_FORWARD(SSL_CTX*, SSL_CTX_new, (const SSL_METHOD* meth), (meth))
FENNET_FORWARD(void, SSL_CTX_free, (SSL_CTX * ctx), (ctx))
FENNET_FORWARD(long, SSL_CTX_ctrl, (SSL_CTX * ctx, int cmd, long larg, void* parg), (ctx, cmd, larg, parg))
FENNET_FORWARD(int, SSL_CTX_load_verify_locations, (SSL_CTX * ctx, const char* CAfile, const char* CApath),
               (ctx, CAfile, CApath))
FENNET_FORWARD(int, SSL_CTX_set_default_verify_paths, (SSL_CTX * ctx), (ctx))
FENNET_FORWARD(uint64_t, SSL_CTX_set_options, (SSL_CTX * ctx, uint64_t op), (ctx, op))
FENNET_FORWARD(void, SSL_CTX_set_verify, (SSL_CTX * ctx, int mode, SSL_verify_cb callback), (ctx, mode, callback))
FENNET_FORWARD(int, SSL_CTX_use_PrivateKey_file, (SSL_CTX * ctx, const char* file, int type), (ctx, file, type))
FENNET_FORWARD(int, SSL_CTX_use_certificate_chain_file, (SSL_CTX * ctx, const char* file), (ctx, file))

FENNET_FORWARD(SSL*, SSL_new, (SSL_CTX * ctx), (ctx))
FENNET_FORWARD(void, SSL_free, (SSL * ssl), (ssl))
FENNET_FORWARD(long, SSL_ctrl, (SSL * ssl, int cmd, long larg, void* parg), (ssl, cmd, larg, parg))
FENNET_FORWARD(int, SSL_accept, (SSL * ssl), (ssl))
FENNET_FORWARD(int, SSL_connect, (SSL * ssl), (ssl))
FENNET_FORWARD(void, SSL_set_connect_state, (SSL * s), (s))
FENNET_FORWARD(int, SSL_shutdown, (SSL * s), (s))
FENNET_FORWARD(int, SSL_read, (SSL * ssl, void* buf, int num), (ssl, buf, num))
FENNET_FORWARD(int, SSL_read_ex, (SSL * ssl, void* buf, size_t num, size_t* readbytes), (ssl, buf, num, readbytes))
FENNET_FORWARD(int, SSL_write, (SSL * ssl, const void* buf, int num), (ssl, buf, num))
FENNET_FORWARD(int, SSL_write_ex, (SSL * s, const void* buf, size_t num, size_t* written), (s, buf, num, written))
FENNET_FORWARD(int, SSL_get_error, (const SSL* s, int ret_code), (s, ret_code))
FENNET_FORWARD(BIO*, SSL_get_rbio, (const SSL* s), (s))
FENNET_FORWARD(BIO*, SSL_get_wbio, (const SSL* s), (s))
FENNET_FORWARD(void, SSL_set_bio, (SSL * s, BIO* rbio, BIO* wbio), (s, rbio, wbio))
FENNET_FORWARD(long, SSL_get_verify_result, (const SSL* ssl), (ssl))
FENNET_FORWARD(X509_VERIFY_PARAM*, SSL_get0_param, (SSL * ssl), (ssl))
FENNET_FORWARD(int, SSL_set1_host, (SSL * s, const char* hostname), (s, hostname))
FENNET_FORWARD(void, SSL_set_hostflags, (SSL * s, unsigned int flags), (s, flags))

FENNET_FORWARD(int, X509_VERIFY_PARAM_set1_host, (X509_VERIFY_PARAM * param, const char* name, size_t namelen),
               (param, name, namelen))
FENNET_FORWARD(int, X509_VERIFY_PARAM_set1_ip_asc, (X509_VERIFY_PARAM * param, const char* ipasc), (param, ipasc))
FENNET_FORWARD(void, X509_VERIFY_PARAM_set_hostflags, (X509_VERIFY_PARAM * param, unsigned int flags), (param, flags))
