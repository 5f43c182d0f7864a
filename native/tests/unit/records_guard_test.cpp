// The data folder's guard: which way each start goes, and that a copy is
// only ever made from a whole store and only put back over a lost one.
#include "private/records_guard.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "private/records_store.hpp"

namespace fs = std::filesystem;
using namespace fw::records;

namespace {

// The product name and record description passed to refusal_text; the last tests look for the name
// in the text it builds.
const wording words{"Orvanta UK", "Your records (holdings, PIN, dealers and settings)"};

// Opens or creates an SQLite file after making its parent folders. The handle is closed with the
// object. A failed statement fails the running test and shows its SQL.
struct db {
    sqlite3* h = nullptr;
    explicit db(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        EXPECT_EQ(sqlite3_open(path.c_str(), &h), SQLITE_OK);
    }
    ~db() { sqlite3_close(h); }
    void exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
};

// A store laid out as WebKit keeps one, with the given keys.
void make_store(const std::string& path, std::initializer_list<const char*> keys) {
    db d(path);
    // CREATE IF NOT EXISTS and the REPLACE conflict rule let a test fill the same path again: a
    // key already there is replaced, not duplicated.
    d.exec("CREATE TABLE IF NOT EXISTS ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON CONFLICT FAIL)");
    // Each value is a 3000-byte zero blob, which gives even a few keys some bulk on disk.
    for (const char* k : keys) d.exec(std::string("INSERT INTO ItemTable VALUES ('") + k + "', zeroblob(3000))");
}

// Reads a store's keys in sorted order through a read-only handle. A file that will not open, or
// has no ItemTable, gives an empty list instead of an error. SQLite's finalize and close accept
// null, so every path cleans up.
std::vector<std::string> keys_of(const std::string& path) {
    std::vector<std::string> out;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, "SELECT key FROM ItemTable ORDER BY key", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return out;
}

// Reads the whole file as raw bytes; a missing file reads as empty.
std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes bytes in place from offset `at` and keeps the rest of the file. Opening for in and out
// fails on a missing file, so it then creates one. The helper serves both to make files and to
// damage them.
void write_bytes(const std::string& path, const std::string& bytes, std::streamoff at = 0) {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!out) out.open(path, std::ios::binary | std::ios::out);
    out.seekp(at);
    out << bytes;
}

class RecordsGuard : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/records-guard-XXXXXX";
        // mkdtemp fills in the X's with a unique name and creates that folder, so each test starts
        // from an empty root.
        root_ = mkdtemp(tmpl);
        at_ = places{root_, root_ + "/webview", root_ + "/records-copy"};
    }
    void TearDown() override { fs::remove_all(root_); }

    // One WebKit local storage file, at the same relative path under both the store folder and the
    // copy folder; guard reports stores by this path.
    static constexpr const char* rel = "storage/aa11/bb22/LocalStorage/localstorage.sqlite3";
    std::string store() const { return at_.store + "/" + rel; }
    std::string copy() const { return at_.copies + "/" + rel; }

    std::string root_;
    places at_;
};

}  // namespace

// decide is the rule behind guard. It takes the store's state, whether it is the file the last run
// kept, whether the copy is whole, and whether the copy is ahead. From these it picks one step and
// says whether the store is moved aside. A kept whole store refreshes the copy unless the copy is
// ahead. A missing store comes back from a usable copy. Unreadable stores and non-files go aside.
// An unsure state always leaves everything.
TEST(RecordsGuardRule, CopyFollowsTheKeptStoreAndReturnsOnlyOverLostOrOlderOnes) {
    using enum db_state;
    const auto R = step::refresh_copy, P = step::restore, M = step::merge_then_restore, L = step::leave;
    struct row {
        db_state db;
        bool same_file, copy_usable, copy_ahead;
        step want;
        bool aside;
    } rows[] = {
        // The database this application kept: the copy follows it, whatever the copy is.
        {whole, true, true, false, R, false},       {whole, true, false, false, R, false},
        // Made anew behind the application's back: joined with the copy, never in its place.
        {whole, false, true, false, M, false},      {whole, false, false, false, R, false},
        // The copy holds what the last run could not get onto the disk.
        {whole, true, true, true, P, false},        {whole, false, true, true, P, false},
        {missing, true, true, false, P, false},     {missing, false, true, true, P, false},
        {missing, true, false, false, L, false},
        // What cannot be read is moved aside, and the copy put in its place when there is one.
        {unreadable, true, true, false, P, true},   {unreadable, true, false, false, L, true},
        {not_a_file, true, true, false, P, true},   {not_a_file, false, false, false, L, true},
        {unsure, true, true, false, L, false},      {unsure, true, false, false, L, false},
        {unsure, false, true, true, L, false},
    };
    for (const auto& r : rows) {
        const auto p = decide({r.db, r.same_file, r.copy_usable, r.copy_ahead});
        EXPECT_EQ(p.what, r.want) << static_cast<int>(r.db) << " same " << r.same_file << " usable " << r.copy_usable
                                  << " ahead " << r.copy_ahead;
        EXPECT_EQ(p.aside, r.aside) << static_cast<int>(r.db);
    }
}

// check_database sorts files into states. Empty, absent or table-less files count as missing.
// Random bytes, or a store whose pages were overwritten, count as unreadable. copy_is_whole holds
// only for the whole one.
TEST_F(RecordsGuard, TellsLostStoresFromWholeOnes) {
    const std::string dir = root_ + "/cases/";
    fs::create_directories(dir);
    make_store(dir + "whole", {"merovale-sov-items-v1"});
    write_bytes(dir + "empty", "");
    write_bytes(dir + "garbage", std::string(8192, 'x'));
    { db d(dir + "no-tables"); d.exec("PRAGMA user_version = 7"); }
    // A store whose header is intact but whose table pages were overwritten.
    make_store(dir + "damaged", {"a", "b", "c", "d", "e", "f"});
    // Overwrites the 4096 bytes from offset 4096, which is the second page at SQLite's default
    // page size, so the first page with the file header still reads as a database.
    write_bytes(dir + "damaged", std::string(4096, '\x5a'), 4096);

    struct row {
        const char* name;
        db_state want;
    } rows[] = {{"whole", db_state::whole},         {"absent", db_state::missing},  {"empty", db_state::missing},
                {"no-tables", db_state::missing},   {"garbage", db_state::unreadable},
                {"damaged", db_state::unreadable}};
    for (const auto& r : rows) {
        EXPECT_EQ(check_database(dir + r.name), r.want) << r.name;
        EXPECT_EQ(copy_is_whole(dir + r.name), r.want == db_state::whole) << r.name;
    }
}

TEST_F(RecordsGuard, CopyFollowsTheStoreSoADeletedRecordStaysDeleted) {
    make_store(store(), {"merovale-sov-items-v1", "merovale-pin-hash-v1"});
    // room must hold for guard to touch anything. copied lists each store it copied, by relative
    // path.
    auto first = guard(at_);
    ASSERT_TRUE(first.room);
    EXPECT_EQ(first.copied, std::vector<std::string>{rel});
    EXPECT_EQ(keys_of(copy()), (std::vector<std::string>{"merovale-pin-hash-v1", "merovale-sov-items-v1"}));

    { db d(store()); d.exec("DELETE FROM ItemTable WHERE key = 'merovale-sov-items-v1'"); }
    // Deleting a key and rerunning shows that the copy follows deletions rather than gathering
    // keys, so a later restore cannot bring a deleted record back.
    ASSERT_TRUE(guard(at_).restored.empty());
    EXPECT_EQ(keys_of(copy()), std::vector<std::string>{"merovale-pin-hash-v1"});
    // Even when the store is then lost, what comes back is the store as it last was.
    fs::remove(store());
    EXPECT_EQ(guard(at_).restored, std::vector<std::string>{rel});
    EXPECT_EQ(keys_of(store()), std::vector<std::string>{"merovale-pin-hash-v1"});
}

// Each case resets both folders, then makes a store and a salt and lets guard copy them before
// losing the store. The next guard must restore the original keys, remove any log left beside the
// store, and leave the copy byte for byte as it was. The salt must read the same, and a third run
// must find nothing to restore.
TEST_F(RecordsGuard, LostStoreComesBackFromItsCopy) {
    struct lose {
        const char* how;
        void (*act)(const std::string& store);
    } cases[] = {
        {"deleted with its folder", [](const std::string& s) { fs::remove_all(fs::path(s).parent_path()); }},
        {"deleted with all of WebKit's storage", [](const std::string& s) {
             // Four levels above the store file is the storage folder itself, so the salt goes
             // too; the salt check below shows guard brings it back as well.
             fs::remove_all(fs::path(s).parent_path().parent_path().parent_path().parent_path());
         }},
        {"left empty", [](const std::string& s) { fs::resize_file(s, 0); }},
        {"overwritten", [](const std::string& s) { write_bytes(s, std::string(512, '\x01')); }},
    };
    for (const auto& c : cases) {
        fs::remove_all(at_.store);
        fs::remove_all(at_.copies);
        make_store(store(), {"merovale-gold-items-v1", "merovale-silver-items-v1"});
        write_bytes(at_.store + "/storage/salt", "8 bytes!");
        ASSERT_EQ(guard(at_).copied.size(), 1u) << c.how;
        const auto good_copy = bytes_of(copy());
        c.act(store());
        // A log of the lost store must not be replayed onto the copy.
        if (fs::exists(fs::path(store()).parent_path())) write_bytes(store() + "-wal", std::string(4096, '\x02'));

        const auto o = guard(at_);
        EXPECT_EQ(o.restored, std::vector<std::string>{rel}) << c.how;
        EXPECT_EQ(keys_of(store()), (std::vector<std::string>{"merovale-gold-items-v1", "merovale-silver-items-v1"}))
            << c.how;
        // The planted log must be gone and the copy unchanged, so the log was applied to neither.
        EXPECT_FALSE(fs::exists(store() + "-wal")) << c.how;
        EXPECT_EQ(bytes_of(copy()), good_copy) << c.how;
        EXPECT_EQ(bytes_of(at_.store + "/storage/salt"), "8 bytes!") << c.how;
        // The next start finds it whole and goes on as usual.
        EXPECT_TRUE(guard(at_).restored.empty()) << c.how;
    }
}

// When neither store nor copy can be read, nothing is restored or copied and the store is reported
// lost. It is moved whole into a damaged folder under the root, and the bad copy stays as it was.
TEST_F(RecordsGuard, StoreAndCopyBothBadLeaveTheCopyAndMoveTheStoreAsideWhole) {
    fs::create_directories(fs::path(store()).parent_path());
    fs::create_directories(fs::path(copy()).parent_path());
    write_bytes(store(), std::string(8192, 'x'));
    write_bytes(copy(), std::string(8192, 'y'));
    const auto o = guard(at_);
    EXPECT_TRUE(o.restored.empty());
    EXPECT_TRUE(o.copied.empty());
    EXPECT_EQ(o.lost, std::vector<std::string>{rel});
    // WebKit would delete what it cannot open: it is kept where the user is told.
    ASSERT_EQ(o.aside.size(), 1u);
    EXPECT_EQ(fs::path(o.aside[0]).parent_path(), fs::path(root_) / "damaged");
    EXPECT_EQ(bytes_of(o.aside[0]), std::string(8192, 'x'));
    EXPECT_FALSE(fs::exists(store()));
    EXPECT_EQ(bytes_of(copy()), std::string(8192, 'y'));
}

TEST_F(RecordsGuard, WhatStandsWhereTheStoreShouldIsMovedAsideAndTheCopyPutBack) {
    struct lose {
        const char* how;
        void (*act)(const std::string& store);
    } cases[] = {
        {"a folder", [](const std::string& s) {
             fs::remove(s);
             fs::create_directories(s + "/inside");
             write_bytes(s + "/inside/kept", "mine");
         }},
        {"garbage", [](const std::string& s) { write_bytes(s, std::string(4096, 'g')); }},
    };
    for (const auto& c : cases) {
        // Removing the whole root lets each case start from nothing; make_store recreates the
        // folders it needs.
        fs::remove_all(root_);
        make_store(store(), {"merovale-sov-items-v1"});
        ASSERT_EQ(guard(at_).copied.size(), 1u) << c.how;
        c.act(store());
        const auto o = guard(at_);
        EXPECT_EQ(o.restored, std::vector<std::string>{rel}) << c.how;
        EXPECT_EQ(keys_of(store()), std::vector<std::string>{"merovale-sov-items-v1"}) << c.how;
        // Whatever stood in the store's place, a folder with its contents or a file, is moved
        // whole into aside_dir.
        ASSERT_EQ(o.aside.size(), 1u) << c.how;
        EXPECT_EQ(fs::path(o.aside[0]).parent_path(), fs::path(o.aside_dir)) << c.how;
        EXPECT_TRUE(fs::exists(o.aside[0])) << c.how;
    }
}

// guard keeps the salt file too. Any change is undone from the copy: new bytes, a shorter file, or
// a new file of another length. The changed file is moved aside and salt_put_back is set. A run
// right after that finds the original and puts nothing back.
TEST_F(RecordsGuard, AChangedSaltIsPutBackAndTheChangedOneKept) {
    const std::string salt = at_.store + "/storage/salt";
    make_store(store(), {"merovale-sov-items-v1"});
    write_bytes(salt, "8 bytes!");
    ASSERT_FALSE(guard(at_).salt_put_back);
    struct change {
        const char* how;
        void (*act)(const std::string& salt);
    } cases[] = {
        {"changed", [](const std::string& s) { write_bytes(s, "other!!!"); }},
        {"truncated", [](const std::string& s) { fs::resize_file(s, 3); }},
        {"replaced", [](const std::string& s) {
             fs::remove(s);
             write_bytes(s, "a new salt, longer");
         }},
    };
    for (const auto& c : cases) {
        // The comma operator applies the change first, then reads the changed bytes to compare
        // with what is moved aside.
        const auto changed = (c.act(salt), bytes_of(salt));
        const auto o = guard(at_);
        EXPECT_TRUE(o.salt_put_back) << c.how;
        EXPECT_EQ(bytes_of(salt), "8 bytes!") << c.how;
        ASSERT_EQ(o.aside.size(), 1u) << c.how;
        EXPECT_EQ(bytes_of(o.aside[0]), changed) << c.how;
    }
    EXPECT_FALSE(guard(at_).salt_put_back);
}

// Holding a descriptor open during the delete keeps the old inode alive, so the new file cannot
// reuse it, and guard sees a file other than the one it last copied. It then merges instead of
// restoring: keys from both end up in the store and in the copy.
TEST_F(RecordsGuard, AStoreMadeAnewBehindTheAppIsJoinedWithTheCopyNeverPutInItsPlace) {
    make_store(store(), {"merovale-sov-items-v1", "merovale-pin-hash-v1"});
    ASSERT_EQ(guard(at_).copied.size(), 1u);
    // Deleted while the app ran (which holds it open meanwhile), and made
    // anew by WebKit with the later change alone.
    {
        const int held = ::open(store().c_str(), O_RDONLY);
        fs::remove(store());
        make_store(store(), {"merovale-gold-items-v1"});
        ::close(held);
    }
    const auto o = guard(at_);
    EXPECT_EQ(o.merged, std::vector<std::string>{rel});
    const std::vector<std::string> all{"merovale-gold-items-v1", "merovale-pin-hash-v1", "merovale-sov-items-v1"};
    EXPECT_EQ(keys_of(store()), all);
    EXPECT_EQ(keys_of(copy()), all);
    // From then on it is the store this application keeps.
    { db d(store()); d.exec("DELETE FROM ItemTable WHERE key = 'merovale-pin-hash-v1'"); }
    // After the merge, the store counts as kept: a deletion now reaches the copy through an
    // ordinary refresh, not a merge.
    const auto next = guard(at_);
    EXPECT_TRUE(next.merged.empty());
    EXPECT_EQ(next.copied, std::vector<std::string>{rel});
    EXPECT_EQ(keys_of(copy()), (std::vector<std::string>{"merovale-gold-items-v1", "merovale-sov-items-v1"}));
}

// keep_page_view writes the page's items and removed keys into the copy and marks it ahead. The
// next guard catches the store up from it. Page values overwrite or add keys, removed keys are
// deleted, and keys the page never touched stay. After that, neither file is marked ahead.
TEST_F(RecordsGuard, ThePagesViewKeptWhileRunningIsWhatTheNextStartFinds) {
    make_store(store(), {"merovale-sov-items-v1", "merovale-pin-hash-v1", "merovale-gone-v1"});
    ASSERT_EQ(guard(at_).copied.size(), 1u);
    // The disk took none of this run's changes; the page holds them.
    const store::items view{{"merovale-sov-items-v1", "[{\"id\":1,\"source\":\"Baird \u00a3 \U0001F4B0\"}]"},
                            {"merovale-new-v1", std::string("a\0b", 3)}};
    ASSERT_TRUE(keep_page_view(at_, rel, view, {"merovale-gone-v1"}));
    EXPECT_TRUE(store::is_ahead(copy()));
    const auto o = guard(at_);
    EXPECT_EQ(o.caught_up, std::vector<std::string>{rel});
    EXPECT_TRUE(o.restored.empty());
    const auto back = store::read_items(store());
    ASSERT_TRUE(back);
    // What the page never removed stays; what it removed is gone.
    EXPECT_EQ(back->size(), 3u);
    EXPECT_EQ(back->at("merovale-sov-items-v1"), view.at("merovale-sov-items-v1"));
    EXPECT_EQ(back->at("merovale-new-v1"), view.at("merovale-new-v1"));
    EXPECT_TRUE(back->count("merovale-pin-hash-v1"));
    EXPECT_FALSE(store::is_ahead(store()));
    // The next start is an ordinary one: the copy follows the store again.
    const auto next = guard(at_);
    EXPECT_TRUE(next.caught_up.empty());
    EXPECT_EQ(next.copied, std::vector<std::string>{rel});
    EXPECT_FALSE(store::is_ahead(copy()));
}

// Values pass through UTF-16 little-endian and back. The round trip must be exact, including the
// empty string and an embedded NUL.
TEST(RecordsGuardText, ValuesAreKeptAsWebKitKeepsThemUtf16) {
    const std::string texts[] = {"", "plain", "£ and €", "\U0001F4B0 coin", std::string("nul\0inside", 11)};
    for (const auto& t : texts) EXPECT_EQ(store::utf8_of(store::utf16le_of(t)), t);
    // 'A' becomes the bytes 41 00, and the pound sign, U+00A3, becomes A3 00.
    EXPECT_EQ(store::utf16le_of("A\xC2\xA3"), std::string("A\0\xA3\0", 4));
    // A lone surrogate (JavaScript allows one) reads as the replacement character.
    EXPECT_EQ(store::utf8_of(std::string("\x00\xD8", 2)), "\xEF\xBF\xBD");
}

// guard tightens permissions. After a run, the root and every folder under it are 0700 and every
// file 0600, whether they were left at 0755 and 0644 or at 0777 and 0666. A copy found afterwards
// in a folder others may write, or owned by another user, is reported untrusted and not used, so
// the lost store stays missing.
TEST_F(RecordsGuard, EverythingUnderTheDataFolderIsTheUsersAloneAndACopyOthersCouldWriteIsNotUsed) {
    make_store(store(), {"merovale-sov-items-v1"});
    write_bytes(at_.store + "/storage/salt", "8 bytes!");
    ASSERT_EQ(guard(at_).copied.size(), 1u);
    // As a desktop with umask 022 leaves them, or umask 000.
    for (mode_t dirs : {0755, 0777}) {
        const mode_t file_mode = dirs == 0777 ? 0666 : 0644;
        for (auto& e : fs::recursive_directory_iterator(root_))
            fs::permissions(e.path(), e.is_directory() ? fs::perms(dirs) : fs::perms(file_mode));
        fs::permissions(root_, fs::perms(dirs));
        guard(at_);
        auto mode = [](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()); };
        EXPECT_EQ(mode(root_), 0700u) << std::oct << dirs;
        for (auto& e : fs::recursive_directory_iterator(root_))
            EXPECT_EQ(mode(e.path()), e.is_directory() ? 0700u : 0600u) << e.path() << " " << std::oct << dirs;
    }
    // A copy in a folder others could write, or owned by another user: never put back.
    const std::string theirs = root_ + "/theirs";
    make_store(theirs, {"planted"});
    struct plant {
        const char* how;
        void (*act)(const std::string& copy, const std::string& theirs);
    } cases[] = {
        {"in a folder others may write", [](const std::string& c, const std::string& t) {
             fs::copy_file(t, c, fs::copy_options::overwrite_existing);
             fs::permissions(fs::path(c).parent_path(), fs::perms(0777));
         }},
        {"owned by another user", [](const std::string& c, const std::string& t) {
             fs::copy_file(t, c, fs::copy_options::overwrite_existing);
             // Changing a file's owner to another user needs root privileges.
             ASSERT_EQ(::chown(c.c_str(), 65534, 65534), 0);
         }},
    };
    for (const auto& c : cases) {
        c.act(copy(), theirs);
        fs::remove(store());
        const auto o = guard(at_);
        EXPECT_TRUE(o.restored.empty()) << c.how;
        EXPECT_EQ(o.untrusted, std::vector<std::string>{rel}) << c.how;
        EXPECT_FALSE(fs::exists(store())) << c.how;
        make_store(store(), {"merovale-sov-items-v1"});
        // Puts a store back and returns the copy to owner and group 0 before the next case.
        ASSERT_EQ(::chown(copy().c_str(), 0, 0), 0);
    }
}

TEST_F(RecordsGuard, FailedRefreshKeepsThePreviousCopy) {
    make_store(store(), {"kept"});
    ASSERT_EQ(guard(at_).copied.size(), 1u);
    const auto good_copy = bytes_of(copy());
    make_store(store(), {"newer"});
    // The part file cannot be made: the copy in place must survive whole.
    fs::create_directories(copy() + ".part/x");
    const auto o = guard(at_);
    // With that write blocked, guard reports nothing copied.
    EXPECT_TRUE(o.copied.empty());
    EXPECT_EQ(bytes_of(copy()), good_copy);
    EXPECT_TRUE(copy_is_whole(copy()));
}

// With automatic checkpoints off, the insert lives only in the -wal file. The copy's keys show
// that guard reads the store together with its log, not the main file alone.
TEST_F(RecordsGuard, CopyHoldsWhatOnlyTheWriteAheadLogHasYet) {
    // A running copy of the application (a second start) keeps its store open in WAL mode.
    make_store(store(), {"old"});
    db live(store());
    live.exec("PRAGMA journal_mode=WAL");
    live.exec("PRAGMA wal_autocheckpoint=0");
    live.exec("INSERT INTO ItemTable VALUES ('in-the-log', zeroblob(10))");
    ASSERT_TRUE(fs::exists(store() + "-wal"));
    ASSERT_EQ(guard(at_).copied.size(), 1u);
    EXPECT_EQ(keys_of(copy()), (std::vector<std::string>{"in-the-log", "old"}));
}

TEST_F(RecordsGuard, WithoutRoomNothingIsOpened) {
    make_store(store(), {"merovale-sov-items-v1"});
    ASSERT_EQ(guard(at_).copied.size(), 1u);
    fs::remove(store());
    make_store(store(), {"merovale-sov-items-v1", "added-since"});
    const auto before = bytes_of(store());
    const auto copy_before = bytes_of(copy());
    struct stat st_before {};
    ASSERT_EQ(stat(store().c_str(), &st_before), 0);

    places tight = at_;
    // A margin of 2^60 bytes makes the room check fail.
    tight.margin = std::uint64_t{1} << 60;  // more than any disk has free
    const auto o = guard(tight);
    EXPECT_FALSE(o.room);
    EXPECT_GT(o.needed, o.available);
    EXPECT_TRUE(o.copied.empty());
    // Store and copy keep their bytes, and no -shm or -wal file appears, so SQLite never opened
    // the store.
    EXPECT_EQ(bytes_of(store()), before);
    EXPECT_EQ(bytes_of(copy()), copy_before);
    EXPECT_FALSE(fs::exists(store() + "-shm"));
    EXPECT_FALSE(fs::exists(store() + "-wal"));

    // refusal_text names the folder and tells the user to free space and start again.
    const auto text = refusal_text(o, words);
    EXPECT_NE(text.detail.find("Folder: " + root_), std::string::npos) << text.detail;
    EXPECT_NE(text.detail.find("left untouched"), std::string::npos) << text.detail;
    EXPECT_NE(text.detail.find("Free some space on that disk, then start Orvanta UK again."), std::string::npos);
}

TEST_F(RecordsGuard, RoomAskedIsTheStoresAndTheirLogsPlusTheMargin) {
    make_store(store(), {"a", "b"});
    write_bytes(store() + "-wal", std::string(10000, '\0'));
    const auto o = guard(at_);
    // needed is the store's size plus its -wal size plus room_margin: here file_size(store) +
    // 10000 + room_margin.
    EXPECT_EQ(o.needed, fs::file_size(store()) + 10000 + room_margin);
}

TEST(RecordsGuardWords, SayWhatStoppedTheStartAndWhatToDo) {
    struct row {
        const char* error;
        const char* heading;
        const char* names;
    } rows[] = {
        {"", "its data folder has no room to write", "Free there: 0.5 MB; needed: 2.6 MB."},
        {"Read-only file system", "its data folder cannot be written to", "A test write there failed: Read-only file system."},
    };
    for (const auto& r : rows) {
        outcome o;
        o.room = false;
        o.folder = "/home/u/.local/share/merovale-app";
        o.available = 500'000;
        o.needed = 2'600'000;
        o.write_error = r.error;
        const auto text = refusal_text(o, words);
        EXPECT_NE(text.heading.find(r.heading), std::string::npos) << text.heading;
        EXPECT_NE(text.detail.find(r.names), std::string::npos) << text.detail;
        EXPECT_NE(text.detail.find("Folder: /home/u/.local/share/merovale-app"), std::string::npos);
        EXPECT_NE(text.detail.find("then start Orvanta UK again."), std::string::npos);
    }
}
