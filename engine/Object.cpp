/*
 * Gives each Object a numbered slot on construction and takes it back on destruction, reusing
 * freed slots before growing the table.
 */
#include "engine/Object.h"

#include <cassert>

namespace km {
namespace detail {
constinit ObjectSlot* gObjectSlots = nullptr;
constinit uint32_t gObjectSlotCount = 0;
}  // namespace detail

namespace {
using Slot = detail::ObjectSlot;
struct Registry {
    std::vector<Slot> slots{Slot{}};  // slot 0 is the null handle
    std::vector<uint32_t> free;
    size_t live = 0;
};
Registry& TheRegistry() {
    static Registry r;
    return r;
}
}  // namespace

Object::Object() {
    Registry& r = TheRegistry();
    uint32_t index;
    if (!r.free.empty()) {
        index = r.free.back();
        r.free.pop_back();
    } else {
        index = static_cast<uint32_t>(r.slots.size());
        r.slots.push_back({});
        // Growing may move the vector's storage, so the pointer and count that Resolve reads must
        // be refreshed at once; reusing a slot moves nothing.
        detail::gObjectSlots = r.slots.data();
        detail::gObjectSlotCount = static_cast<uint32_t>(r.slots.size());
    }
    Slot& s = r.slots[index];
    s.object = this;
    s.generation += 1;
    handle_ = {index, s.generation};
    ++r.live;
}

Object::~Object() {
    Registry& r = TheRegistry();
    Slot& s = r.slots[handle_.index];
    assert(s.object == this);
    // The generation stays, so the next tenant's increment sets it apart from this object.
    s.object = nullptr;
    r.free.push_back(handle_.index);
    --r.live;
}

size_t Object::LiveCount() { return TheRegistry().live; }

}  // namespace km
