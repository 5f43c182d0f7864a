// Keeps the page's local storage safe across starts on a full or broken disk.
// WebKit deletes a local-storage database it cannot open and starts an empty
// one, so before the web context exists the host makes sure (1) the data
// folder and the store folder can take a write, (2) they are the user's
// alone, and (3) a verified copy of each database is kept and put back when
// the database is missing or unreadable, or when the copy holds changes of
// the last run that the database on disk never got. Plain POSIX and SQLite:
// no display needed.
#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "private/records_store.hpp"

namespace fw::records {

using db_state = store::look;

/// What the guard knows of one database at start.
struct facts {
    db_state db = db_state::missing;
    bool same_file = true;    // the database is the file the last start left (or none was noted)
    bool copy_usable = false; // a copy whole and written by no one else
    bool copy_ahead = false;  // the copy holds changes its database lacks
};

enum class step { refresh_copy, restore, merge_then_restore, leave };

struct plan {
    step what = step::leave;
    bool aside = false;  // the database is moved aside first: it cannot be read but is kept
};

/// The one rule: a copy follows the database the application kept, and is
/// put back over a missing or unreadable one, or over one it is ahead of;
/// a database made anew behind the application's back is added to the copy,
/// never put in its place.
plan decide(const facts& f);

/// The room a start asks of the data folder: a copy of every store plus a margin.
inline constexpr std::uint64_t room_margin = 2u << 20;
std::uint64_t room_needed(std::uint64_t store_bytes, std::uint64_t margin = room_margin);

db_state check_database(const std::string& path);
/// True when SQLite, opening `path` read-only, says it is whole and not empty.
bool copy_is_whole(const std::string& path);

/// A file's identity on its disk: a database deleted and made anew has another.
struct identity {
    std::uint64_t dev = 0, ino = 0;
    bool operator==(const identity&) const = default;
};
/// None ({0, 0}) when there is no such file.
identity identity_of(const std::string& path);

struct outcome {
    bool room = true;           // false: nothing was opened; the page must not start
    std::string folder;         // the folder that was checked
    std::uint64_t available = 0, needed = 0;
    std::string write_error;    // why the probe write failed, when it did
    std::vector<std::string> restored;  // databases put back from their copy (relative paths)
    std::vector<std::string> copied;    // copies refreshed at this start
    std::vector<std::string> caught_up; // put back from a copy that was ahead of them
    std::vector<std::string> merged;    // made anew behind the app's back: joined with the copy
    std::vector<std::string> lost;      // unreadable, and no good copy to put back
    std::vector<std::string> untrusted; // copies another user could have written: not used
    std::vector<std::string> aside;     // what was moved aside (full paths)
    bool salt_put_back = false;         // the storage salt had changed and was put back
    std::string aside_dir;              // where damaged files are put
    std::map<std::string, identity> started;  // each database as this start leaves it
};

struct places {
    std::string folder;  // the data folder: its disk is the one checked
    std::string store;   // WebKit's data directory of the main session
    std::string copies;  // where the copies live, mirroring the paths under `store`
    std::string name = "localstorage.sqlite3";
    // WebKit names each origin's folder by a hash salted with this file: a
    // database put back where the salt is new would never be found.
    std::string salt = "storage/salt";
    std::string aside = "damaged";  // under `folder`: what could not be read, kept
    std::uint64_t margin = room_margin;
};

/// Whether the data folder has room for a copy of every store plus the
/// margin, and both it and the store folder take a small write. Opens no database.
outcome check_room(const places& at);
/// Refreshes or restores every database named `name` under `store` (and
/// every one a copy exists for). Only after `check_room` found room.
outcome keep_copies(const places& at, outcome checked);
/// Both, in order: nothing is opened without room.
outcome guard(const places& at);

/// The databases under `root` (a few levels down, as WebKit lays them out),
/// relative to it.
std::set<std::string> databases_under(const std::string& root, const std::string& name);

/// While the application runs: keeps the page's own view of its storage
/// (`items`, and the keys it removed) in the copy of `rel`, marked ahead of
/// the database on disk, so the next start puts it back. False when it
/// could not be written whole (the previous copy then stands).
bool keep_page_view(const places& at, const std::string& rel, const store::items& items,
                    const std::set<std::string>& removed);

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

/// The application's words for a start refused for want of room.
struct wording {
    std::string product = "The application";
    std::string records = "Your records";  // what the records are, as the user knows them
};

/// The plain words for a start refused for want of room: a heading and what to do.
struct refusal {
    std::string heading, detail;
};
refusal refusal_text(const outcome& o, const wording& w);

}  // namespace fw::records
