/*
 * Moves cookies between a curl share and a file. load reads an earlier run's file into the share
 * through a short-lived handle. save flushes the share through one handle kept for later saves,
 * then makes the file owner-only. Failures are reported only once for each cookie_file.
 */
#include "services/http/cookies.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>

#include "fw/errors.hpp"

namespace fw::http {

void cookie_file::fault(const std::string& what) {
    // After the first report, later faults on this object stay silent.
    if (reported_) return;
    reported_ = true;
    report("The HTTP client's cookie file " + path_ + " " + what);
}

void cookie_file::load() {
    // A file that does not exist yet is not a fault: the run starts with no cookies.
    if (path_.empty() || !g_file_test(path_.c_str(), G_FILE_TEST_EXISTS)) return;
    easy_ptr loader(curl_easy_init());
    if (!loader) return fault("could not be read: curl could not make a handle");
    CURLcode code = curl_easy_setopt(loader.get(), CURLOPT_SHARE, share_);
    if (code == CURLE_OK) code = curl_easy_setopt(loader.get(), CURLOPT_COOKIEFILE, path_.c_str());
    // COOKIEFILE only names the file. RELOAD makes curl read it now, while the loader handle still
    // exists.
    if (code == CURLE_OK) code = curl_easy_setopt(loader.get(), CURLOPT_COOKIELIST, "RELOAD");
    if (code != CURLE_OK) fault(std::string("could not be read: ") + curl_easy_strerror(code));
}

void cookie_file::save() {
    if (path_.empty()) return;
    // The writer is built at the first save and kept. If its setup fails it is reset, so the next
    // save tries again.
    if (!writer_) {
        writer_.reset(curl_easy_init());
        if (!writer_) return fault("could not be written: curl could not make a handle");
        CURLcode code = curl_easy_setopt(writer_.get(), CURLOPT_SHARE, share_);
        if (code == CURLE_OK) code = curl_easy_setopt(writer_.get(), CURLOPT_COOKIEJAR, path_.c_str());
        if (code != CURLE_OK) {
            writer_.reset();
            return fault(std::string("could not be written: ") + curl_easy_strerror(code));
        }
    }
    if (CURLcode code = curl_easy_setopt(writer_.get(), CURLOPT_COOKIELIST, "FLUSH"); code != CURLE_OK)
        return fault(std::string("could not be written: ") + curl_easy_strerror(code));
    // A file that does not exist is not reported; any other chmod error is.
    if (g_chmod(path_.c_str(), 0600) != 0 && errno != ENOENT)
        fault(std::string("could not be made private to the user: ") + g_strerror(errno));
}

}  // namespace fw::http
