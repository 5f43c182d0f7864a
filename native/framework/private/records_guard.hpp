// Keeps the page's local storage safe across starts on a full or broken disk.
// WebKit deletes a local-storage database it cannot open and starts an empty
// one, so before the web context exists the host makes sure (1) the data
// folder can take a write, and (2) a verified copy of each database from the
// last start that found it whole is kept, and put back when the database is
// missing or unreadable. Plain POSIX and SQLite: no display needed.
#pragma once

#include <cstdint>
#include <future>
#include <system_error>
#include <string>
#include <vector>

namespace fw::records {

/// What a database file looks like to SQLite at start.
enum class db_state {
    missing,     // no file, an empty file, or a database with no tables
    whole,       // SQLite's own check says "ok"
    unreadable,  // not a database, or its check finds damage
    unsure,      // locked or an I/O error: left alone
};

enum class step { refresh_copy, restore, leave };

/// The one rule: a copy follows a whole database and is only ever put back
/// in place of a missing or unreadable one.
step decide(db_state db, bool copy_whole);

/// The room a start asks of the data folder: a copy of every store plus a margin.
inline constexpr std::uint64_t room_margin = 2u << 20;
std::uint64_t room_needed(std::uint64_t store_bytes, std::uint64_t margin = room_margin);

db_state check_database(const std::string& path);
/// True when SQLite, opening `path` read-only, says it is whole and not empty.
bool copy_is_whole(const std::string& path);

struct outcome {
    bool room = true;           // false: nothing was opened; the page must not start
    std::string folder;         // the folder that was checked
    std::uint64_t available = 0, needed = 0;
    std::string write_error;    // why the probe write failed, when it did
    std::vector<std::string> restored;  // databases put back from their copy (relative paths)
    std::vector<std::string> copied;    // copies refreshed at this start
};

struct places {
    std::string folder;  // the data folder: its disk is the one checked
    std::string store;   // WebKit's data directory of the main session
    std::string copies;  // where the copies live, mirroring the paths under `store`
    std::string name = "localstorage.sqlite3";
    // WebKit names each origin's folder by a hash salted with this file: a
    // database put back where the salt is new would never be found.
    std::string salt = "storage/salt";
    std::uint64_t margin = room_margin;
};

/// Whether the data folder has room for a copy of every store plus the
/// margin and takes a small write. Opens no database.
outcome check_room(const places& at);
/// Refreshes or restores every database named `name` under `store` (and
/// every one a copy exists for). Only after `check_room` found room.
outcome keep_copies(const places& at, outcome checked);
/// Both, in order: nothing is opened without room.
outcome guard(const places& at);

/// Runs `keep_copies` on a thread of its own, so the start's other work goes
/// on meanwhile; `wait` before anything can open the databases.
class copies_in_background {
public:
    copies_in_background(places at, outcome checked) {
        try {
            job_ = std::async(std::launch::async, [at, checked] { return keep_copies(at, checked); });
        } catch (const std::system_error&) {
            job_ = std::async(std::launch::deferred, [at, checked] { return keep_copies(at, checked); });
        }
    }
    outcome wait() { return job_.get(); }

private:
    std::future<outcome> job_;
};

/// The plain words for a start refused for want of room: a heading and what to do.
struct refusal {
    std::string heading, detail;
};
refusal refusal_text(const outcome& o);

}  // namespace fw::records
