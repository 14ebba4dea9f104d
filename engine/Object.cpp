/*
 * Keeps the process-wide slot table: the Object constructor claims an entry, the destructor
 * releases it, and Resolve checks handles against it. Freed slots are reused, last freed first.
 */
#include "engine/Object.h"

#include <cassert>

namespace km {
namespace {
struct Slot {
    Object* object = nullptr;
    uint32_t generation = 0;
};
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
    }
    // Taken only now, since push_back above may have moved the slots.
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
    s.object = nullptr;
    r.free.push_back(handle_.index);
    --r.live;
}

Object* Object::Resolve(Handle h) {
    if (h.index == 0) return nullptr;
    Registry& r = TheRegistry();
    if (h.index >= r.slots.size()) return nullptr;
    const Slot& s = r.slots[h.index];
    // A freed slot still has its last generation, so a matching handle then yields the null stored
    // by the destructor.
    return s.generation == h.generation ? s.object : nullptr;
}

size_t Object::LiveCount() { return TheRegistry().live; }

}  // namespace km
