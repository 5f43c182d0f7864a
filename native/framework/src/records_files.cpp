// The guard's file steps, each result checked: a step that fails leaves the
// file it would have replaced as it was.
#include "private/records_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace fw::records::files {
namespace fs = std::filesystem;

namespace {

// fsync, then close; true only if both succeed, and close runs even after a failed fsync. A path
// that cannot be opened gives false.
bool sync_path(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    return (::close(fd) == 0) && ok;
}

// write may take fewer bytes than asked: for 10 bytes, a first write of 6 leaves the last 4 to be
// written from data + 6. EINTR retries, and a return of 0 counts as failure, so the loop cannot
// spin.
bool write_all(int fd, const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        ssize_t w = ::write(fd, data + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

// A new file for this user alone: fchmod, since the umask may have taken
// bits away but never adds any, and the file may have been left by a crash.
int create_private(const std::string& path) {
    // O_NOFOLLOW refuses a symlink as the last component, and O_TRUNC empties a part file that a
    // crash left behind.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool sync_file(const std::string& path) { return sync_path(path, O_RDONLY); }
bool sync_dir(const std::string& dir) { return sync_path(dir, O_RDONLY | O_DIRECTORY); }

bool make_private_dirs(const std::string& dir) {
    std::error_code ec;
    fs::path p(dir);
    if (fs::is_directory(p, ec)) return true;
    // Parents are made first. The parent_path() != p test stops at the root, whose parent is
    // itself.
    if (p.has_parent_path() && p.parent_path() != p && !make_private_dirs(p.parent_path().string())) return false;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // Made here or by a racing start: either way it is this user's.
    struct stat st {};
    // lstat is used, so a symlink standing where the folder should be fails here rather than being
    // followed.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // A folder of another owner is accepted as it stands. One of ours is chmod'ed only when it has
    // group or other bits: 0755 & 077 = 055, so 0755 becomes 0700.
    return st.st_uid != ::geteuid() || (st.st_mode & 077) == 0 || ::chmod(dir.c_str(), 0700) == 0;
}

void remove_quietly(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// On failure `to` may be left part-written; the callers shown then remove their part file.
bool copy_bytes(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = create_private(to);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || !write_all(out, buf, static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    ok = ok && ::fsync(out) == 0;
    ok = (::close(out) == 0) && ok;
    ::close(in);
    return ok;
}

bool replace_with(const std::string& part, const std::string& to) {
    // A failed rename removes the part. After a rename the parent folder is synced, so the new
    // name survives a crash.
    if (::rename(part.c_str(), to.c_str()) != 0) {
        remove_quietly(part);
        return false;
    }
    return sync_dir(fs::path(to).parent_path().string());
}

// For to = "x.identity" the text goes to "x.identity.part", is fsynced, and only then replaces
// `to`.
bool write_durably(const std::string& to, const std::string& text) {
    const std::string part = to + ".part";
    int fd = create_private(part);
    if (fd < 0) return false;
    bool ok = write_all(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        remove_quietly(part);
        return false;
    }
    return replace_with(part, to);
}

std::string move_aside(const std::string& path, const std::string& aside_dir, const std::string& tag) {
    if (!make_private_dirs(aside_dir)) return "";
    const fs::path from(path);
    const std::string stem = from.stem().string(), ext = from.extension().string();
    // For "store.db" with tag "unreadable", it tries "store.unreadable.db", then
    // "store.unreadable-1.db", and so on up to -999. An empty result means nothing was moved.
    for (int n = 0; n < 1000; ++n) {
        const std::string name = stem + "." + tag + (n ? "-" + std::to_string(n) : "") + ext;
        const std::string to = (fs::path(aside_dir) / name).string();
        struct stat st {};
        if (::lstat(to.c_str(), &st) == 0) continue;
        // The same disk, as a rule: a rename, so nothing is copied or lost.
        if (::rename(path.c_str(), to.c_str()) != 0) return "";
        sync_dir(aside_dir);
        sync_dir(from.parent_path().string());
        return to;
    }
    return "";
}

bool openness::trusted(const std::string& path, const std::string& root) const {
    // For root "/d" and path "/d/c/x" it checks "/d/c/x", "/d/c" and "/d", and stops at "/d"
    // because that is no longer than root. Any of them recorded as open makes the path untrusted.
    for (fs::path p(path);; p = p.parent_path()) {
        if (open.count(p.string())) return false;
        if (p.string().size() <= root.size() || !p.has_parent_path() || p.parent_path() == p) return true;
    }
}

openness tighten(const std::string& root) {
    openness found;
    const uid_t me = ::geteuid();
    auto visit = [&](const std::string& p, bool is_dir) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
        // This is recorded before the chmod below, so `found` reflects each entry as it was before
        // tightening.
        if (st.st_uid != me || (st.st_mode & 022) != 0) found.open.insert(p);
        const mode_t want = is_dir ? 0700 : 0600;
        // Masking with 07777 also clears the setuid, setgid and sticky bits: 0664 becomes 0600. A
        // failed chmod is ignored.
        if ((st.st_mode & 07777 & ~want) != 0) ::chmod(p.c_str(), st.st_mode & want);
    };
    std::error_code ec;
    // symlink_status is used, so a root that is itself a symlink changes nothing and yields an
    // empty result.
    if (!fs::is_directory(fs::symlink_status(root, ec))) return found;
    visit(root, true);
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const auto status = it->symlink_status(ec);
        if (fs::is_symlink(status)) continue;
        visit(it->path().string(), fs::is_directory(status));
    }
    return found;
}

}  // namespace fw::records::files
