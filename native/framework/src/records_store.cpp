// Local-storage databases as SQLite sees them. WebKit keeps one table,
// ItemTable (key TEXT, value BLOB), each value the UTF-16 of its text.
#include "private/records_store.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace fw::records::store {

namespace {

// Written into a copy's header while it is ahead of its store; WebKit's own
// databases leave the field 0.
constexpr int ahead_mark = 0x66776731;

// Owns one connection. sqlite3_open_v2 usually leaves a handle even when it fails, and examine
// reads the error code from it. The destructor closes whatever is there; closing null does
// nothing.
struct db_handle {
    sqlite3* db = nullptr;
    ~db_handle() { sqlite3_close_v2(db); }
    bool open(const std::string& path, int flags) {
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) return false;
        // A locked database is retried for up to 200 ms before SQLITE_BUSY is returned.
        sqlite3_busy_timeout(db, 200);
        // SQLite makes a new file with the umask's mode: this one is the user's alone.
        return !(flags & SQLITE_OPEN_CREATE) || ::chmod(path.c_str(), 0600) == 0;
    }
};

struct statement {
    sqlite3_stmt* st = nullptr;
    ~statement() { sqlite3_finalize(st); }
};

// Runs a one-value query; false when it fails. `out` gets the first column.
bool one_value(sqlite3* db, const char* sql, std::string& out, int& code) {
    // `code` keeps the failing SQLite code for the caller to classify. After a row it is reset to
    // SQLITE_OK, and a NULL first column reads as an empty string.
    statement s;
    code = sqlite3_prepare_v2(db, sql, -1, &s.st, nullptr);
    if (code != SQLITE_OK) return false;
    code = sqlite3_step(s.st);
    if (code != SQLITE_ROW) return false;
    const auto* text = sqlite3_column_text(s.st, 0);
    out = text ? reinterpret_cast<const char*>(text) : "";
    code = SQLITE_OK;
    return true;
}

bool run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The code point takes one to four bytes by range: U+00E9 gives 0xC3 (0xC0 | 0xE9 >> 6), then 0xA9
// (0x80 | 0x29).
void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Each unit is written low byte first. Above U+FFFF the value is split into a surrogate pair:
// U+1F600 minus 0x10000 is 0xF600, which gives 0xD83D, then 0xDE00.
void put_utf16(std::string& out, char32_t c) {
    auto unit = [&](std::uint16_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    if (c < 0x10000) return unit(static_cast<std::uint16_t>(c));
    c -= 0x10000;
    unit(static_cast<std::uint16_t>(0xD800 | (c >> 10)));
    unit(static_cast<std::uint16_t>(0xDC00 | (c & 0x3FF)));
}

}  // namespace

// A bad lead byte, or a sequence cut short by the end or by a byte that is not 10xxxxxx, becomes
// U+FFFD. Only one byte is skipped, so decoding resumes at the very next byte.
std::string utf16le_of(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size() * 2);
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char b = s[i];
        // The lead classes 0xxxxxxx, 110xxxxx, 1110xxxx and 11110xxx take 0 to 3 continuation
        // bytes. For 0xC3, 0xC3 >> 5 is 6, so it takes one.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = extra >= 0;
        for (int k = 1; ok && k <= extra; ++k) {
            if (i + static_cast<std::size_t>(k) >= n || (s[i + k] & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (s[i + k] & 0x3F);
        }
        if (!ok) {
            put_utf16(out, 0xFFFD);
            ++i;
            continue;
        }
        put_utf16(out, c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string utf8_of(const std::string& utf16le) {
    std::string out;
    out.reserve(utf16le.size() / 2);
    const auto* s = reinterpret_cast<const unsigned char*>(utf16le.data());
    // An odd last byte is dropped: 5 bytes give 2 units.
    const std::size_t units = utf16le.size() / 2;
    auto unit = [&](std::size_t i) { return static_cast<char32_t>(s[2 * i] | (s[2 * i + 1] << 8)); };
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = unit(i);
        // A high surrogate followed by a low one is combined: 0xD83D, 0xDE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = U+1F600. A lone surrogate becomes U+FFFD.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        put_utf8(out, c);
    }
    return out;
}

look examine(const std::string& path, bool read_only) {
    struct stat st {};
    // Only a path that is absent, or one under something that is not a folder, counts as missing.
    // Any other stat error leaves the state unsure.
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? look::missing : look::unsure;
    if (!S_ISREG(st.st_mode)) return look::not_a_file;
    // SQLite takes an empty file for an empty database: WebKit leaves one
    // behind when it deletes a store it could not open.
    if (st.st_size == 0) return look::missing;
    db_handle h;
    int code = SQLITE_OK;
    if (!h.open(path, read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE)) code = sqlite3_errcode(h.db);
    std::string answer;
    // A passing quick_check with no tables in sqlite_master counts as missing, like an empty file.
    // Any table at all counts as whole.
    if (code == SQLITE_OK && one_value(h.db, "PRAGMA quick_check", answer, code)) {
        if (answer != "ok") return look::unreadable;
        std::string tables;
        if (!one_value(h.db, "SELECT count(*) FROM sqlite_master", tables, code)) return look::unsure;
        return tables == "0" ? look::missing : look::whole;
    }
    // Extended codes are cut to their primary code: SQLITE_CORRUPT_VTAB (267) & 0xff is 11,
    // SQLITE_CORRUPT. Only a file that SQLite calls not a database, or corrupt, is unreadable;
    // busy, locked or denied stays unsure.
    switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return look::unreadable;
    default: return look::unsure;
    }
}

bool back_up(const std::string& from, const std::string& part) {
    db_handle src, dst;
    if (!src.open(from, SQLITE_OPEN_READWRITE)) return false;
    if (!dst.open(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) return false;
    // All pages are copied in a single step (-1). Any result but SQLITE_DONE fails the backup, and
    // the part file is left for the caller to remove.
    auto* b = sqlite3_backup_init(dst.db, "main", src.db, "main");
    if (!b) return false;
    int code = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (code != SQLITE_DONE) return false;
    std::string mode;
    int err = 0;
    return one_value(dst.db, "PRAGMA journal_mode=DELETE", mode, err) && mode == "delete";
}

std::optional<items> read_items(const std::string& path) {
    db_handle h;
    if (!h.open(path, SQLITE_OPEN_READONLY)) return std::nullopt;
    statement s;
    if (sqlite3_prepare_v2(h.db, "SELECT key, value FROM ItemTable", -1, &s.st, nullptr) != SQLITE_OK) return std::nullopt;
    items out;
    int code;
    // Values are decoded from UTF-16LE. A NULL key reads as "" and a NULL value as empty text, and
    // a later row with the same key overwrites an earlier one.
    while ((code = sqlite3_step(s.st)) == SQLITE_ROW) {
        const auto* key = sqlite3_column_text(s.st, 0);
        const auto* value = static_cast<const char*>(sqlite3_column_blob(s.st, 1));
        const int size = sqlite3_column_bytes(s.st, 1);
        out[key ? reinterpret_cast<const char*>(key) : ""] = utf8_of(std::string(value ? value : "", value ? size : 0));
    }
    // A step that ends in anything but SQLITE_DONE fails the whole read, so no partial set is
    // returned.
    if (code != SQLITE_DONE) return std::nullopt;
    return out;
}

// All changes go in one BEGIN IMMEDIATE transaction, which takes the write lock at its start. Any
// failed step rolls back, leaving the file's items as they were.
bool write_items(const std::string& path, const items& put, const std::set<std::string>& removed) {
    db_handle h;
    if (!h.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) return false;
    if (!run(h.db, "CREATE TABLE IF NOT EXISTS ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL "
                   "ON CONFLICT FAIL)") ||
        !run(h.db, "BEGIN IMMEDIATE"))
        return false;
    bool ok = true;
    {
        statement del, ins;
        ok = sqlite3_prepare_v2(h.db, "DELETE FROM ItemTable WHERE key = ?", -1, &del.st, nullptr) == SQLITE_OK &&
             sqlite3_prepare_v2(h.db, "INSERT INTO ItemTable VALUES (?, ?)", -1, &ins.st, nullptr) == SQLITE_OK;
        for (const auto& key : removed) {
            if (!ok) break;
            // A key that is both removed and put is kept with its new value. The insert then
            // replaces any old row through the key column's ON CONFLICT REPLACE.
            if (put.count(key)) continue;
            sqlite3_bind_text(del.st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            ok = sqlite3_step(del.st) == SQLITE_DONE;
            sqlite3_reset(del.st);
        }
        for (const auto& [key, value] : put) {
            if (!ok) break;
            const std::string blob = utf16le_of(value);
            sqlite3_bind_text(ins.st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(ins.st, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
            ok = sqlite3_step(ins.st) == SQLITE_DONE;
            sqlite3_reset(ins.st);
        }
    }
    // When a step failed, ROLLBACK runs and the result is false, even if the rollback itself
    // succeeds.
    return run(h.db, ok ? "COMMIT" : "ROLLBACK") && ok;
}

// Sets the header's application_id to ahead_mark, or to 0 when `ahead` is false.
bool mark_ahead(const std::string& path, bool ahead) {
    db_handle h;
    if (!h.open(path, SQLITE_OPEN_READWRITE)) return false;
    return run(h.db, ("PRAGMA application_id = " + std::to_string(ahead ? ahead_mark : 0)).c_str());
}

bool is_ahead(const std::string& path) {
    db_handle h;
    std::string id;
    int code = 0;
    return h.open(path, SQLITE_OPEN_READONLY) && one_value(h.db, "PRAGMA application_id", id, code) &&
           id == std::to_string(ahead_mark);
}

}  // namespace fw::records::store
