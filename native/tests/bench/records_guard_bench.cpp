// `make bench` figures of the data folder's guard at start: its room check
// and the keeping of the copies, on a copy of the data folder given (the
// full store of a long-time user), for an ordinary start and for one that
// finds its database lost. Each round starts from a fresh copy of the
// folder (not timed). Prints medians; asserts nothing.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "private/records_guard.hpp"

namespace fs = std::filesystem;
using fw::records::places;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATA-FOLDER [ROUNDS]\n", argv[0]);
        return 2;
    }
    const fs::path source = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const fs::path work = fs::temp_directory_path() / ("records-guard-bench-" + std::to_string(::getpid()));
    auto fresh = [&] {
        fs::remove_all(work);
        fs::copy(source, work, fs::copy_options::recursive);
    };
    const places at{work.string(), (work / "webview").string(), (work / "records-copy").string()};
    struct run {
        const char* name;
        bool lose;
    } runs[] = {{"ordinary start", false}, {"database lost", true}};
    fresh();
    (void)fw::records::guard(at);  // the copy the later starts find
    const fs::path seeded = work.string() + ".seeded";
    fs::remove_all(seeded);
    fs::rename(work, seeded);
    for (const auto& r : runs) {
        std::vector<double> ms;
        std::size_t copied = 0, restored = 0;
        for (int i = 0; i < rounds; ++i) {
            fs::remove_all(work);
            fs::copy(seeded, work, fs::copy_options::recursive);
            // A copied folder has new inodes: the identities the seeding start noted would not match.
            std::vector<fs::path> noted;
            if (fs::exists(at.copies))
                for (const auto& e : fs::recursive_directory_iterator(at.copies))
                    if (e.path().extension() == ".identity") noted.push_back(e.path());
            for (const auto& p : noted) fs::remove(p);
            if (r.lose) {
                std::vector<fs::path> dbs;
                for (const auto& e : fs::recursive_directory_iterator(at.store))
                    if (e.path().filename() == at.name) dbs.push_back(e.path());
                for (const auto& p : dbs) fs::remove(p);
            }
            const auto t0 = std::chrono::steady_clock::now();
            const auto o = fw::records::guard(at);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            copied = o.copied.size();
            restored = o.restored.size();
        }
        std::sort(ms.begin(), ms.end());
        std::printf("records guard, %s: median %.1f ms, min %.1f ms over %d rounds (copied %zu, restored %zu)\n", r.name,
                    ms[ms.size() / 2], ms.front(), rounds, copied, restored);
    }
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(seeded / "webview"))
        if (e.is_regular_file()) bytes += e.file_size();
    std::printf("records guard: store of %.1f MB\n", static_cast<double>(bytes) / 1e6);
    fs::remove_all(work);
    fs::remove_all(seeded);
    return 0;
}
