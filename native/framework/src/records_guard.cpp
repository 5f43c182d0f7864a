// The data folder's guard at start: a room check before WebKit may open
// local storage, the folder made the user's alone, and each database's copy
// refreshed or put back as the decision table says.
#include "private/records_guard.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "private/records_files.hpp"

namespace fw::records {
namespace fs = std::filesystem;

namespace {

std::string parent_of(const std::string& path) { return fs::path(path).parent_path().string(); }

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Builds a new copy in a part file with `make` and puts it in place only
// when it passed its own check, so a crash or a full disk mid-way leaves the
// previous good copy in place.
template <class Make>
bool replace_copy(const std::string& copy, Make make) {
    if (!files::make_private_dirs(parent_of(copy))) return false;
    const std::string part = copy + ".part";
    files::remove_quietly(part);
    bool ok = make(part) && files::sync_file(part) && copy_is_whole(part);
    if (!ok || !files::replace_with(part, copy)) {
        files::remove_quietly(part);
        files::remove_quietly(part + "-journal");
        return false;
    }
    return true;
}

bool refresh_copy(const std::string& store, const std::string& copy) {
    return replace_copy(copy, [&](const std::string& part) { return store::back_up(store, part); });
}

bool restore(const std::string& copy, const std::string& store, bool clear_mark) {
    if (!files::make_private_dirs(parent_of(store))) return false;
    const std::string part = store + ".restoring";
    bool ok = files::copy_bytes(copy, part);
    // The mark says the copy was ahead; the database it becomes is not.
    if (ok && clear_mark) ok = store::mark_ahead(part, false) && files::sync_file(part);
    if (!ok) {
        files::remove_quietly(part);
        files::remove_quietly(part + "-journal");
        return false;
    }
    // A log left by the lost database would be replayed onto the copy.
    for (const char* side : {"-wal", "-shm", "-journal"}) files::remove_quietly(store + side);
    return files::replace_with(part, store);
}

// The copy with the items of `store` added (a key in both takes the store's
// value), checked, in place of the copy.
bool merge_into_copy(const std::string& store, const std::string& copy) {
    const auto theirs = store::read_items(store);
    return theirs && replace_copy(copy, [&](const std::string& part) {
               return files::copy_bytes(copy, part) && store::write_items(part, *theirs, {});
           });
}

std::string identity_text(const identity& id) { return std::to_string(id.dev) + ":" + std::to_string(id.ino); }

// The identity the last start noted for a database; none when it noted none.
identity noted_identity(const std::string& copy) {
    identity id;
    if (std::sscanf(bytes_of(copy + ".identity").c_str(), "%llu:%llu", reinterpret_cast<unsigned long long*>(&id.dev),
                    reinterpret_cast<unsigned long long*>(&id.ino)) != 2)
        return {};
    return id;
}

// The salt is written once and never changes: copied when there is none
// kept yet, put back when it is gone or another has taken its place.
void keep_salt(const places& at, const files::openness& open, outcome& o) {
    const std::string live = (fs::path(at.store) / at.salt).string();
    const std::string kept = (fs::path(at.copies) / at.salt).string();
    const bool have_live = exists(live), have_kept = exists(kept);
    if (!have_live && !have_kept) return;
    const bool kept_trusted = have_kept && open.trusted(kept, at.folder);
    if (have_kept && !kept_trusted) o.untrusted.push_back(at.salt);
    auto put = [](const std::string& from, const std::string& to) {
        if (!files::make_private_dirs(parent_of(to))) return false;
        const std::string part = to + ".part";
        if (files::copy_bytes(from, part) && files::replace_with(part, to)) return true;
        files::remove_quietly(part);
        return false;
    };
    if (have_live && !kept_trusted) {
        put(live, kept);
        return;
    }
    if (!have_live) {
        put(kept, live);
        return;
    }
    if (bytes_of(live) == bytes_of(kept)) return;
    const auto moved = files::move_aside(live, o.aside_dir, "changed");
    if (moved.empty()) return;
    o.aside.push_back(moved);
    o.salt_put_back = put(kept, live);
}

std::uint64_t size_or_zero(const fs::path& p) {
    std::error_code ec;
    auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

// True when a small write into `folder` succeeds.
bool takes_a_write(const std::string& folder, std::string& error) {
    const std::string probe = folder + "/.write-check";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    if (ok) {
        static const char block[4096] = {};
        ok = ::write(fd, block, sizeof block) == static_cast<ssize_t>(sizeof block);
        if (!ok) error = std::strerror(errno);
        ok = (::close(fd) == 0) && ok;
    } else {
        error = std::strerror(errno);
    }
    ::unlink(probe.c_str());
    return ok;
}

// True when `folder` has `needed` bytes free and takes a small write.
bool has_room(const std::string& folder, std::uint64_t needed, outcome& o) {
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) {
        o.write_error = std::strerror(errno);
        return false;
    }
    o.available = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    if (o.available < needed) return false;
    return takes_a_write(folder, o.write_error);
}

}  // namespace

db_state check_database(const std::string& path) { return store::examine(path, false); }

bool copy_is_whole(const std::string& path) { return store::examine(path, true) == db_state::whole; }

identity identity_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::set<std::string> databases_under(const std::string& root, const std::string& name) {
    std::set<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return out;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it.depth() > 6) it.disable_recursion_pending();
        // A folder where the database should be is one too: it is found, and said.
        if (it->path().filename() == name) {
            out.insert(fs::relative(it->path(), root, ec).string());
            if (it->is_directory(ec)) it.disable_recursion_pending();
        }
    }
    return out;
}

outcome check_room(const places& at) {
    outcome o;
    o.folder = at.folder;
    std::uint64_t bytes = 0;
    const auto all = databases_under(at.store, at.name);
    for (const auto& rel : all) {
        const auto p = fs::path(at.store) / rel;
        bytes += size_or_zero(p) + size_or_zero(p.string() + "-wal");
    }
    o.needed = room_needed(bytes, at.margin);
    o.room = has_room(at.folder, o.needed, o);
    if (!o.room) return o;
    // WebKit writes into the store's own folders: a store that cannot be
    // written is refused like a data folder that cannot.
    std::set<std::string> folders;
    if (fs::path(at.store).has_relative_path()) {
        std::error_code ec;
        if (fs::is_directory(at.store, ec)) folders.insert(at.store);
    }
    for (const auto& rel : all) folders.insert(parent_of((fs::path(at.store) / rel).string()));
    for (const auto& f : folders) {
        std::error_code ec;
        if (!fs::is_directory(f, ec) || takes_a_write(f, o.write_error)) continue;
        o.room = false;
        o.folder = f;
        return o;
    }
    return o;
}

outcome keep_copies(const places& at, outcome o) {
    if (!o.room) return o;
    // Before anything is read: what another user could have written is
    // found out, and from now on nothing under the folder is theirs to read.
    const auto open = files::tighten(at.folder);
    o.aside_dir = (fs::path(at.folder) / at.aside).string();
    auto all = databases_under(at.store, at.name);
    const auto copies = databases_under(at.copies, at.name);
    all.insert(copies.begin(), copies.end());
    for (const auto& rel : all) {
        const std::string db = (fs::path(at.store) / rel).string();
        const std::string copy = (fs::path(at.copies) / rel).string();
        facts f;
        f.db = check_database(db);
        if (copies.count(rel) && copy_is_whole(copy)) {
            f.copy_usable = open.trusted(copy, at.folder);
            if (!f.copy_usable) o.untrusted.push_back(rel);
        }
        f.copy_ahead = f.copy_usable && store::is_ahead(copy);
        const identity noted = noted_identity(copy);
        f.same_file = noted == identity{} || noted == identity_of(db);
        const plan p = decide(f);
        if (p.aside) {
            for (const char* side : {"", "-wal", "-journal"}) {
                if (!exists(db + side)) continue;
                const auto moved = files::move_aside(db + side, o.aside_dir, "unreadable");
                if (!moved.empty()) o.aside.push_back(moved);
            }
            files::remove_quietly(db + "-shm");
        }
        switch (p.what) {
        case step::refresh_copy:
            if (refresh_copy(db, copy)) o.copied.push_back(rel);
            break;
        case step::restore:
            if (!restore(copy, db, f.copy_ahead)) break;
            (f.copy_ahead ? o.caught_up : o.restored).push_back(rel);
            // Caught up: from here the copy follows its database again.
            if (f.copy_ahead) store::mark_ahead(copy, false);
            break;
        case step::merge_then_restore:
            if (merge_into_copy(db, copy) && restore(copy, db, false)) o.merged.push_back(rel);
            break;
        case step::leave:
            if (p.aside) o.lost.push_back(rel);
            break;
        }
        const identity now = identity_of(db);
        o.started[rel] = now;
        if (now != identity{} && files::make_private_dirs(parent_of(copy)))
            files::write_durably(copy + ".identity", identity_text(now));
    }
    keep_salt(at, open, o);
    return o;
}

outcome guard(const places& at) { return keep_copies(at, check_room(at)); }

bool keep_page_view(const places& at, const std::string& rel, const store::items& items,
                    const std::set<std::string>& removed) {
    const std::string db = (fs::path(at.store) / rel).string();
    const std::string copy = (fs::path(at.copies) / rel).string();
    return replace_copy(copy, [&](const std::string& part) {
        // On the last good copy (or, without one, the database): what the
        // page no longer shows but never removed is kept.
        const bool based = copy_is_whole(copy)                   ? files::copy_bytes(copy, part)
                           : check_database(db) == db_state::whole ? store::back_up(db, part)
                                                                   : true;
        return based && store::write_items(part, items, removed) && store::mark_ahead(part, true);
    });
}

refusal refusal_text(const outcome& o, const wording& w) {
    auto mb = [](std::uint64_t b) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(b) / 1e6);
        return std::string(text);
    };
    refusal r;
    r.heading = w.product + (o.write_error.empty() ? " cannot start: its data folder has no room to write"
                                                   : " cannot start: its data folder cannot be written to");
    r.detail = "Folder: " + o.folder + "\n";
    if (!o.write_error.empty())
        r.detail += "A test write there failed: " + o.write_error + ".\n";
    else
        r.detail += "Free there: " + mb(o.available) + "; needed: " + mb(o.needed) + ".\n";
    r.detail += w.records + " were left untouched and were not opened. Free some space on that disk, then start " +
                w.product + " again.";
    return r;
}

}  // namespace fw::records
