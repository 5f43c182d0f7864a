// The guard's SQLite room: how a local-storage database looks, a copy of it
// taken through SQLite's backup API, and the page's own view of its storage
// written into a copy in the layout WebKit reads.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace fw::records::store {

enum class look {
    missing,     // no file, an empty file, or a database with no tables
    whole,       // SQLite's own check says "ok"
    unreadable,  // not a database, or its check finds damage
    not_a_file,  // a folder (or anything else) where the database should be
    unsure,      // locked or an I/O error: left alone
};

look examine(const std::string& path, bool read_only);

/// The store's pages as SQLite sees them (its write-ahead log included),
/// written to a new `part` in rollback mode, so that a read-only open can
/// check it.
bool back_up(const std::string& from, const std::string& part);

/// A local-storage area as text: key -> value, both UTF-8.
using items = std::map<std::string, std::string>;

/// The items of a local-storage database; none when it cannot be read.
std::optional<items> read_items(const std::string& path);

/// Writes `put` into the database at `path` and removes `removed` (those
/// not in `put`), in one transaction.
bool write_items(const std::string& path, const items& put, const std::set<std::string>& removed);

/// A copy marked "ahead" holds changes its store on disk lacks (they were
/// taken from the page while the store could not be trusted to keep them),
/// so the next start puts it back instead of refreshing it. The mark is in
/// the copy's own header, so it is never apart from what it marks.
bool mark_ahead(const std::string& path, bool ahead);
bool is_ahead(const std::string& path);

/// UTF-16 as WebKit keeps a value (little-endian, no terminator) from UTF-8 and back.
std::string utf16le_of(const std::string& utf8);
std::string utf8_of(const std::string& utf16le);

}  // namespace fw::records::store
