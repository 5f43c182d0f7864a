// Writing text files, only to paths the user chose in a save dialog during this
// run. The text arrives as the raw UTF-8 body; the path URI-encoded in the
// call header "path".
#include <glib.h>
#include <glib/gstdio.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fw/gobject.hpp"
#include "fw/services.hpp"

namespace fw::services {
namespace {

// GLib's message names the temporary file it wrote beside the target
// ("…/b3.json.4ASR03"), which the user never chose: only its cause is kept.
std::string write_failure(const std::string& path, const std::string& message) {
    auto cut = message.rfind(": ");
    return "failed to write " + path + ": " + (cut == std::string::npos ? message : message.substr(cut + 2));
}

// Whether `bytes` is UTF-8 text. NUL is a character like any other (a
// source the user typed may hold one), but GLib's check stops at it, so
// each stretch between NULs is checked on its own.
bool valid_utf8(const std::vector<std::uint8_t>& bytes) {
    const char* at = reinterpret_cast<const char*>(bytes.data());
    const char* end = at + bytes.size();
    while (at < end) {
        const char* nul = static_cast<const char*>(std::memchr(at, '\0', static_cast<std::size_t>(end - at)));
        const char* stop = nul ? nul : end;
        if (!g_utf8_validate_len(at, static_cast<gsize>(stop - at), nullptr)) return false;
        at = nul ? nul + 1 : end;
    }
    return true;
}

class fs_service final : public plugin {
public:
    std::string name() const override { return "fs"; }

    result<void> install(app& a, registry& ops) override {
        app_ = &a;
        using s = fs_service;
        static constexpr op_entry<s> table[] = {
            {"fs.write_text_file", [](s& self, call c, reply r) { self.write_text_file(std::move(c), r); }},
        };
        return ops.add_all(*this, table);
    }

private:
    void write_text_file(call c, const reply& r) {
        auto it = c.headers.find("path");
        if (it == c.headers.end() || it->second.empty()) return r.reject("fs.write_text_file: no path given");
        gchar_ptr decoded(g_uri_unescape_string(it->second.c_str(), nullptr));
        if (!decoded) return r.reject("fs.write_text_file: the path is not valid URI-encoded text");
        std::string path = decoded.get();
        if (!app_->writable_paths().allows(path))
            return r.reject("forbidden path: " + path + " (only a file chosen in the save dialog may be written)");
        if (!valid_utf8(c.body))
            return r.reject("fs.write_text_file: the text is not valid UTF-8");
        app_->run_in_background(r, [path, body = std::move(c.body), r] {
            // Written beside the target and renamed over it: a failed write
            // never leaves half a file in place of the old one.
            GError* e = nullptr;
            if (!g_file_set_contents_full(path.c_str(), reinterpret_cast<const char*>(body.data()),
                                          static_cast<gssize>(body.size()), G_FILE_SET_CONTENTS_CONSISTENT, 0644, &e))
                return r.reject(write_failure(path, from_gerror(e).message));
            r.resolve(nullptr);
        });
    }

    app* app_ = nullptr;
};

}  // namespace

std::unique_ptr<plugin> file_system() { return std::make_unique<fs_service>(); }

}  // namespace fw::services
