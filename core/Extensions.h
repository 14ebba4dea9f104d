#pragma once
// Small collection and scene-hierarchy helpers the game uses everywhere.

#include <iterator>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/GameObject.h"

namespace km::Extensions {

// action(item, index) for every item in order, the index counting from 0.
template <class Container, class Action>
void ForEach(Container&& container, Action&& action) {
    int index = 0;
    for (auto&& item : container) action(item, index++);
}

// accumulator = f(accumulator, item) for every item in order.
template <class Container, class Acc, class F>
Acc LFold(const Container& container, Acc accumulator, F&& f) {
    for (const auto& item : container) accumulator = f(std::move(accumulator), item);
    return accumulator;
}

// The largest fun(item); a value-initialised result for an empty container.
template <class Container, class F>
auto MaxValue(const Container& container, F&& fun) {
    using Value = std::decay_t<decltype(fun(*std::begin(container)))>;
    auto it = std::begin(container);
    auto end = std::end(container);
    if (it == end) return Value{};
    Value best = fun(*it);
    for (++it; it != end; ++it) {
        Value v = fun(*it);
        if (best < v) best = v;  // strict: a tie keeps the first
    }
    return best;
}

// The component of kind T on `object` itself. Our lookup on an object already sees its
// components whether or not the object is active, so `includeInactive` asks for nothing more;
// it stays for callers that say what they mean. Children are never searched.
template <class T>
T* GetComponent(const GameObject* object, bool includeInactive = false) {
    (void)includeInactive;
    return object ? object->GetComponent<T>() : nullptr;
}

// Depth first, the node itself before its children, children in order; nullptr if none.
inline GameObject* FindRecursive(GameObject* node, std::string_view name) {
    if (!node) return nullptr;
    if (node->name() == name) return node;
    for (GameObject* child : node->children())
        if (GameObject* found = FindRecursive(child, name)) return found;
    return nullptr;
}
inline Transform* FindRecursive(Transform* node, std::string_view name) {
    GameObject* found = FindRecursive(node ? node->gameObject() : nullptr, name);
    return found ? &found->transform() : nullptr;
}

}  // namespace km::Extensions
