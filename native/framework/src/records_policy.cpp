// The guard's decision table: from what a start finds of one database and
// its copy, what it does. Nothing here touches a file.
#include "private/records_guard.hpp"

namespace fw::records {

plan decide(const facts& f) {
    switch (f.db) {
    case db_state::unsure: return {};
    case db_state::whole:
        if (f.copy_usable && f.copy_ahead) return {step::restore, false};
        if (f.same_file || !f.copy_usable) return {step::refresh_copy, false};
        return {step::merge_then_restore, false};
    case db_state::missing: return {f.copy_usable ? step::restore : step::leave, false};
    case db_state::unreadable:
    case db_state::not_a_file: return {f.copy_usable ? step::restore : step::leave, true};
    }
    return {};
}

std::uint64_t room_needed(std::uint64_t store_bytes, std::uint64_t margin) { return store_bytes + margin; }

}  // namespace fw::records
