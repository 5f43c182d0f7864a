// libcurl is opened at its first call, by the HTTP client's worker once the
// window is up (engine.hpp), not by the dynamic loader at exec. Binding
// libcurl and the libraries it brings (OpenSSL, GnuTLS, LDAP, RTMP, SSH)
// cost the start about 20 ms before main, ahead of the window.
//
// The program calls curl's API as declared in <curl/curl.h>; these are its
// definitions, each forwarding to the function of the same name in the
// library opened here. A variadic option call is forwarded with its one
// argument read as the type curl itself reads for that option. Being
// curl's own names, the definitions must not meet its type-checking macros.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <string>

#include "fw/errors.hpp"

namespace {

constexpr const char* library_name = "libcurl.so.4";

void* library() {
    static void* const opened = [] {
        void* h = dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
        // As the dynamic loader would have refused the start without it.
        if (!h) {
            const char* why = dlerror();
            fw::fatal(std::string("cannot load the HTTP client's library: ") + (why ? why : library_name));
        }
        return h;
    }();
    return opened;
}

template <class F>
F* bound(const char* name) {
    void* f = dlsym(library(), name);
    if (!f) fw::fatal(std::string("the HTTP client's library ") + library_name + " has no " + name);
    return reinterpret_cast<F*>(f);
}

// Each function is looked up once, at its first call.
#define FW_CURL(name) \
    static auto* const real = bound<decltype(::name)>(#name); \
    return real

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) { FW_CURL(curl_global_init)(flags); }

CURL* curl_easy_init(void) { FW_CURL(curl_easy_init)(); }
void curl_easy_cleanup(CURL* h) { FW_CURL(curl_easy_cleanup)(h); }
void curl_easy_reset(CURL* h) { FW_CURL(curl_easy_reset)(h); }
CURLcode curl_easy_pause(CURL* h, int bitmask) { FW_CURL(curl_easy_pause)(h, bitmask); }
const char* curl_easy_strerror(CURLcode code) { FW_CURL(curl_easy_strerror)(code); }

// curl numbers its options by the type of their argument.
CURLcode curl_easy_setopt(CURL* h, CURLoption option, ...) {
    static auto* const real = bound<decltype(::curl_easy_setopt)>("curl_easy_setopt");
    va_list ap;
    va_start(ap, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        rc = real(h, option, va_arg(ap, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        rc = real(h, option, va_arg(ap, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using any_function = void (*)(void);
        rc = real(h, option, va_arg(ap, any_function));
    } else if (option < CURLOPTTYPE_BLOB) {
        rc = real(h, option, va_arg(ap, curl_off_t));
    } else {
        rc = real(h, option, va_arg(ap, void*));
    }
    va_end(ap);
    return rc;
}

// Every piece of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL* h, CURLINFO info, ...) {
    static auto* const real = bound<decltype(::curl_easy_getinfo)>("curl_easy_getinfo");
    va_list ap;
    va_start(ap, info);
    void* out = va_arg(ap, void*);
    va_end(ap);
    return real(h, info, out);
}

CURLM* curl_multi_init(void) { FW_CURL(curl_multi_init)(); }
CURLMcode curl_multi_cleanup(CURLM* m) { FW_CURL(curl_multi_cleanup)(m); }
CURLMcode curl_multi_add_handle(CURLM* m, CURL* h) { FW_CURL(curl_multi_add_handle)(m, h); }
CURLMcode curl_multi_remove_handle(CURLM* m, CURL* h) { FW_CURL(curl_multi_remove_handle)(m, h); }
CURLMcode curl_multi_perform(CURLM* m, int* running) { FW_CURL(curl_multi_perform)(m, running); }
CURLMsg* curl_multi_info_read(CURLM* m, int* left) { FW_CURL(curl_multi_info_read)(m, left); }
CURLMcode curl_multi_poll(CURLM* m, struct curl_waitfd extra[], unsigned int n, int timeout_ms, int* ret) {
    FW_CURL(curl_multi_poll)(m, extra, n, timeout_ms, ret);
}
CURLMcode curl_multi_wakeup(CURLM* m) { FW_CURL(curl_multi_wakeup)(m); }
const char* curl_multi_strerror(CURLMcode code) { FW_CURL(curl_multi_strerror)(code); }

CURLSH* curl_share_init(void) { FW_CURL(curl_share_init)(); }
CURLSHcode curl_share_cleanup(CURLSH* s) { FW_CURL(curl_share_cleanup)(s); }
const char* curl_share_strerror(CURLSHcode code) { FW_CURL(curl_share_strerror)(code); }

// The share's options are not numbered by type: each is read as curl reads it.
CURLSHcode curl_share_setopt(CURLSH* s, CURLSHoption option, ...) {
    static auto* const real = bound<decltype(::curl_share_setopt)>("curl_share_setopt");
    va_list ap;
    va_start(ap, option);
    CURLSHcode rc = CURLSHE_BAD_OPTION;
    switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE: rc = real(s, option, va_arg(ap, int)); break;
    case CURLSHOPT_LOCKFUNC: rc = real(s, option, va_arg(ap, curl_lock_function)); break;
    case CURLSHOPT_UNLOCKFUNC: rc = real(s, option, va_arg(ap, curl_unlock_function)); break;
    case CURLSHOPT_USERDATA: rc = real(s, option, va_arg(ap, void*)); break;
    default: break;
    }
    va_end(ap);
    return rc;
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) { FW_CURL(curl_slist_append)(list, text); }
void curl_slist_free_all(struct curl_slist* list) { FW_CURL(curl_slist_free_all)(list); }

}  // extern "C"
