#include "services/http/curl_handles.hpp"

#include <glib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fw::http {

test_seams read_test_seams([[maybe_unused]] const std::string& env_prefix, [[maybe_unused]] const std::string& dir) {
    test_seams seams;
#ifdef FW_TEST_SEAMS
    // Tests reach their fixture server under the real hosts' names and
    // trust its certificate. Only the test build has this.
    if (const char* to = std::getenv((env_prefix + "CONNECT_TO").c_str()); to && *to) {
        std::stringstream ss(to);
        std::string entry;
        while (std::getline(ss, entry, ','))
            if (!entry.empty()) seams.connect_to.reset(curl_slist_append(seams.connect_to.release(), entry.c_str()));
    }
    if (const char* ca = std::getenv((env_prefix + "CA_FILE").c_str()); ca && *ca) {
        std::string pem;
        for (const char* bundle : {"/etc/ssl/certs/ca-certificates.crt", ca}) {
            std::ifstream in(bundle, std::ios::binary);
            pem.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            pem += "\n";
        }
        // A file, not a blob: curl then keeps the one store it reads.
        std::string path = dir + "/.test-trust.pem";
        if (g_file_set_contents(path.c_str(), pem.data(), static_cast<gssize>(pem.size()), nullptr)) seams.ca_file = path;
    }
#endif
    return seams;
}

// Set alone (without the CA directory Debian's curl also has by default), the
// bundle is read once into a store the multi handle keeps for every
// connection, instead of once per connection at about half a megabyte each.
std::string default_trust_file() {
    easy_ptr probe(curl_easy_init());
    char* path = nullptr;
    if (!probe || curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &path) != CURLE_OK || !path) return {};
    return g_file_test(path, G_FILE_TEST_IS_REGULAR) ? path : std::string();
}

result<multi_ptr> new_multi() {
    if (CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
        return make_error(errc::unavailable, std::string("curl could not be set up: ") + curl_easy_strerror(code));
    multi_ptr multi(curl_multi_init());
    if (!multi) return make_error(errc::unavailable, "curl could not make the handle that runs the transfers");
    return multi;
}

result<share_ptr> new_share() {
    share_ptr share(curl_share_init());
    if (!share) return make_error(errc::unavailable, "curl could not make the share of cookies and connections");
    for (curl_lock_data shared : {CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION})
        if (CURLSHcode code = curl_share_setopt(share.get(), CURLSHOPT_SHARE, shared); code != CURLSHE_OK)
            return make_error(errc::unavailable,
                              std::string("curl could not share cookies and connections: ") + curl_share_strerror(code));
    return share;
}

}  // namespace fw::http
