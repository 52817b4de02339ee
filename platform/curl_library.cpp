// The libcurl functions that the HTTP transport calls, defined here and passed
// on to libcurl, which is opened by the first of them. Linked directly,
// libcurl and what it needs (TLS, HTTP/2, IDN, compression, Kerberos, LDAP:
// some thirty libraries) would be loaded and relocated at every start, which
// costs `--version` more than all of its own work. A function the transport
// starts to use is added to the table below; the link fails until it is.
//
// Without libcurl on the system every call fails the way libcurl's own
// calls fail, and curl_easy_strerror gives the loader's words, so the
// transport reports why it cannot be made.

#include <cstdarg>
#include <cstdint>
#include <string>

// The typed wrappers of curl.h are macros over the very names defined here.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "platform/shared_library.hpp"

namespace {

using tessarin::platform::SharedLibrary;

#define TESSARIN_CURL_FUNCTIONS(X) \
    X(curl_global_init)            \
    X(curl_version_info)           \
    X(curl_easy_init)              \
    X(curl_easy_cleanup)           \
    X(curl_easy_setopt)            \
    X(curl_easy_getinfo)           \
    X(curl_easy_perform)           \
    X(curl_easy_strerror)          \
    X(curl_free)                   \
    X(curl_share_init)             \
    X(curl_share_cleanup)          \
    X(curl_share_setopt)           \
    X(curl_slist_append)           \
    X(curl_slist_free_all)         \
    X(curl_url)                    \
    X(curl_url_cleanup)            \
    X(curl_url_get)                \
    X(curl_url_set)

// An OpenSSL-based libcurl frees all of OpenSSL's tables at exit, which costs a
// query more than its whole local check; the process's end frees them anyway.
// Asked before libcurl's own start-up, OpenSSL registers no such handler. A
// libcurl on another TLS library has no such function, and nothing is done.
void skip_tls_teardown(const SharedLibrary& library) {
    using InitCrypto = int (*)(std::uint64_t options, const void* settings);
    constexpr std::uint64_t kNoAtExit = 0x00080000;  // OPENSSL_INIT_NO_ATEXIT
    if (const auto init = library.function<InitCrypto>("OPENSSL_init_crypto")) init(kNoAtExit, nullptr);
}

struct Curl {
#define TESSARIN_CURL_MEMBER(name) decltype(&::name) name = nullptr;
    TESSARIN_CURL_FUNCTIONS(TESSARIN_CURL_MEMBER)
#undef TESSARIN_CURL_MEMBER
    /// Why the library is not there; empty once it is.
    std::string missing;

    bool loaded() const noexcept { return missing.empty(); }

    static Curl load() {
        constexpr const char* soname = "libcurl.so.4";
        Curl out;
        auto library = SharedLibrary::open(soname);
        if (!library) {
            out.missing = std::move(library.error());
            return out;
        }
#define TESSARIN_CURL_RESOLVE(name)                         \
    out.name = library->function<decltype(&::name)>(#name); \
    if (out.name == nullptr) {                              \
        Curl none;                                          \
        none.missing = std::string(soname) + ": no " #name; \
        return none;                                        \
    }
        TESSARIN_CURL_FUNCTIONS(TESSARIN_CURL_RESOLVE)
#undef TESSARIN_CURL_RESOLVE
        skip_tls_teardown(*library);
        return out;
    }
};

#undef TESSARIN_CURL_FUNCTIONS

// Never destroyed: a transfer may still be winding down on another thread
// while the process exits.
const Curl& curl() {
    static const Curl& library = *new Curl(Curl::load());
    return library;
}

/// The library's function `Member` called with `args`, or `failed` without the library.
template <auto Member, class R, class... Args>
R pass(R failed, Args... args) {
    const Curl& c = curl();
    return c.loaded() ? (c.*Member)(args...) : failed;
}

/// The same for a function without a result: nothing to do without the library.
template <auto Member, class... Args>
void pass_void(Args... args) {
    const Curl& c = curl();
    if (c.loaded()) (c.*Member)(args...);
}

}  // namespace

// curl.h fixes these signatures: the named argument before "..." is an enumeration. The
// ABI passes it as the int it promotes to, so va_start finds the arguments after it;
// clang warns about the promotion all the same.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" {

CURLcode curl_global_init(long flags) { return pass<&Curl::curl_global_init>(CURLE_FAILED_INIT, flags); }

curl_version_info_data* curl_version_info(CURLversion age) {
    return pass<&Curl::curl_version_info>(static_cast<curl_version_info_data*>(nullptr), age);
}

CURL* curl_easy_init(void) { return pass<&Curl::curl_easy_init>(static_cast<CURL*>(nullptr)); }

void curl_easy_cleanup(CURL* handle) { pass_void<&Curl::curl_easy_cleanup>(handle); }

// The option's number tells the type of its one argument, as libcurl reads it.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    const Curl& c = curl();
    if (!c.loaded()) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode code;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        code = c.curl_easy_setopt(handle, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        code = c.curl_easy_setopt(handle, option, va_arg(args, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        code = c.curl_easy_setopt(handle, option, va_arg(args, void (*)()));
    } else if (option < CURLOPTTYPE_BLOB) {
        code = c.curl_easy_setopt(handle, option, va_arg(args, curl_off_t));
    } else {
        code = c.curl_easy_setopt(handle, option, va_arg(args, void*));
    }
    va_end(args);
    return code;
}

// Every piece of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    va_list args;
    va_start(args, info);
    void* into = va_arg(args, void*);
    va_end(args);
    return pass<&Curl::curl_easy_getinfo>(CURLE_FAILED_INIT, handle, info, into);
}

CURLcode curl_easy_perform(CURL* handle) { return pass<&Curl::curl_easy_perform>(CURLE_FAILED_INIT, handle); }

const char* curl_easy_strerror(CURLcode code) {
    const Curl& c = curl();
    return c.loaded() ? c.curl_easy_strerror(code) : c.missing.c_str();
}

void curl_free(void* pointer) { pass_void<&Curl::curl_free>(pointer); }

CURLSH* curl_share_init(void) { return pass<&Curl::curl_share_init>(static_cast<CURLSH*>(nullptr)); }

CURLSHcode curl_share_cleanup(CURLSH* share) { return pass<&Curl::curl_share_cleanup>(CURLSHE_INVALID, share); }

// These are all the options of a share, each with the argument type libcurl reads.
CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
    const Curl& c = curl();
    if (!c.loaded()) return CURLSHE_INVALID;
    va_list args;
    va_start(args, option);
    CURLSHcode code = CURLSHE_BAD_OPTION;
    switch (option) {
        case CURLSHOPT_SHARE:
        case CURLSHOPT_UNSHARE:
            code = c.curl_share_setopt(share, option, va_arg(args, int));
            break;
        case CURLSHOPT_LOCKFUNC:
            code = c.curl_share_setopt(share, option, va_arg(args, curl_lock_function));
            break;
        case CURLSHOPT_UNLOCKFUNC:
            code = c.curl_share_setopt(share, option, va_arg(args, curl_unlock_function));
            break;
        case CURLSHOPT_USERDATA:
            code = c.curl_share_setopt(share, option, va_arg(args, void*));
            break;
        default:
            break;
    }
    va_end(args);
    return code;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return pass<&Curl::curl_slist_append>(static_cast<curl_slist*>(nullptr), list, text);
}

void curl_slist_free_all(curl_slist* list) { pass_void<&Curl::curl_slist_free_all>(list); }

CURLU* curl_url(void) { return pass<&Curl::curl_url>(static_cast<CURLU*>(nullptr)); }

void curl_url_cleanup(CURLU* handle) { pass_void<&Curl::curl_url_cleanup>(handle); }

CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
    return pass<&Curl::curl_url_get>(CURLUE_BAD_HANDLE, handle, what, part, flags);
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
    return pass<&Curl::curl_url_set>(CURLUE_BAD_HANDLE, handle, what, part, flags);
}

}  // extern "C"
