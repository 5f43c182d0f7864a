// The durable file steps of the data folder's guard: each write reaches the
// disk (the file and then its folder are synced) before the next step may
// count on it, a file is only ever replaced by a rename of a whole one, and
// every folder and file it makes is the user's alone whatever the umask.
#pragma once

#include <set>
#include <string>

namespace fw::records::files {

bool sync_file(const std::string& path);
bool sync_dir(const std::string& dir);

/// Makes `dir` and any missing parents up to it, each 0700.
bool make_private_dirs(const std::string& dir);

/// Copies `from` to a new `to` (0600), synced; false on any failed step.
bool copy_bytes(const std::string& from, const std::string& to);

/// Writes `text` to `to` through a synced part file and a rename.
bool write_durably(const std::string& to, const std::string& text);

/// Renames `part` over `to` and syncs the folder; the part is removed when it fails.
bool replace_with(const std::string& part, const std::string& to);

void remove_quietly(const std::string& path);

/// Moves `path` (a file or a folder) into `aside_dir` under its own name
/// with `tag` before the extension; the new path, or "" when it could not.
std::string move_aside(const std::string& path, const std::string& aside_dir, const std::string& tag);

/// What `tighten` found under a folder.
struct openness {
    // Every path found owned by another user or writable by group or others
    // (before it was tightened): what it holds could have been written by
    // someone else.
    std::set<std::string> open;
    bool trusted(const std::string& path, const std::string& root) const;
};

/// Makes `root` and everything under it the user's alone: folders 0700,
/// files 0600 (symbolic links are not followed). Returns what was open.
openness tighten(const std::string& root);

}  // namespace fw::records::files
