#pragma once
// Every scene object and component is an Object with a slot in one process-wide table, so a
// Ref can tell a live object from a destroyed one without owning it. Slot indices start at 1
// so that an all-zero handle means "nothing"; a slot keeps its generation when its object dies
// and the next tenant gets the generation plus one, which turns every old handle stale.

#include <cstdint>
#include <string>
#include <vector>

namespace km {

struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;
    constexpr bool IsNull() const { return index == 0; }
    constexpr bool operator==(const Handle&) const = default;
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Handle GetHandle() const { return handle_; }
    // The object behind a handle, or nullptr when it was destroyed (or the handle is null).
    // Inline: every Ref::Get comes through here, many times a frame.
    static Object* Resolve(Handle h);
    // Number of live objects, for tests that check nothing outlives its end.
    static size_t LiveCount();

private:
    Handle handle_;
};

namespace detail {
struct ObjectSlot {
    Object* object = nullptr;
    uint32_t generation = 0;
};
// The registry's slot table as Resolve reads it: plain pointers, constant-initialised, so they
// are valid (empty) before any static constructor runs. Only Object.cpp writes them.
extern ObjectSlot* gObjectSlots;
extern uint32_t gObjectSlotCount;
}  // namespace detail

inline Object* Object::Resolve(Handle h) {
    // Slot 0 is the null handle and never holds an object.
    if (h.index == 0 || h.index >= detail::gObjectSlotCount) return nullptr;
    const detail::ObjectSlot& s = detail::gObjectSlots[h.index];
    return s.generation == h.generation ? s.object : nullptr;
}

}  // namespace km
