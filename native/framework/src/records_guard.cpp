// The data folder's guard: a room check before WebKit may open local storage,
// and a verified copy of each local-storage database that is put back when
// the database is lost.
#include "private/records_guard.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

namespace fw::records {
namespace fs = std::filesystem;

step decide(db_state db, bool copy_whole) {
    switch (db) {
    case db_state::whole: return step::refresh_copy;
    case db_state::missing:
    case db_state::unreadable: return copy_whole ? step::restore : step::leave;
    case db_state::unsure: break;
    }
    return step::leave;
}

std::uint64_t room_needed(std::uint64_t store_bytes, std::uint64_t margin) { return store_bytes + margin; }

namespace {

struct db_handle {
    sqlite3* db = nullptr;
    ~db_handle() { sqlite3_close_v2(db); }
};

// Runs a one-value query; false when it fails. `out` gets the first column.
bool one_value(sqlite3* db, const char* sql, std::string& out, int& code) {
    sqlite3_stmt* st = nullptr;
    code = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (code != SQLITE_OK) return false;
    code = sqlite3_step(st);
    bool ok = code == SQLITE_ROW;
    if (ok) {
        const auto* text = sqlite3_column_text(st, 0);
        out = text ? reinterpret_cast<const char*>(text) : "";
        code = SQLITE_OK;
    }
    sqlite3_finalize(st);
    return ok;
}

db_state examine(const std::string& path, int flags) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? db_state::missing : db_state::unsure;
    if (!S_ISREG(st.st_mode)) return db_state::unsure;
    // SQLite takes an empty file for an empty database: WebKit leaves one
    // behind when it deletes a store it could not open.
    if (st.st_size == 0) return db_state::missing;
    db_handle h;
    int code = sqlite3_open_v2(path.c_str(), &h.db, flags, nullptr);
    if (code == SQLITE_OK) sqlite3_busy_timeout(h.db, 200);
    std::string answer;
    if (code == SQLITE_OK && one_value(h.db, "PRAGMA quick_check", answer, code)) {
        if (answer != "ok") return db_state::unreadable;
        std::string tables;
        if (!one_value(h.db, "SELECT count(*) FROM sqlite_master", tables, code)) return db_state::unsure;
        return tables == "0" ? db_state::missing : db_state::whole;
    }
    switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return db_state::unreadable;
    default: return db_state::unsure;
    }
}

bool sync_path(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
bool sync_file(const std::string& path) { return sync_path(path, O_RDONLY); }
bool sync_dir(const std::string& dir) { return sync_path(dir, O_RDONLY | O_DIRECTORY); }

void remove_quietly(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// The store's pages as SQLite sees them (its write-ahead log included),
// written to `part` in rollback mode so that a read-only open can check it.
bool back_up(const std::string& from, const std::string& part) {
    db_handle src, dst;
    if (sqlite3_open_v2(from.c_str(), &src.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
    sqlite3_busy_timeout(src.db, 200);
    if (sqlite3_open_v2(part.c_str(), &dst.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return false;
    auto* b = sqlite3_backup_init(dst.db, "main", src.db, "main");
    if (!b) return false;
    int code = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (code != SQLITE_DONE) return false;
    std::string mode;
    int err = 0;
    return one_value(dst.db, "PRAGMA journal_mode=DELETE", mode, err) && mode == "delete";
}

bool copy_bytes(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    ok = ok && ::fsync(out) == 0;
    ok = (::close(out) == 0) && ok;
    ::close(in);
    return ok;
}

// Replaces the copy only with a part that passed its own check, so a crash
// or a full disk mid-way leaves the previous good copy in place.
bool refresh_copy(const std::string& store, const std::string& copy) {
    std::error_code ec;
    fs::create_directories(fs::path(copy).parent_path(), ec);
    const std::string part = copy + ".part";
    remove_quietly(part);
    bool ok = back_up(store, part) && sync_file(part) && copy_is_whole(part);
    ok = ok && ::rename(part.c_str(), copy.c_str()) == 0;
    if (!ok) {
        remove_quietly(part);
        remove_quietly(part + "-journal");
        return false;
    }
    sync_dir(fs::path(copy).parent_path());
    return true;
}

bool restore(const std::string& copy, const std::string& store) {
    std::error_code ec;
    fs::create_directories(fs::path(store).parent_path(), ec);
    const std::string part = store + ".restoring";
    if (!copy_bytes(copy, part)) {
        remove_quietly(part);
        return false;
    }
    // A log left by the lost database would be replayed onto the copy.
    for (const char* side : {"-wal", "-shm", "-journal"}) remove_quietly(store + side);
    if (::rename(part.c_str(), store.c_str()) != 0) {
        remove_quietly(part);
        return false;
    }
    sync_dir(fs::path(store).parent_path());
    return true;
}

// The salt is written once and never changes: copied when there is none
// kept yet, put back when it is gone.
void keep_salt(const std::string& live, const std::string& kept) {
    std::error_code ec;
    const bool have_live = fs::exists(live, ec), have_kept = fs::exists(kept, ec);
    if (have_live == have_kept) return;
    const std::string& from = have_live ? live : kept;
    const std::string& to = have_live ? kept : live;
    fs::create_directories(fs::path(to).parent_path(), ec);
    const std::string part = to + ".part";
    if (copy_bytes(from, part) && ::rename(part.c_str(), to.c_str()) == 0)
        sync_dir(fs::path(to).parent_path());
    else
        remove_quietly(part);
}

std::uint64_t size_or_zero(const fs::path& p) {
    std::error_code ec;
    auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

// The databases under `root` (a few levels down, as WebKit lays them out),
// relative to it.
std::set<std::string> databases_under(const std::string& root, const std::string& name) {
    std::set<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return out;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it.depth() > 6) it.disable_recursion_pending();
        if (it->path().filename() == name && it->is_regular_file(ec))
            out.insert(fs::relative(it->path(), root, ec).string());
    }
    return out;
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
    const std::string probe = folder + "/.write-check";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    if (ok) {
        static const char block[4096] = {};
        ok = ::write(fd, block, sizeof block) == static_cast<ssize_t>(sizeof block);
        if (!ok) o.write_error = std::strerror(errno);
        ok = (::close(fd) == 0) && ok;
    } else {
        o.write_error = std::strerror(errno);
    }
    ::unlink(probe.c_str());
    return ok;
}

}  // namespace

db_state check_database(const std::string& path) { return examine(path, SQLITE_OPEN_READWRITE); }

bool copy_is_whole(const std::string& path) { return examine(path, SQLITE_OPEN_READONLY) == db_state::whole; }

outcome check_room(const places& at) {
    outcome o;
    o.folder = at.folder;
    std::uint64_t bytes = 0;
    for (const auto& rel : databases_under(at.store, at.name)) {
        const auto p = fs::path(at.store) / rel;
        bytes += size_or_zero(p) + size_or_zero(p.string() + "-wal");
    }
    o.needed = room_needed(bytes, at.margin);
    o.room = has_room(at.folder, o.needed, o);
    return o;
}

outcome keep_copies(const places& at, outcome o) {
    if (!o.room) return o;
    auto all = databases_under(at.store, at.name);
    const auto copies = databases_under(at.copies, at.name);
    all.insert(copies.begin(), copies.end());
    for (const auto& rel : all) {
        const std::string store = (fs::path(at.store) / rel).string();
        const std::string copy = (fs::path(at.copies) / rel).string();
        const auto state = check_database(store);
        const bool copy_whole = state != db_state::whole && copies.count(rel) && copy_is_whole(copy);
        switch (decide(state, copy_whole)) {
        case step::refresh_copy:
            if (refresh_copy(store, copy)) o.copied.push_back(rel);
            break;
        case step::restore:
            if (restore(copy, store)) o.restored.push_back(rel);
            break;
        case step::leave: break;
        }
    }
    keep_salt((fs::path(at.store) / at.salt).string(), (fs::path(at.copies) / at.salt).string());
    return o;
}

outcome guard(const places& at) { return keep_copies(at, check_room(at)); }

refusal refusal_text(const outcome& o) {
    auto mb = [](std::uint64_t b) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(b) / 1e6);
        return std::string(text);
    };
    refusal r;
    r.heading = o.write_error.empty() ? "Orvanta UK cannot start: its data folder has no room to write"
                                      : "Orvanta UK cannot start: its data folder cannot be written to";
    r.detail = "Folder: " + o.folder + "\n";
    if (!o.write_error.empty())
        r.detail += "A test write there failed: " + o.write_error + ".\n";
    else
        r.detail += "Free there: " + mb(o.available) + "; needed: " + mb(o.needed) + ".\n";
    r.detail +=
        "Your records (holdings, PIN, dealers and settings) were left untouched and were not opened. "
        "Free some space on that disk, then start Orvanta UK again.";
    return r;
}

}  // namespace fw::records
