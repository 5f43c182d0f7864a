#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>

#include "fw/gobject.hpp"

namespace {

// Counts its own copies, so a test sees when the last one has gone.
struct held_data {
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

// GCancellable's "cancelled" is a plain signal with no arguments beyond the
// instance: enough to see a handler called, kept and freed.
fw::gptr<GCancellable> cancellable() { return fw::gptr<GCancellable>::adopt(g_cancellable_new()); }

TEST(Connect, TheHandlerDataIsFreedWhetherOrNotTheSignalFires) {
    struct row {
        const char* how;
        bool fire;
        bool release;  // left to the instance, which then goes
    } rows[] = {
        {"disconnected unfired", false, false},
        {"disconnected after firing", true, false},
        {"instance finalised unfired", false, true},
        {"instance finalised after firing", true, true},
    };
    for (const auto& r : rows) {
        auto c = cancellable();
        held_data data;
        std::weak_ptr<int> watch = data.alive;
        int calls = 0;
        auto conn = fw::connect(c.get(), "cancelled", [data, &calls](GCancellable*) { ++calls; });
        data = {};
        EXPECT_FALSE(watch.expired()) << r.how;
        if (r.fire) g_cancellable_cancel(c.get());
        EXPECT_EQ(calls, r.fire ? 1 : 0) << r.how;
        if (r.release) {
            conn.release();
            EXPECT_FALSE(watch.expired()) << r.how;
            c.reset();
        } else {
            conn.disconnect();
        }
        EXPECT_TRUE(watch.expired()) << r.how;
    }
}

TEST(Connect, AConnectionOutlivedByNothingIsSafe) {
    auto c = cancellable();
    int calls = 0;
    fw::signal_conn moved;
    {
        auto conn = fw::connect(c.get(), "cancelled", [&calls](GCancellable*) { ++calls; });
        moved = std::move(conn);
        EXPECT_FALSE(conn);
    }
    EXPECT_TRUE(moved);  // the moved-from one went without disconnecting it
    c.reset();           // the instance first: the connection then has nothing to disconnect
    EXPECT_FALSE(moved);
    moved.disconnect();
    EXPECT_EQ(calls, 0);
}

}  // namespace
