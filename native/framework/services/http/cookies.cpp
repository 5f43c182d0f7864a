#include "services/http/cookies.hpp"

#include <glib.h>
#include <glib/gstdio.h>

namespace fw::http {

void cookie_file::load() {
    if (path_.empty() || !g_file_test(path_.c_str(), G_FILE_TEST_EXISTS)) return;
    easy_ptr loader(curl_easy_init());
    curl_easy_setopt(loader.get(), CURLOPT_SHARE, share_);
    curl_easy_setopt(loader.get(), CURLOPT_COOKIEFILE, path_.c_str());
    curl_easy_setopt(loader.get(), CURLOPT_COOKIELIST, "RELOAD");
}

void cookie_file::save() {
    if (path_.empty()) return;
    if (!writer_) {
        writer_.reset(curl_easy_init());
        curl_easy_setopt(writer_.get(), CURLOPT_SHARE, share_);
        curl_easy_setopt(writer_.get(), CURLOPT_COOKIEJAR, path_.c_str());
    }
    curl_easy_setopt(writer_.get(), CURLOPT_COOKIELIST, "FLUSH");
    g_chmod(path_.c_str(), 0600);
}

}  // namespace fw::http
