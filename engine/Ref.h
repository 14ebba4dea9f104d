#pragma once
// A weak, generation-checked handle to an Object. Anything that outlives a call (a target, a
// callback's owner, a timeout's subject) holds a Ref and asks `if (auto* p = ref.Get())`.

#include <type_traits>

#include "engine/Object.h"

namespace km {

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const T* object) : handle_(object ? object->GetHandle() : Handle{}) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& other) : handle_(other.GetHandle()) {}

    // nullptr once the object has been destroyed. The static_cast is safe because a handle is
    // only ever made from a T and a reused slot carries a new generation.
    T* Get() const { return static_cast<T*>(Object::Resolve(handle_)); }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    Handle GetHandle() const { return handle_; }
    void Reset() { handle_ = {}; }
    bool operator==(const Ref& o) const { return handle_ == o.handle_; }
    bool operator==(const T* p) const { return Get() == p; }

private:
    Handle handle_;
};

}  // namespace km
